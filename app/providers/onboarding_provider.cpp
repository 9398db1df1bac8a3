/*
 * Walks one guide at a time through its scenario with a step index and an active flag, notifying
 * after changes. start() sets up the state that advance() moves through, and stop() only lowers
 * the flag, keeping scenario and step. connectGuideToSignIn() ties this to the account by watching
 * the signed-in user's id.
 */
#include "providers/onboarding_provider.h"

#include "providers/auth_provider.h"

#include <algorithm>

OnboardingProvider::OnboardingProvider(QObject *parent)
    : ProviderBase(parent)
{
}

std::optional<OnboardingStep> OnboardingProvider::currentStep() const
{
    if (!m_scenario || m_stepIndex < 0 || m_stepIndex >= m_scenario->stepCount())
        return std::nullopt;
    return m_scenario->steps.at(m_stepIndex);
}

bool OnboardingProvider::isLastStep() const
{
    return m_scenario && m_stepIndex >= m_scenario->stepCount() - 1;
}

void OnboardingProvider::start(ScenarioPtr scenario, int fromStep)
{
    m_scenario = std::move(scenario);
    // A null scenario counts as having no steps. With five steps, a fromStep of 7 becomes 4 and -2
    // becomes 0.
    const int count = m_scenario ? m_scenario->stepCount() : 0;
    // std::clamp into an empty range (0 … −1) would be undefined.
    m_stepIndex = count > 0 ? std::clamp(fromStep, 0, count - 1) : 0;
    m_isActive = count > 0;
    m_dontShowAgain = true;
    notify();
}

void OnboardingProvider::advance()
{
    if (!m_scenario)
        return;
    if (m_stepIndex < m_scenario->stepCount() - 1)
        m_stepIndex += 1;
    else
        m_isActive = false;
    notify();
}

void OnboardingProvider::stop()
{
    m_isActive = false;
    notify();
}

void OnboardingProvider::setDontShowAgain(bool value)
{
    if (value == m_dontShowAgain)
        return;
    m_dontShowAgain = value;
    notify();
}

void connectGuideToSignIn(AuthProvider &auth, OnboardingProvider &guide)
{
    AuthProvider *a = &auth;
    OnboardingProvider *g = &guide;
    auto owner = std::make_shared<QString>(auth.userId());
    QObject::connect(a, &AuthProvider::changed, g, [a, g, owner] {
        const QString now = a->isLoggedIn() ? a->userId() : QString();
        // changed() also follows changes that leave the user alone, so the ids are compared; going
        // from signed out to signed in counts too.
        if (now == *owner)
            return;
        *owner = now;
        if (g->isActive())
            g->stop();
    });
}
