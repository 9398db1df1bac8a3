/*
 * Keeps four tabs in a stack and arranges the stack, the navigation and the sync strip to suit the
 * window's width. Every tab change passes through showTab, which builds the tab if needed and
 * keeps the rail, the tab bar and m_selected in step. A user's choice comes by way of selectTab,
 * which applies the guide's lock; a guide step comes by way of followGuide. Both then start
 * reloadTab detached, so the tab is shown before its data arrives. The first show event schedules
 * afterFirstFrame, which connects the reminder service and starts the guide for a signed-in user.
 */
#include "screens/main_screen.h"

#include "config/theme.h"
#include "context/app_context.h"
#include "controls/app_toast.h"
#include "controls/sync_status_strip.h"
#include "controls/window_state.h"
#include "controls/bottom_tab_bar.h"
#include "controls/error_boundary.h"
#include "controls/navigation_rail.h"
#include "controls/reminder_message.h"
#include "platform/platform.h"
#include "providers/auth_provider.h"
#include "providers/onboarding_provider.h"
#include "providers/person_provider.h"
#include "providers/task_provider.h"
#include "providers/transaction_provider.h"
#include "controls/page_stack.h"
#include "screens/money/transaction_screen.h"
#include "screens/onboarding/onboarding_center_screen.h"
#include "screens/people/person_list_screen.h"
#include "screens/profile/profile_screen.h"
#include "screens/today/today_screen.h"
#include "services/onboarding_service.h"
#include "services/sync_scheduler.h"
#include "utils/onboarding_scenarios.h"
#include "services/reminder_service.h"
#include "services/fire_and_forget.h"

#include <QFontMetrics>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QShortcut>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The tab's screen until its own screen is built: its label, centred.
class TabPlaceholder : public QWidget {
public:
    explicit TabPlaceholder(const QString &label)
    {
        setObjectName(QStringLiteral("tabPlaceholder"));
        auto *layout = new QVBoxLayout(this);
        auto *text = new QLabel(label);
        text->setObjectName(QStringLiteral("tabLabel"));
        text->setFont(Theme::font(Theme::kFontDisplay, QFont::DemiBold));
        Theme::setTextRole(text, Theme::TextRole::Secondary);
        layout->addWidget(text, 0, Qt::AlignCenter);
    }
};

// A missing store and a key that was never saved both count as true, so a reminder switch is on
// until the user turns it off.
bool preference(const char *key)
{
    PreferencesStore *prefs = Platform::current().preferences;
    if (!prefs)
        return true;
    return prefs->getBool(QString::fromLatin1(key)).value_or(true);
}

} // namespace

// A destination's position here is its tab index. buildTabScreen, reloadTab, the Ctrl shortcuts
// and the guide's step tab use the same numbers, so a reordering has to be carried through all of
// them.
QList<TabDestination> MainScreen::destinations()
{
    return {
        {QStringLiteral("今日"), QStringLiteral("calendar_today"), QStringLiteral("today")},
        {QStringLiteral("人脉"), QStringLiteral("people_outline"), QStringLiteral("people")},
        {QStringLiteral("记账"), QStringLiteral("account_balance_wallet"), QStringLiteral("account_balance_wallet")},
        {QStringLiteral("我"), QStringLiteral("person_outline"), QStringLiteral("person")},
    };
}

// Called through the ErrorBoundary that ensureTab makes, not directly, so a tab's screen is
// created inside its boundary.
QWidget *MainScreen::buildTabScreen(int index)
{
    if (index == 0)
        return new TodayScreen(m_context);
    if (index == 1)
        return new PersonListScreen(m_context);
    if (index == 2)
        return new TransactionScreen(m_context);
    if (index == 3)
        return new ProfileScreen(m_context);
    return new TabPlaceholder(destinations().at(index).label);
}

