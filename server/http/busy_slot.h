#pragma once

#include "http/http_response.h"

#include <QSemaphore>

namespace srv {

// Holds one of a bounded number of slots for slow or memory-hungry work
// (an AI call, an SMS command, a password hash) for its lifetime. When no
// slot frees up within `waitMs`, the request is answered 503 with a detail
// instead of queueing without bound on the worker threads.
class BusySlot
{
public:
    BusySlot(QSemaphore *pool, int waitMs = 0) : _slots(pool)
    {
        if (_slots && !_slots->tryAcquire(1, waitMs))
            throw HttpError(503, QStringLiteral("服务繁忙，请稍后重试"));
    }
    ~BusySlot()
    {
        if (_slots)
            _slots->release();
    }
    BusySlot(const BusySlot &) = delete;
    BusySlot &operator=(const BusySlot &) = delete;

private:
    QSemaphore *_slots;
};

} // namespace srv
