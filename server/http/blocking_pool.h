#pragma once

#include <QSemaphore>
#include <QString>
#include <QThreadPool>

#include <functional>

namespace srv {

// Threads for work that would otherwise hold an HTTP worker thread: a call
// to the AI endpoint, the SMS command, an Argon2 hash. At most `threads`
// jobs run at once and at most `queued` more wait for a thread; a job beyond
// that is refused (the request is then answered 503), so slow outside
// parties cannot pile up unbounded work. A job that waited longer than
// `maxWaitMs` for a thread (when set) is not run: its `late` runs instead,
// so a queue behind slow work answers "busy" rather than very late.
// Thread-safe.
class BlockingPool
{
public:
    BlockingPool(const QString &name, int threads, int queued = 0, int maxWaitMs = -1);
    // Waits for the jobs already started.
    ~BlockingPool();
    BlockingPool(const BlockingPool &) = delete;
    BlockingPool &operator=(const BlockingPool &) = delete;

    // Starts `job` on one of the pool's threads (or `late` there, see
    // above); false (nothing started) when the pool is full. Neither may
    // throw.
    bool tryStart(std::function<void()> job, std::function<void()> late = {});

private:
    QThreadPool _threads;
    QSemaphore _admitted;
    int _maxWaitMs;
};

} // namespace srv
