#pragma once

#include "models/enums.h"

#include <QList>
#include <QString>

// The guide's content types: what one step says and points at, a scenario
// or single-module tour as a list of steps, and the identities and modules
// offered in the guide centre. All of them are plain immutable values; the
// tables themselves are in utils/onboarding_scenarios.h and
// utils/onboarding_modules.h.

// One step of the guide.
struct OnboardingStep {
    // Name of the control the step spotlights (an OnboardingTargets name);
    // empty for a step without a spotlight.
    QString target;
    // The main-screen tab the step belongs to: 0 today, 1 people, 2 money.
    int tab = 0;
    QString title;
    QString body;
    // What completes the step.
    OnboardingCheck check = OnboardingCheck::none;
    OnboardingStepKind kind = OnboardingStepKind::normal;

    bool hasTarget() const { return !target.isEmpty(); }
    bool operator==(const OnboardingStep &) const = default;
};

// A scenario (four steps, its progress stored per user) or a single-module
// tour (isModule, three steps, leaves no trace in the preferences).
struct OnboardingScenario {
    QString title;
    QList<OnboardingStep> steps;
    bool isModule = false;

    int stepCount() const { return int(steps.size()); }
    bool operator==(const OnboardingScenario &) const = default;
};

// A choice of the guide centre: an identity (who the user is) or a module.
// `icon` is a Material icon name.
struct OnboardingChoice {
    QString id;
    QString title;
    QString subtitle;
    QString icon;
};

using OnboardingIdentity = OnboardingChoice;
using OnboardingModule = OnboardingChoice;
