#pragma once

#include "models/json.h"
#include "screens/today/today_logic.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class ClockTimer;

// The countdown of the pomodoro sheet: 25 minutes of focus, then 5 of
// rest. The time left is measured against a deadline on a monotonic clock,
// not by counting ticks, so a busy UI thread cannot slow it down. That
// clock stands still while the computer sleeps: time asleep counts as a
// pause, and waking ends at most the phase that was running (the next one
// waits for "开始" like any other).
class PomodoroTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kFocusSeconds = 1500;
    static constexpr int kRestSeconds = 300;

    // `monotonicMs`: the clock (tests); by default a monotonic clock, or
    // the program clock's manual time while tests run it.
    explicit PomodoroTimer(std::function<qint64()> monotonicMs = {}, QObject *parent = nullptr);

    int remaining() const;          // whole seconds left, rounded up
    bool onBreak() const { return m_onBreak; }
    bool running() const { return m_running; }
    int completed() const { return m_completed; }
    int phaseLength() const { return m_onBreak ? kRestSeconds : kFocusSeconds; }
    // The elapsed share of the phase, 0..1.
    double progress() const;

    void toggle();
    void reset();
    // Reads the clock: updates the time left and ends the phase at 0.
    void tick();

    // "MM:SS", both padded to two digits.
    static QString timeText(int seconds);

signals:
    void changed();
    // A phase ran out: `focus` when it was the focus phase.
    void phaseEnded(bool focus);

private:
    void endPhase();

    std::function<qint64()> m_now;
    ClockTimer *m_ticker;
    qint64 m_remainingMs = kFocusSeconds * 1000LL;
    qint64 m_deadline = 0;
    bool m_onBreak = false;
    bool m_running = false;
    int m_completed = 0;
};

namespace PomodoroLogic {

struct Group {
    QString title;        // "🔴 重要且紧急", ...
    QStringList tasks;    // titles ("未命名任务" for an empty one)
};
// The picker's groups: per quadrant in order, its tasks that are not
// completed; quadrants without such tasks give no group.
std::vector<Group> pickerGroups(const TodayLogic::QuadrantLists &quadrants);

} // namespace PomodoroLogic
