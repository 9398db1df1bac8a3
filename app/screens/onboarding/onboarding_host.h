#pragma once

#include "models/onboarding.h"
#include "screens/onboarding/onboarding_bubble.h"
#include "screens/onboarding/onboarding_overlay.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppContext;
class ClockTimer;
class NativeContactsService;
class PageStack;

// Runs the guide while OnboardingProvider is active: it shows the overlay
// (spotlight and bubble) for the current step, notices when the user has
// done what the step asks, offers the contact import or manual entry on a
// contact-entry step, and moves through the steps, storing the progress of a
// scenario (not of a tour) for the signed-in user.
//
// It lives in the application's guide layer (OverlayLayer) above every
// page, and is given the page stack to find targets on and to open the
// contacts picker over. While the guide is stopped it is hidden, holds no
// overlay and runs no timer.
//
// A step is complete when its check is none, or when the provider's
// createdCount of its kind (persons, tasks, transactions) grew since the
// step was entered; the counters are polled every 800 ms.
class OnboardingHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCheckMs = 800;

    OnboardingHost(AppContext &context, PageStack *navigator, QWidget *parent = nullptr);
    ~OnboardingHost() override;

    // The step shown: the provider's current step, with a contact-entry step
    // turned into the manual-entry step once contact choice is off.
    std::optional<OnboardingStep> effectiveStep() const;
    bool isComplete() const { return m_complete; }
    bool contactChoice() const { return m_contactChoice; }
    bool isImporting() const { return m_importing; }
    int stepSeen() const { return m_stepSeen; }
    bool isChecking() const;
    OnboardingBubble *bubble() const { return m_bubble; }
    OnboardingOverlay *overlay() const { return m_overlay; }

    // The actions of the bubble.
    void next();
    void skip() { next(); }
    void manualEntry();
    QCoro::Task<void> importContacts();
    void setDontShowAgain(bool value);

    // The contacts service of the import (the platform's when not set).
    void setContactsService(std::shared_ptr<NativeContactsService> service) { m_contacts = std::move(service); }

private:
    void onGuideChanged();
    void enterStep();
    void checkStep();
    void finish();
    void redraw();
    void tearDown();
    void onCoveredChanged(bool covered);
    void updateMask();
    void refreshLayer();
    OnboardingBubbleState bubbleState() const;
    int counter(OnboardingCheck check) const;

    AppContext &m_context;
    QPointer<PageStack> m_navigator;
    std::shared_ptr<NativeContactsService> m_contacts;
    ClockTimer *m_check;
    QPointer<OnboardingBubble> m_bubble;
    QPointer<OnboardingOverlay> m_overlay;
    const OnboardingScenario *m_scenarioSeen = nullptr;
    int m_stepSeen = -1;
    bool m_complete = false;
    int m_personBaseline = 0;
    int m_taskBaseline = 0;
    int m_transactionBaseline = 0;
    bool m_contactChoice = false;
    bool m_importing = false;
};
