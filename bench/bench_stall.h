#pragma once

// The longest stall of the UI thread while `work` runs the event loop: the
// largest gap between ticks of a 1 ms timer (a frame is 16 ms).

#include <QElapsedTimer>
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

} // namespace bench
