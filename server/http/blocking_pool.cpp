#include "http/blocking_pool.h"

namespace srv {

BlockingPool::BlockingPool(const QString &name, int threads, int queued)
    : _admitted(std::max(1, threads) + std::max(0, queued))
{
    _threads.setObjectName(name);
    _threads.setMaxThreadCount(std::max(1, threads));
    // Idle threads stay a while: the next call needs no new thread.
    _threads.setExpiryTimeout(60000);
}

BlockingPool::~BlockingPool()
{
    _threads.waitForDone();
}

bool BlockingPool::tryStart(std::function<void()> job)
{
    if (!_admitted.tryAcquire())
        return false;
    _threads.start([this, job = std::move(job)] {
        job();
        _admitted.release();
    });
    return true;
}

} // namespace srv
