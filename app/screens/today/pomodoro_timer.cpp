/*
 * Counts down alternating focus and rest phases and prepares the groups of the task picker. While
 * running, the deadline is the source of truth and each tick derives the time left from it; while
 * paused, the stored time left is, and toggle() converts between the two. When a tick finds
 * nothing left, endPhase() loads the other phase and leaves it paused until the next toggle().
 */
#include "screens/today/pomodoro_timer.h"

#include "screens/today/today_logic.h"
#include "utils/clock.h"
#include "utils/clock_timer.h"
#include "utils/task_meta.h"

#include <QElapsedTimer>

namespace {

// The value counts from the first call, so only differences between two readings mean anything.
qint64 defaultNow()
{
    if (Clock::isManual())
        return Clock::now().toMSecsSinceEpoch();
    static QElapsedTimer monotonic = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return monotonic.elapsed();
}

} // namespace

PomodoroTimer::PomodoroTimer(std::function<qint64()> monotonicMs, QObject *parent)
    : QObject(parent)
    , m_now(monotonicMs ? std::move(monotonicMs) : std::function<qint64()>(defaultNow))
    , m_ticker(new ClockTimer(this))
{
    // Several reads a second keep the shown second close to the deadline.
    m_ticker->setInterval(250);
    connect(m_ticker, &ClockTimer::timeout, this, &PomodoroTimer::tick);
}

int PomodoroTimer::remaining() const
{
    // Rounding up shows 1 while even a millisecond is left: 1499001 to 1500000 ms all give 1500,
    // and 0 appears only at the end.
    return int((std::max<qint64>(0, m_remainingMs) + 999) / 1000);
}

double PomodoroTimer::progress() const
{
    const double length = phaseLength() * 1000.0;
    return std::clamp((length - double(m_remainingMs)) / length, 0.0, 1.0);
}

void PomodoroTimer::toggle()
{
    if (m_running) {
        // Reads the clock again, so the time since the last tick is not given back by a pause. If
        // nothing is left, the first tick after resuming ends the phase.
        m_remainingMs = std::max<qint64>(0, m_deadline - m_now());
        m_running = false;
        m_ticker->stop();
    } else {
        m_deadline = m_now() + m_remainingMs;
        m_running = true;
        m_ticker->start();
    }
    emit changed();
}

// Returns to a full, paused focus phase even from a rest; the completed count is kept.
void PomodoroTimer::reset()
{
    m_ticker->stop();
    m_running = false;
    m_onBreak = false;
    m_remainingMs = kFocusSeconds * 1000LL;
    emit changed();
}

void PomodoroTimer::tick()
{
    if (!m_running)
        return;
    m_remainingMs = std::max<qint64>(0, m_deadline - m_now());
    emit changed();
    if (m_remainingMs == 0)
        endPhase();
}

// The next phase is fully set up before the signals go out, so their receivers read the new state
// and may start it.
void PomodoroTimer::endPhase()
{
    m_ticker->stop();
    m_running = false;
    const bool focus = !m_onBreak;
    if (focus) {
        m_completed += 1;
        m_onBreak = true;
        m_remainingMs = kRestSeconds * 1000LL;
    } else {
        m_onBreak = false;
        m_remainingMs = kFocusSeconds * 1000LL;
    }
    emit changed();
    emit phaseEnded(focus);
}

QString PomodoroTimer::timeText(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace PomodoroLogic {

// The marks are matched to taskQuadrant() and to the lists by index, so all three must keep the
// same order.
std::vector<Group> pickerGroups(const TodayLogic::QuadrantLists &quadrants)
{
    static const char *const kMarks[] = {"🔴 ", "🟢 ", "🟠 ", "⚪ "};
    std::vector<Group> groups;
    for (int i = 0; i < 4; ++i) {
        const TaskQuadrant &q = taskQuadrant(i);
        Group group;
        group.title = QString::fromUtf8(kMarks[i]) + q.label;
        for (const Task &task : quadrants[std::size_t(i)]) {
            if (task.status() == TaskStatus::completed)
                continue;
            const QString title = task.title();
            group.tasks << (title.isEmpty() ? QStringLiteral("未命名任务") : title);
        }
        if (!group.tasks.isEmpty())
            groups.push_back(std::move(group));
    }
    return groups;
}

} // namespace PomodoroLogic
