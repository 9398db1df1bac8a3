#pragma once

#include "models/onboarding.h"

#include <QList>

// What the guide centre offers: the identities (one scenario each) and the
// modules of the single-module tours, in the order they are shown.
namespace OnboardingModules {

const QList<OnboardingIdentity> &identities();
const QList<OnboardingModule> &modules();

} // namespace OnboardingModules
