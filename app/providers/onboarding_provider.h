#pragma once

#include "models/onboarding.h"
#include "providers/provider_base.h"

#include <memory>
#include <optional>

class AuthProvider;

// The running guide: which scenario or tour, which step, whether it shows,
// and the "下次不再提示" choice of the last step. One instance for the run
// (the application context's); changed() follows every change. It stores
// nothing itself: the guide host writes the progress (OnboardingService).
class OnboardingProvider : public ProviderBase {
    Q_OBJECT

public:
    using ScenarioPtr = std::shared_ptr<const OnboardingScenario>;

    explicit OnboardingProvider(QObject *parent = nullptr);

    // The running scenario or tour; null before the first start.
    ScenarioPtr scenario() const { return m_scenario; }
    int stepIndex() const { return m_stepIndex; }
    bool isActive() const { return m_isActive; }
    bool dontShowAgain() const { return m_dontShowAgain; }
    // steps[stepIndex] of the scenario, when there is one and the index is
    // within its steps.
    std::optional<OnboardingStep> currentStep() const;
    // Active with a current step.
    bool hasCurrentStep() const { return m_isActive && currentStep().has_value(); }
    bool isLastStep() const;
    bool isModule() const { return m_scenario && m_scenario->isModule; }

    // Runs `scenario` from `fromStep`, clamped into its steps, replacing
    // whatever ran; "下次不再提示" is on again. A scenario without steps is
    // set but not shown (there is nothing to point at).
    void start(ScenarioPtr scenario, int fromStep = 0);
    // The next step; past the last one the guide stops. Nothing without a
    // scenario.
    void advance();
    void stop();
    void setDontShowAgain(bool value);

private:
    ScenarioPtr m_scenario;
    int m_stepIndex = 0;
    bool m_isActive = false;
    bool m_dontShowAgain = true;
};

// The guide belongs to the signed-in user: when the user goes away (sign-out,
// a refused token that clears the sign-in) or another one signs in, the
// guide stops, so it never stays over the login screen nor goes on storing
// its steps under the next user's keys. The application context calls it
// once; `auth` and `guide` live as long as each other.
void connectGuideToSignIn(AuthProvider &auth, OnboardingProvider &guide);
