#pragma once

#include "utils/clock_timer.h"

#include <QCoroSignal>
#include <QCoroTask>

// The awaitable pause of the clock seam (header-only: the layers that await
// link QCoro; the clock itself does not).
namespace Clock {

// Resumes after `ms`: a real wait, or in manual mode when the test moves
// time past it (see utils/clock_timer.h).
inline QCoro::Task<void> sleep(int ms)
{
    ClockTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer, &ClockTimer::timeout);
}

} // namespace Clock