MainScreen::MainScreen(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_stack(new QStackedWidget(this))
    , m_rail(new NavigationRail(destinations(), this))
    , m_divider(new QWidget(this))
    , m_tabBar(new BottomTabBar(destinations(), this))
{
    setObjectName(QStringLiteral("mainScreen"));
    // A plain child widget paints no background of its own; without auto-fill the Window colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(Theme::kPageBackground));
    setPalette(pal);

    m_divider->setObjectName(QStringLiteral("railDivider"));
    m_divider->setAutoFillBackground(true);
    QPalette dividerPal = m_divider->palette();
    dividerPal.setColor(QPalette::Window, QColor::fromRgba(Theme::kDivider));
    m_divider->setPalette(dividerPal);

    // Each tab's screen is built once, when it is first shown (so the first
    // frame waits for one tab only), and keeps its state.
    for (int i = 0; i < kTabCount; ++i) {
        // An empty holder per tab fixes the stack's indexes from the start: tab 3 can be built
        // before tab 1 and still be page 3.
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("tabHolder%1").arg(i));
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        m_holders << holder;
        m_tabs << nullptr;
        m_stack->addWidget(holder);
    }
    // The tab open when the program last ran comes back.
    PreferencesStore *prefs = Platform::current().preferences;
    const std::optional<int> last = WindowState::lastTab(prefs, kTabCount);
    // With -1 showTab sees no previous tab, so restoring the saved one emits no tabChanged.
    m_selected = -1;
    // Needs the holders from the loop above, because ensureTab puts the screen into one of them.
    // Without a saved tab the first one opens.
    showTab(last.value_or(0));
    connect(this, &MainScreen::tabChanged, this, [prefs](int index) { WindowState::saveLastTab(prefs, index); });

    connect(m_rail, &NavigationRail::destinationSelected, this, &MainScreen::selectTab);
    // Ctrl+1 … Ctrl+4 choose a tab from anywhere on the screen, as the rail
    // and the tab bar do.
    for (int i = 0; i < kTabCount; ++i) {
        // Adding i to Key_1 relies on the digit keys being consecutive: i = 0 gives Ctrl+1 for tab
        // 0, i = 3 gives Ctrl+4 for tab 3.
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        // Limits the shortcut to times when the focus is on this screen or one of its descendants.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, i] { selectTab(i); });
    }
    connect(m_tabBar, &BottomTabBar::destinationSelected, this, &MainScreen::selectTab);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &MainScreen::onApplicationStateChanged);
    // The tabs follow the guide's step and are locked while it runs.
    OnboardingProvider *guide = &context.onboarding();
    connect(guide, &OnboardingProvider::changed, this, [this, guide] { followGuide(guideStateOf(*guide)); });
    // How the local copy stands with the service, at the foot of the tabs.
    if (SyncScheduler *scheduler = context.syncScheduler())
        m_syncStatus = new SyncStatusStrip(*scheduler, this);
    // Comes after the sync strip is created, since the layout reserves height for it.
    applyLayout();
    // The guide may already be running when the screen is made; the changed signal alone would
    // miss that step.
    followGuide(guideStateOf(*guide));
}

MainScreen::GuideState MainScreen::guideStateOf(const OnboardingProvider &guide)
{
    GuideState state;
    state.running = guide.isActive();
    // A step counts only while the guide is active. Otherwise stepIndex stays -1 and stepTab
    // empty, so hasStep() is false and the tabs are unlocked.
    if (const std::optional<OnboardingStep> step = guide.currentStep(); step && guide.isActive()) {
        state.stepIndex = guide.stepIndex();
        state.stepTab = step->tab;
    }
    return state;
}

// The handler goes before stop() is called. Its QPointer is not yet null while this body runs, as
// Qt clears it in the base class destructors, so a late call could still reach a screen being torn
// down. The context has to outlive the screen.
MainScreen::~MainScreen()
{
    ReminderService &reminders = m_context.reminders();
    reminders.onReminders = nullptr;
    reminders.stop();
}

QWidget *MainScreen::tabScreen(int index) const
{
    if (index < 0 || index >= m_tabs.size())
        return nullptr;
    // The cast lets a const getter fill m_tabs on demand. The result is whatever the boundary
    // holds, which is why reloadTab checks its type before using it.
    return const_cast<MainScreen *>(this)->ensureTab(index)->content();
}

// Does no range check: showTab and tabScreen test the index first. The holder's layout makes the
// holder the boundary's parent, so the tab is destroyed with the stack.
ErrorBoundary *MainScreen::ensureTab(int index)
{
    if (!m_tabs[index]) {
        m_tabs[index] = new ErrorBoundary([this, index] { return buildTabScreen(index); });
        m_holders[index]->layout()->addWidget(m_tabs[index]);
    }
    return m_tabs[index];
}

void MainScreen::resizeEvent(QResizeEvent *)
{
    applyLayout();
}

void MainScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameScheduled)
        return;
    // Show events come again whenever the screen is hidden and shown; the flag, set before the
    // start, lets the follow-up work run once per screen.
    m_firstFrameScheduled = true;
    startDetached(afterFirstFrame(), "MainScreen: after first frame");
}

