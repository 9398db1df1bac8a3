#pragma once

#include "models/json.h"
#include "screens/today/task_list_logic.h"
#include "screens/today/today_logic.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class AppContext;
class FloatingButton;
class OfflineBanner;
class QLabel;
class QStackedWidget;
class QToolButton;
class QuadrantCard;

// The first tab ("今日"): the greeting and date, the persons the day's
// tasks and transactions involve, the four quadrants of open work as the
// service lays them out (built from the local copy when the service cannot
// be reached), the retry panel when neither is there, the header buttons
// "全部任务" and "AI 总结", and the draggable 🍅 button of the pomodoro.
// F5 or a pull down on the page reloads everything.
class TodayScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTargetAdd = QStringLiteral("task.add");
    static inline const QString kTargetAi = QStringLiteral("today.ai");
    static inline const QString kTargetPomodoro = QStringLiteral("today.pomodoro");
    static inline const QString kFailed = QStringLiteral("象限加载失败，请检查网络");

    enum class Content { Nothing, Busy, Failed, Cards };

    explicit TodayScreen(AppContext &context, QWidget *parent = nullptr);

    Content content() const { return m_content; }
    // The tasks of the quadrants shown (what the cards hold), or none.
    const std::optional<TodayLogic::QuadrantLists> &quadrants() const { return m_quadrants; }
    bool fromCache() const { return m_fromCache; }
    QuadrantCard *card(int quadrant) const { return m_cards.value(quadrant); }
    FloatingButton *pomodoroButton() const { return m_pomodoro; }
    QLabel *personsLine() const { return m_persons; }
    QLabel *greetingLabel() const { return m_greeting; }
    OfflineBanner *offlineBanner() const { return m_banner; }
    QWidget *guideTarget(const QString &key) const;

    // The actions, as the controls run them.
    QCoro::Task<void> reload();
    // Reads the names the persons line shows; the line follows.
    QCoro::Task<void> loadNames(QString userId);
    QCoro::Task<void> loadQuadrants();
    QCoro::Task<void> toggle(QString taskId);
    QCoro::Task<void> openForm(std::optional<QString> taskId, int quadrant);
    QCoro::Task<void> openTaskList();
    QCoro::Task<void> openPomodoro();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshHeader();
    // The cards show m_quadrants (they share its lists).
    void showQuadrants();
    void setContent(Content content);

    AppContext &m_ctx;
    QLabel *m_greeting;
    QLabel *m_date;
    QLabel *m_subtitle;
    QLabel *m_persons;
    QToolButton *m_allTasks;
    QToolButton *m_ai;
    OfflineBanner *m_banner;
    QStackedWidget *m_area;
    QList<QuadrantCard *> m_cards;
    FloatingButton *m_pomodoro;
    std::optional<TodayLogic::QuadrantLists> m_quadrants;
    TaskListLogic::PersonNames m_names;
    QSet<QString> m_ticking;
    Content m_content = Content::Nothing;
    bool m_fromCache = false;
    bool m_loading = false;
    bool m_failed = false;
    bool m_firstShown = false;
};
