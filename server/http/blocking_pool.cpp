/*
 * Limits work with a semaphore that counts running and waiting jobs together. With 2 threads and 3
 * queued places, 5 jobs are admitted and the sixth is refused at once.
 */
#include "http/blocking_pool.h"

#include <QElapsedTimer>

namespace srv {

BlockingPool::BlockingPool(const QString &name, int threads, int queued, int maxWaitMs)
    : _admitted(std::max(1, threads) + std::max(0, queued)), _maxWaitMs(maxWaitMs)
{
    _threads.setObjectName(name);
    _threads.setMaxThreadCount(std::max(1, threads));
    // Idle threads stay a while: the next call needs no new thread.
    _threads.setExpiryTimeout(60000);
}

// Jobs use this object's members, so they must end before it goes.
BlockingPool::~BlockingPool()
{
    _threads.waitForDone();
}

bool BlockingPool::tryStart(std::function<void()> job, std::function<void()> late)
{
    if (!_admitted.tryAcquire())
        return false;
    QElapsedTimer queued;
    queued.start();
    _threads.start([this, queued, job = std::move(job), late = std::move(late)] {
        if (late && _maxWaitMs >= 0 && queued.elapsed() > _maxWaitMs)
            late();
        else
            job();
        // The permit is held through the run, not just the wait; an exception would skip this
        // line.
        _admitted.release();
    });
    return true;
}

} // namespace srv
