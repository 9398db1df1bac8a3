#pragma once

#include "models/onboarding.h"

#include <QString>

#include <memory>

// The guide's scenarios and single-module tours, word for word as the guide
// shows them. Each is built once, on first use, and shared for the run.
namespace OnboardingScenarios {

using Ptr = std::shared_ptr<const OnboardingScenario>;

// The four scenarios (four steps each, the first a contact-entry step).
Ptr generic();
Ptr office();
Ptr family();
Ptr business();

// The three tours (isModule, three steps each).
Ptr personModule();
Ptr taskModule();
Ptr transactionModule();

// The contact-entry step with `title`: it points at the people tab's import
// button and offers "导入通讯录" / "手动新增".
OnboardingStep contactEntryStep(const QString &title);
// What a contact-entry step becomes once the user chose manual entry (or
// the contacts could not be read): the people tab's add button.
OnboardingStep manualEntryStep(const OnboardingStep &contactEntry);

// The scenario of an identity: "business", "sales", "entrepreneur",
// "professional", "lawyer", "freelancer" → business; "office"; "family";
// anything else (including "generic") → generic.
Ptr scenarioFor(const QString &identity);
// The tour of a module: "transaction" → money, "task" → tasks, anything
// else → people.
Ptr moduleScenarioFor(const QString &module);

// The identity stored when the user leaves the first-run guide centre
// without a choice.
inline const QString kGenericIdentity = QStringLiteral("generic");

} // namespace OnboardingScenarios
