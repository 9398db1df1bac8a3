/*
 * Keeps the on-screen guide in step with the onboarding provider. A provider change reaches
 * onGuideChanged(), which records a new step through enterStep() and then calls redraw(); redraw()
 * creates the bubble and overlay when needed and feeds them the current state. A timer runs
 * checkStep() to compare creation counters with the baselines taken on entry. Bubble clicks come
 * back as next(), manualEntry() or importContacts(), and the first of these moves the provider on
 * or ends the guide. The widget's mask follows the bubble, so the rest of its area lets clicks
 * through.
 */
#include "screens/onboarding/onboarding_host.h"

#include "context/app_context.h"
#include "controls/app_toast.h"
#include "controls/overlay_layer.h"
#include "controls/page_stack.h"
#include "providers/onboarding_provider.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"
#include "screens/onboarding/onboarding_overlay.h"
#include "screens/people/contacts_picker_screen.h"
#include "screens/people/person_list_screen.h"
#include "services/fire_and_forget.h"
#include "services/native_contacts_service.h"
#include "services/onboarding_service.h"
#include "services/person_service.h"
#include "utils/api_error.h"
#include "utils/clock_timer.h"
#include "utils/onboarding_scenarios.h"

OnboardingHost::OnboardingHost(AppContext &context, PageStack *navigator, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_navigator(navigator)
    , m_check(new ClockTimer(this))
{
    setObjectName(QStringLiteral("onboardingHost"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_check->setInterval(kCheckMs);
    connect(m_check, &ClockTimer::timeout, this, &OnboardingHost::checkStep);
    connect(&context.onboarding(), &OnboardingProvider::changed, this, &OnboardingHost::onGuideChanged);
    hide();
    // Once the host sits in its layer (a guide already running shows then).
    QMetaObject::invokeMethod(this, &OnboardingHost::onGuideChanged, Qt::QueuedConnection);
}

OnboardingHost::~OnboardingHost()
{
    m_check->stop();
    // The overlay lives beside the layer; it goes with the host.
    delete m_overlay.data();
}

bool OnboardingHost::isChecking() const
{
    return m_check->isActive();
}

// Only the shown step is replaced here; the provider keeps the original. checkStep() reads the
// provider's step, so the completion rule does not depend on the contact choice.
std::optional<OnboardingStep> OnboardingHost::effectiveStep() const
{
    const OnboardingProvider &guide = m_context.onboarding();
    if (!guide.hasCurrentStep())
        return std::nullopt;
    const OnboardingStep step = *guide.currentStep();
    if (step.kind == OnboardingStepKind::contactEntry && !m_contactChoice)
        return OnboardingScenarios::manualEntryStep(step);
    return step;
}

void OnboardingHost::onGuideChanged()
{
    const OnboardingProvider &guide = m_context.onboarding();
    if (!guide.hasCurrentStep()) {
        m_check->stop();
        // Forgetting the last step makes a later start count as new, even for the same scenario at
        // the same index.
        m_stepSeen = -1;
        m_scenarioSeen = nullptr;
        m_complete = false;
        tearDown();
        return;
    }
    // A new step, or another scenario started (even at the same index).
    if (guide.stepIndex() != m_stepSeen || guide.scenario().get() != m_scenarioSeen) {
        // Both markers are set before enterStep(), so further change signals for this step only
        // redraw and do not take fresh baselines, which would lose what the user has already
        // created.
        m_stepSeen = guide.stepIndex();
        m_scenarioSeen = guide.scenario().get();
        m_complete = false;
        enterStep();
    }
    redraw();
}

int OnboardingHost::counter(OnboardingCheck check) const
{
    switch (check) {
    case OnboardingCheck::person:
        return m_context.persons().createdCount();
    case OnboardingCheck::task:
        return m_context.tasks().createdCount();
    case OnboardingCheck::transaction:
        return m_context.transactions().createdCount();
    case OnboardingCheck::none:
        break;
    }
    return 0;
}

// Requires a current step. The baselines are the counters at this moment, so records created
// earlier do not complete the step. A contact-entry step gets its import choice back each time it
// is entered.
void OnboardingHost::enterStep()
{
    const OnboardingStep step = *m_context.onboarding().currentStep();
    m_contactChoice = step.kind == OnboardingStepKind::contactEntry;
    m_personBaseline = counter(OnboardingCheck::person);
    m_taskBaseline = counter(OnboardingCheck::task);
    m_transactionBaseline = counter(OnboardingCheck::transaction);
    // A step without a check starts complete, so the bubble shows it that way from its first
    // redraw.
    m_complete = step.check == OnboardingCheck::none;
    m_check->start();
}

// Compares the step's counter with its baseline: entered at 3 persons, the step is incomplete at 3
// and complete at 4. The result is worked out afresh on each poll, so it turns false again if the
// counter drops back.
void OnboardingHost::checkStep()
{
    const OnboardingProvider &guide = m_context.onboarding();
    if (!guide.hasCurrentStep())
        return;
    const OnboardingCheck check = guide.currentStep()->check;
    bool complete = true;
    switch (check) {
    case OnboardingCheck::person:
        complete = counter(check) > m_personBaseline;
        break;
    case OnboardingCheck::task:
        complete = counter(check) > m_taskBaseline;
        break;
    case OnboardingCheck::transaction:
        complete = counter(check) > m_transactionBaseline;
        break;
    case OnboardingCheck::none:
        break;
    }
    // Without a change there is no redraw, so the poll does not reset the bubble every 800 ms.
    if (complete == m_complete)
        return;
    m_complete = complete;
    redraw();
}

// Does not require the step to be complete, which is why skip() can share it. On the last step
// both end the guide through finish().
void OnboardingHost::next()
{
    OnboardingProvider &guide = m_context.onboarding();
    if (!guide.hasCurrentStep())
        return;
    if (guide.isLastStep()) {
        finish();
        return;
    }
    const QString uid = m_context.account().userId;
    const bool tour = guide.isModule();
    guide.advance();
    // The index is read after advance(), so the step just entered is what gets stored. A tour
    // leaves the stored progress alone.
    if (!uid.isEmpty() && !tour)
        m_context.onboardingService().setStep(uid, guide.stepIndex());
}

// Everything needed from the provider is read before stop(), because afterwards there may be no
// running scenario to ask. The stored step goes back to 0 so that a later run does not resume at
// the end.
void OnboardingHost::finish()
{
    OnboardingProvider &guide = m_context.onboarding();
    const bool tour = guide.isModule();
    const bool dontShowAgain = guide.dontShowAgain();
    const QString uid = m_context.account().userId;
    guide.stop();
    m_check->stop();
    if (!uid.isEmpty() && !tour) {
        m_context.onboardingService().setDone(uid, dontShowAgain);
        m_context.onboardingService().setStep(uid, 0);
    }
    m_stepSeen = -1;
    m_scenarioSeen = nullptr;
    m_complete = false;
}

// The choice stays off until enterStep() runs again; meanwhile effectiveStep() yields the
// manual-entry step.
void OnboardingHost::manualEntry()
{
    m_contactChoice = false;
    redraw();
}

void OnboardingHost::setDontShowAgain(bool value)
{
    m_context.onboarding().setDontShowAgain(value);
}

// Runs permission, picker, import and reload in turn. The host may be destroyed during any wait,
// so self is tested after each one before members are used. A second call while one is running, or
// a call without a token, returns at once.
QCoro::Task<void> OnboardingHost::importContacts()
{
    const AppContext::Account account = m_context.account();
    if (m_importing || !account.token)
        co_return;
    QPointer<OnboardingHost> self(this);
    m_importing = true;
    redraw();
    // The local shared pointer keeps the service alive across the waits, even if
    // setContactsService() replaces m_contacts meanwhile.
    std::shared_ptr<NativeContactsService> contacts = m_contacts ? m_contacts
                                                                 : std::make_shared<NativeContactsService>();
    // Kept until after the try block, so that success and failure share the ending that clears
    // m_importing. The early returns with a live host must clear it themselves, or the import
    // could not be started again.
    std::exception_ptr failure;
    try {
        auto asking = contacts->ensurePermission();
        const bool granted = co_await std::move(asking);
        if (!self)
            co_return;
        if (!granted) {
            // Without permission the import cannot work, so the step falls back to manual entry,
            // as manualEntry() does.
            m_contactChoice = false;
            m_importing = false;
            showAppToast(this, QStringLiteral("未获得通讯录权限，改为手动新增"), {.error = true});
            redraw();
            co_return;
        }
        PageStack *navigator = m_navigator;
        if (!navigator) {
            m_importing = false;
            redraw();
            co_return;
        }
        QSet<QString> names;
        for (const Person &p : m_context.persons().heldPersons()) {
            const QString name = p.name();
            if (!name.isEmpty())
                names.insert(name);
        }
        auto picking = ContactsPickerScreen::pick(navigator, names, contacts.get());
        const ContactsPickerScreen::Result chosen = co_await std::move(picking);
        if (!self)
            co_return;
        // A cancelled or empty pick imports nothing and shows no toast; the choice stays on offer.
        if (chosen && !chosen->empty()) {
            auto importing = m_context.personService().importPersons(*chosen);
            const Json reply = co_await std::move(importing);
            if (!self)
                co_return;
            const auto [imported, skipped] = PersonListScreen::importCounts(reply);
            if (imported > 0)
                m_context.persons().markPersonsImported();
            showAppToast(this, PersonListScreen::importMessage(imported, skipped), {.success = true});
            // The user id is read anew, since the account may have changed during the waits. The
            // reload runs detached, so the bubble does not stay in its importing state for it.
            const QString uid = m_context.account().userId;
            if (!uid.isEmpty())
                startDetached(m_context.persons().loadPersons(uid, true), "guide: persons after import");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showAppToast(this, QStringLiteral("导入失败：") + AppError::from(failure), {.error = true});
    // Cleared before the redraws, because bubbleState() copies it. The redraw() after checkStep()
    // is needed too: checkStep() draws only when completion changes, and the importing state must
    // go in any case.
    m_importing = false;
    // A completed person check shows at once, not at the next poll.
    checkStep();
    redraw();
}

OnboardingBubbleState OnboardingHost::bubbleState() const
{
    const OnboardingProvider &guide = m_context.onboarding();
    OnboardingBubbleState s;
    s.step = effectiveStep().value_or(OnboardingStep{});
    s.scenarioTitle = guide.scenario() ? guide.scenario()->title : QString();
    s.stepIndex = guide.stepIndex();
    s.stepCount = guide.scenario() ? guide.scenario()->stepCount() : 0;
    s.complete = m_complete;
    s.isLast = guide.isLastStep();
    s.dontShowAgain = guide.dontShowAgain();
    s.offerDontShowAgain = !guide.isModule();
    s.contactChoice = m_contactChoice;
    s.importing = m_importing;
    return s;
}

// Can be called repeatedly: existing widgets are reused and only given new state. The bubble must
// come first, as the overlay is constructed around it.
void OnboardingHost::redraw()
{
    const std::optional<OnboardingStep> step = effectiveStep();
    if (!step) {
        tearDown();
        return;
    }
    if (!m_bubble) {
        m_bubble = new OnboardingBubble(this);
        connect(m_bubble, &OnboardingBubble::nextClicked, this, &OnboardingHost::next);
        connect(m_bubble, &OnboardingBubble::skipClicked, this, &OnboardingHost::skip);
        connect(m_bubble, &OnboardingBubble::manualClicked, this, &OnboardingHost::manualEntry);
        connect(m_bubble, &OnboardingBubble::importClicked, this,
                [this] { startDetached(importContacts(), "guide: contacts import"); });
        connect(m_bubble, &OnboardingBubble::dontShowAgainToggled, this, &OnboardingHost::setDontShowAgain);
        m_bubble->show();
    }
    m_bubble->setState(bubbleState());
    if (!m_overlay) {
        auto *layer = qobject_cast<OverlayLayer *>(parentWidget());
        // Inside a layer the overlay becomes the layer's sibling and serves as its backdrop;
        // otherwise it sits beside the host and takes the host's geometry once, here.
        m_overlay = new OnboardingOverlay(m_bubble, m_navigator, layer ? layer->parentWidget() : parentWidget());
        connect(m_overlay, &OnboardingOverlay::coveredChanged, this, &OnboardingHost::onCoveredChanged);
        connect(m_overlay, &OnboardingOverlay::bubbleMoved, this, &OnboardingHost::updateMask);
        if (layer)
            layer->setBackdrop(m_overlay);
        else
            m_overlay->setGeometry(geometry());
        show();
        m_overlay->show();
    }
    m_overlay->setTarget(step->target);
    // The host may still be hidden from an earlier covered period, so it is shown again once the
    // target is uncovered.
    if (!m_overlay->isCovered() && isHidden()) {
        show();
        refreshLayer();
    }
}

// The backdrop is detached before the overlay is deleted, and only if it is still ours, so the
// layer keeps no pointer to a dead widget. Both members are QPointers and turn null on deletion,
// so a repeated call deletes nothing and the next redraw() builds anew.
void OnboardingHost::tearDown()
{
    if (m_overlay) {
        if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget()); layer && layer->backdrop() == m_overlay)
            layer->setBackdrop(nullptr);
        delete m_overlay.data();
    }
    delete m_bubble.data();
    clearMask();
    hide();
    refreshLayer();
}

void OnboardingHost::onCoveredChanged(bool covered)
{
    setVisible(!covered);
    if (!covered)
        updateMask();
    refreshLayer();
}

void OnboardingHost::updateMask()
{
    if (!m_bubble)
        return;
    // region() is in the bubble's coordinates and the mask in the host's, hence the shift: for a
    // bubble at (50, 200), its point (0, 0) becomes (50, 200). An outdated mask would cut the
    // bubble off and take clicks in the wrong place.
    setMask(m_bubble->region().translated(m_bubble->pos()));
    refreshLayer();
}

void OnboardingHost::refreshLayer()
{
    if (auto *layer = qobject_cast<OverlayLayer *>(parentWidget()))
        layer->refresh();
}
