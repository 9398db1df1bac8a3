#pragma once

#include <QObject>

#include <functional>

// Waiting through the clock. Every delay of the program (search pauses,
// the pause before a login message, toast and reminder timers, fades) is a
// ClockTimer, a Clock::sleep (utils/clock_sleep.h) or a Clock::startAnimation,
// so tests can
// take the waiting out instead of sleeping:
//
//   Clock::setManualForTesting(true);   // timers wait for the test
//   ... start the work ...
//   QVERIFY(!done);                     // the delay has not run out yet
//   Clock::advanceForTesting(300);      // now() moves on, due timers fire
//   QVERIFY(done);
//
// In manual mode Clock::now() stands still (at the time set for testing or
// the time manual mode began) until advanceForTesting moves it, and timers
// fire only from advanceForTesting, in order of their due time, each on the
// thread that calls it (tests: the UI thread). Animations through
// animationMs() are instant in manual mode.
//
// ClockTimer is QTimer's interface where the program uses it: singleShot,
// interval, start/stop, isActive and the timeout() signal.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    bool isActive() const;

    void start();
    void start(int ms);
    void stop();

signals:
    void timeout();

private:
    friend struct ClockTimerAccess;
    void fire();

    class QTimer *m_timer;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_manualActive = false;
    qint64 m_dueMs = 0; // in manual mode: the virtual time it fires at
    quint64 m_order = 0;
};

namespace Clock {

// Calls `action` once after `ms` (through the seam); nothing when `context`
// is gone by then.
void singleShot(int ms, const QObject *context, std::function<void()> action);
// (Clock::sleep, the awaitable pause, is in utils/clock_sleep.h.)
// The duration of an animation of `ms`: `ms`, or 0 in manual mode.
int animationMs(int ms);
// Runs `animation` over `ms` (through animationMs). At 0 it ends at once:
// valueChanged(end value) and finished() are emitted before this returns.
void startAnimation(class QVariantAnimation *animation, int ms);

// Tests: switches manual time on or off. Off drops the manual timers and
// returns now() to the system clock.
void setManualForTesting(bool manual);
bool isManual();
// Tests, manual mode: moves now() on by `ms`, firing the timers that fall
// due on the way, each at its due time.
void advanceForTesting(qint64 ms);

} // namespace Clock
