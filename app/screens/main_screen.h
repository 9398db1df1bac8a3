#pragma once

#include "controls/tab_destination.h"
#include "models/json.h"

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class AppContext;
class BottomTabBar;
class SyncStatusStrip;
class ErrorBoundary;
class NavigationRail;
class OnboardingProvider;
class QStackedWidget;

// The screen a signed-in user lives in: the four tabs "今日", "人脉", "记账"
// and "我", with a navigation rail on the left in windows at least 768
// points wide and a bottom tab bar in narrower ones. It reloads a tab's data
// when the user switches to it, follows the onboarding guide and locks the
// tabs while it runs, and shows due reminders as queued floating messages.
class MainScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;
    static constexpr int kDesktopMinWidth = 768;

    // What the onboarding guide is doing, as the main screen needs it.
    struct GuideState {
        bool running = false;
        int stepIndex = -1;               // the current step, -1 without one
        std::optional<int> stepTab;       // the tab of the current step
        bool hasStep() const { return running && stepIndex >= 0 && stepTab.has_value(); }
    };

    // The guide's state as the screen follows it.
    static GuideState guideStateOf(const OnboardingProvider &guide);

    explicit MainScreen(AppContext &context, QWidget *parent = nullptr);
    ~MainScreen() override;

    static QList<TabDestination> destinations();
    // The layout for a window `width` points wide.
    static bool usesDesktopLayout(double width) { return width >= kDesktopMinWidth; }

    int selectedTab() const { return m_selected; }
    bool isDesktopLayout() const { return m_desktop; }
    // The tab's screen, built now if it was not yet (tabs are built when
    // first shown; null for an index out of range).
    QWidget *tabScreen(int index) const;
    // Whether the tab's screen has been built.
    bool isTabBuilt(int index) const { return index >= 0 && index < m_tabs.size() && m_tabs[index]; }
    NavigationRail *rail() const { return m_rail; }
    BottomTabBar *tabBar() const { return m_tabBar; }
    SyncStatusStrip *syncStatus() const { return m_syncStatus; }

    // Choosing a tab (rail or tab bar): the guide lock may turn the request
    // into the guide's tab; the tab is shown and its data reloaded without
    // waiting.
    void selectTab(int requested);

    // Called on every notification of the guide: moves to the tab of a new
    // step once per step, reloading it.
    void followGuide(const GuideState &state);
    // The last step the screen reacted to (-1 when the guide is not running).
    int guideStepSeen() const { return m_guideStepSeen; }

    // The reminder service's handler for due reminders: shows one floating
    // message of 8 seconds per item, queued, as the "notify_task" and
    // "notify_anniversary" switches allow.
    void showDueReminders(const QList<Json> &items);

signals:
    void tabChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyLayout();
    int applyGuideLock(int requested) const;
    void showTab(int index);
    QCoro::Task<void> reloadTab(int index);
    QCoro::Task<void> afterFirstFrame();
    // Starts the guide for a user who has not finished it (the guide centre
    // first for a user without an identity).
    QCoro::Task<void> startGuide();
    void onApplicationStateChanged(Qt::ApplicationState state);
    QWidget *buildTabScreen(int index);
    ErrorBoundary *ensureTab(int index);

    AppContext &m_context;
    QStackedWidget *m_stack;
    // Each tab's holder in the stack, and its screen once built.
    QList<QWidget *> m_holders;
    QList<ErrorBoundary *> m_tabs;
    NavigationRail *m_rail;
    QWidget *m_divider;
    BottomTabBar *m_tabBar;
    // The sync status line; none when the context schedules no sync.
    SyncStatusStrip *m_syncStatus = nullptr;
    int m_selected = 0;
    bool m_desktop = true;
    bool m_firstFrameScheduled = false;
    GuideState m_guide;
    int m_guideStepSeen = -1;
};
