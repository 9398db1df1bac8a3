/*
 * Runs timers either on a real QTimer or, in manual mode, on a virtual time line that a test
 * moves. An armed manual timer registers itself in one shared list; advanceForTesting picks the
 * due ones from it, moves the clock to each due time and calls the same fire() that QTimer's
 * timeout calls. The shared list has no lock, so manual mode must be used from one thread.
 */
#include "utils/clock_timer.h"

#include "utils/clock.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <vector>

namespace {

struct ManualTime {
    bool on = false;
    qint64 elapsedMs = 0;
    quint64 nextOrder = 0;
    std::vector<ClockTimer *> timers; // the armed ones
};

ManualTime &manual()
{
    static ManualTime m;
    return m;
}

} // namespace

struct ClockTimerAccess {
    static bool &active(ClockTimer *t) { return t->m_manualActive; }
    static qint64 &due(ClockTimer *t) { return t->m_dueMs; }
    static quint64 order(ClockTimer *t) { return t->m_order; }
    static void fire(ClockTimer *t) { t->fire(); }
};

ClockTimer::ClockTimer(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ClockTimer::fire);
}

ClockTimer::~ClockTimer()
{
    // A timer deleted while armed must leave the list, or advanceForTesting would follow a
    // dangling pointer.
    std::erase(manual().timers, this);
}

bool ClockTimer::isActive() const
{
    return m_timer->isActive() || m_manualActive;
}

void ClockTimer::start(int ms)
{
    m_interval = ms;
    start();
}

void ClockTimer::start()
{
    // Restarting an armed manual timer must drop its old entry first, or it would be listed twice.
    stop();
    ManualTime &m = manual();
    if (m.on) {
        m_manualActive = true;
        m_dueMs = m.elapsedMs + std::max(0, m_interval);
        m_order = m.nextOrder++;
        m.timers.push_back(this);
        return;
    }
    m_timer->setSingleShot(m_singleShot);
    m_timer->start(std::max(0, m_interval));
}

void ClockTimer::stop()
{
    m_timer->stop();
    if (m_manualActive) {
        m_manualActive = false;
        std::erase(manual().timers, this);
    }
}

void ClockTimer::fire()
{
    // The state changes before timeout() is emitted, so a slot may stop or restart the timer. A
    // repeating timer moves on by at least 1 ms, so an interval of 0 cannot hold advanceForTesting
    // in an endless loop.
    if (m_manualActive) {
        if (m_singleShot) {
            stop();
        } else {
            m_dueMs += std::max(1, m_interval);
            m_order = manual().nextOrder++;
        }
    }
    emit timeout();
}

namespace Clock {

void singleShot(int ms, const QObject *context, std::function<void()> action)
{
    auto *timer = new ClockTimer;
    timer->setSingleShot(true);
    QPointer<const QObject> guard(context);
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, guard, action = std::move(action)] {
        timer->deleteLater();
        if (guard)
            action();
    });
    if (context)
        QObject::connect(context, &QObject::destroyed, timer, &QObject::deleteLater);
    timer->start(ms);
}

int animationMs(int ms)
{
    return manual().on ? 0 : ms;
}

void startAnimation(QVariantAnimation *animation, int ms)
{
    animation->stop();
    const int duration = animationMs(ms);
    if (duration > 0) {
        animation->setDuration(duration);
        animation->start();
        return;
    }
    // Receivers must be connected before the call and use the emitted value, since the animation
    // itself does not run here.
    emit animation->valueChanged(animation->endValue());
    emit animation->finished();
}

void setManualForTesting(bool on)
{
    ManualTime &m = manual();
    if (on == m.on)
        return;
    if (on) {
        m.on = true;
        m.elapsedMs = 0;
        setNowForTesting(now());
        return;
    }
    // Loops over a copy because stop() erases from the list.
    for (ClockTimer *t : std::vector<ClockTimer *>(m.timers))
        t->stop();
    m.on = false;
    setNowForTesting(std::nullopt);
}

bool isManual()
{
    return manual().on;
}

void advanceForTesting(qint64 ms)
{
    ManualTime &m = manual();
    if (!m.on)
        return;
    const qint64 target = m.elapsedMs + std::max<qint64>(0, ms);
    // The search starts afresh after each firing because a slot may arm, stop or delete timers.
    // Advancing 250 ms with a newly started 100 ms repeating timer fires it at 100 and 200 and
    // leaves it due at 300.
    for (;;) {
        // The earliest armed timer due by the target (ties: armed first).
        ClockTimer *next = nullptr;
        for (ClockTimer *t : m.timers) {
            const qint64 due = ClockTimerAccess::due(t);
            if (due > target)
                continue;
            if (!next || due < ClockTimerAccess::due(next)
                || (due == ClockTimerAccess::due(next) && ClockTimerAccess::order(t) < ClockTimerAccess::order(next)))
                next = t;
        }
        if (!next)
            break;
        const qint64 due = ClockTimerAccess::due(next);
        setNowForTesting(now().addMSecs(due - m.elapsedMs));
        m.elapsedMs = due;
        ClockTimerAccess::fire(next);
    }
    setNowForTesting(now().addMSecs(target - m.elapsedMs));
    m.elapsedMs = target;
}

} // namespace Clock
