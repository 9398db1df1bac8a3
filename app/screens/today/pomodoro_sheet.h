#pragma once

#include "controls/bottom_sheet.h"
#include "models/json.h"
#include "screens/today/today_logic.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class PomodoroTimer;
class QLabel;
class QPushButton;
class QToolButton;

// The ring of the pomodoro: the elapsed share of the phase on a light grey
// track (blue in focus, green at rest) and inside it the time left, its
// digits drawn in cells of equal width so the text does not shift as it
// counts, over "专注" or "休息".
class PomodoroRing : public QWidget {
    Q_OBJECT
public:
    explicit PomodoroRing(const PomodoroTimer &timer, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {220, 220}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PomodoroTimer &m_timer;
};

// "专注番茄钟": the timer for one task. Closing it in any way stops and
// forgets the timer; nothing is stored or sent.
class PomodoroSheet : public BottomSheet {
    Q_OBJECT
public:
    explicit PomodoroSheet(const QString &taskTitle, QWidget *parent = nullptr);

    PomodoroTimer *timer() const { return m_timer; }
    QPushButton *mainButton() const { return m_main; }
    QString countText() const;

    // Opens the sheet for `taskTitle` and waits until it closes.
    static QCoro::Task<void> open(QWidget *context, QString taskTitle);

private:
    void refresh();

    PomodoroTimer *m_timer;
    PomodoroRing *m_ring;
    QLabel *m_count;
    QPushButton *m_main;
    QToolButton *m_reset;
    QToolButton *m_end;
};

// "选择任务开始番茄钟": the open tasks of the four quadrants in groups; it
// opens at 40 % of the window's height and can be dragged between 20 % and
// 70 %. Gives the chosen task's title, none when closed.
namespace PomodoroTaskPicker {
BottomSheet *build(const TodayLogic::QuadrantLists &quadrants);
QCoro::Task<std::optional<QString>> pick(QWidget *context, TodayLogic::QuadrantLists quadrants);
} // namespace PomodoroTaskPicker
