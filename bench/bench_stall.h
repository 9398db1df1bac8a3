#pragma once

// The longest stall of the UI thread while `work` runs the event loop: the
// largest gap between ticks of a 1 ms timer (a frame is 16 ms).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace bench {

template<typename Work>
double longestStall(Work &&work)
{
    QElapsedTimer sinceTick;
    double maxGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        maxGap = std::max(maxGap, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    work();
    ticker.stop();
    return std::max(maxGap, sinceTick.nsecsElapsed() / 1e6);
}

// Runs the event loop until `done()` holds or `timeoutMs` passed; true when
// done. Unlike QTest::qWaitFor it never sleeps between its checks, which the
// probe above would count as a stall of the program.
template<typename Done>
bool runUntil(Done &&done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace bench