// Places the children by hand, as the screen has no layout of its own. The window's width picks
// the arrangement (768 gives the rail, 767 the tab bar), while the geometry comes from the
// screen's own rectangle.
void MainScreen::applyLayout()
{
    m_desktop = usesDesktopLayout(window()->width());
    const QRect area = rect();
    if (m_desktop) {
        m_tabBar->hide();
        m_rail->setGeometry(0, 0, NavigationRail::kWidth, area.height());
        m_divider->setGeometry(NavigationRail::kWidth, 0, 1, area.height());
        // The extra 1 is the divider's width, so the stack starts just right of it.
        const int left = NavigationRail::kWidth + 1;
        // Without a sync strip the height is 0 and the stack takes the whole column.
        const int strip = m_syncStatus ? m_syncStatus->sizeHint().height() : 0;
        m_stack->setGeometry(left, 0, area.width() - left, area.height() - strip);
        if (m_syncStatus)
            m_syncStatus->setGeometry(left, area.height() - strip, area.width() - left, strip);
        m_rail->show();
        m_divider->show();
    } else {
        m_rail->hide();
        m_divider->hide();
        const int strip = m_syncStatus ? m_syncStatus->sizeHint().height() : 0;
        // Measured from the bottom up: the tab bar, then the strip above it, then the stack in
        // what remains.
        const int bottom = area.height() - BottomTabBar::kHeight;
        m_stack->setGeometry(0, 0, area.width(), bottom - strip);
        if (m_syncStatus)
            m_syncStatus->setGeometry(0, bottom - strip, area.width(), strip);
        m_tabBar->setGeometry(0, area.height() - BottomTabBar::kHeight, area.width(),
                              BottomTabBar::kHeight);
        m_tabBar->show();
        m_tabBar->update();
    }
}

// While the guide has a step its tab wins over the request: with the guide on tab 2, pressing tab
// 0 gives 2. hasStep() also guarantees that stepTab holds a value.
int MainScreen::applyGuideLock(int requested) const
{
    if (m_guide.hasStep())
        return *m_guide.stepTab;
    return requested;
}

// Does not apply the guide's lock, so followGuide can move freely; user input has to come through
// selectTab. An index out of range changes nothing.
void MainScreen::showTab(int index)
{
    if (index < 0 || index >= kTabCount)
        return;
    // Has to be worked out before m_selected is overwritten.
    const bool changed = m_selected >= 0 && index != m_selected;
    m_selected = index;
    ensureTab(index);
    m_stack->setCurrentIndex(index);
    // Both controls are set, including the hidden one, so the choice is right after a layout
    // switch. It also puts the highlight back when the lock turned a press into the guide's tab.
    m_rail->setSelectedIndex(index);
    m_tabBar->setSelectedIndex(index);
    if (changed)
        emit tabChanged(index);
}

// Choosing the tab already shown emits no tabChanged but still reloads its data.
void MainScreen::selectTab(int requested)
{
    const int index = applyGuideLock(requested);
    showTab(index);
    startDetached(reloadTab(index), "MainScreen: tab reload");
}

void MainScreen::followGuide(const GuideState &state)
{
    // Stored before the early returns, because applyGuideLock reads it and must see the latest
    // state even when no move follows.
    m_guide = state;
    if (!state.hasStep()) {
        // Forgetting the step makes a later run that begins at step 0 count as new.
        m_guideStepSeen = -1;
        return;
    }
    // The guide can notify several times within one step. Notifications for steps 0, 0, 1 cause
    // two moves, so the second 0 triggers no reload.
    if (state.stepIndex == m_guideStepSeen)
        return;
    m_guideStepSeen = state.stepIndex;
    const int tab = *state.stepTab;
    if (tab != m_selected)
        showTab(tab);
    // The loads run in order; their failures are ignored.
    startDetached(reloadTab(tab), "MainScreen: guide tab reload");
}

QCoro::Task<void> MainScreen::reloadTab(int index)
{
    const AppContext::Account account = m_context.account();
    if (!account.loggedIn())
        co_return;
    const QString userId = account.userId;
    // Tab 0 starts its loads detached and finishes at once; tabs 1 and 2 wait for theirs.
    switch (index) {
    case 0:
        // Both lists load side by side; each reports its own failure.
        startDetached(m_context.tasks().loadTasks(userId), "MainScreen: tasks");
        startDetached(m_context.transactions().loadTransactions(userId), "MainScreen: transactions");
        break;
    case 1:
        co_await m_context.persons().loadPersons(userId);
        break;
    case 2:
        // The money tab loads its own period (not the latest transactions).
        if (auto *money = qobject_cast<TransactionScreen *>(tabScreen(2)))
            co_await money->tabLoad();
        else
            co_await m_context.transactions().loadTransactions(userId);
        break;
    default:
        // "我" loads nothing.
        break;
    }
    co_return;
}

QCoro::Task<void> MainScreen::afterFirstFrame()
{
    // Runs once the screen has been drawn for the first time.
    QPointer<MainScreen> self(this);
    // A zero wait resumes on a later turn of the event loop, so showEvent returns first. The
    // screen may be gone by then, hence the check before any member is used.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    const AppContext::Account account = m_context.account();
    if (!account.loggedIn())
        co_return;
    // Due reminders are shown on this screen from now on.
    ReminderService &reminders = m_context.reminders();
    // Set before start() so that the first batch already finds a handler. The service belongs to
    // the context, not the screen, so the handler holds the screen weakly.
    reminders.onReminders = [self](const QList<Json> &items) {
        if (self)
            self->showDueReminders(items);
    };
    // Dereferencing the token relies on the loggedIn() check above.
    startDetached(reminders.start(*account.token), "MainScreen: reminders");
    startDetached(startGuide(), "MainScreen: guide start");
    co_return;
}

// Three outcomes: a finished user gets nothing, a user with a stored identity resumes that
// scenario at the saved step, and one without goes through the guide centre. The user id is read
// once, before the wait, to be compared afterwards.
QCoro::Task<void> MainScreen::startGuide()
{
    QPointer<MainScreen> self(this);
    AppContext &context = m_context;
    const QString uid = context.account().userId;
    if (uid.isEmpty())
        co_return;
    const OnboardingService &progress = context.onboardingService();
    if (progress.isDone(uid))
        co_return;
    if (const std::optional<QString> identity = progress.identity(uid)) {
        context.onboarding().start(OnboardingScenarios::scenarioFor(*identity), progress.step(uid));
        co_return;
    }
    // A new user: the guide centre first; leaving it without a choice runs
    // the generic scenario.
    auto choosing = OnboardingCenterScreen::open(this, context, true);
    co_await std::move(choosing);
    if (!self)
        co_return;
    // The screen can still exist yet have left the page stack while the centre was open; the guide
    // must not start then.
    const PageStack *stack = PageStack::of(self);
    const bool stillShown = stack && stack->holds(self);
    // Another user may have signed in meanwhile: nothing is stored for them.
    if (!stillShown || context.account().userId != uid)
        co_return;
    // A stored identity or a running guide means a choice was made in the centre, which the
    // generic scenario must not replace.
    if (!progress.identity(uid) && !context.onboarding().isActive()) {
        // With the identity stored, the next start takes the resume branch above instead of
        // opening the centre again.
        progress.setIdentity(uid, OnboardingScenarios::kGenericIdentity);
        context.onboarding().start(OnboardingScenarios::generic(), 0);
    }
}

// Refreshes the reminders each time the application becomes active again; other state changes and
// a signed-out user are ignored.
void MainScreen::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    if (!m_context.account().loggedIn())
        return;
    startDetached(m_context.reminders().refresh(), "MainScreen: reminder refresh");
}

void MainScreen::showDueReminders(const QList<Json> &items)
{
    // Both switches are read once per batch, so all items of one call follow the same settings.
    const bool notifyTask = preference("notify_task");
    const bool notifyAnniversary = preference("notify_anniversary");
    AppToastHost *host = AppToastHost::of(this);
    for (const Json &item : items) {
        const std::optional<QString> text = ReminderMessage::textFor(item, notifyTask, notifyAnniversary);
        if (!text)
            continue;
        QString shown = *text;
        // Without a font that has the alarm-clock sign, the bar's icon says it.
        const QString clock = QStringLiteral("⏰ ");
        // 0x23F0 is the alarm clock's code point. Sign and space are cut together: "⏰ 开会" becomes
        // "开会".
        if (shown.startsWith(clock) && !QFontMetrics(host->font()).inFontUcs4(0x23F0))
            shown = shown.mid(clock.size());
        host->enqueue({shown, QStringLiteral("alarm"), QColor::fromRgba(Theme::kToastDark),
                       ReminderMessage::kDurationMs});
    }
}
