#include "services/background_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Pool : QThreadPool {
    Pool()
    {
        setObjectName(QStringLiteral("Background"));
        setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    }
};

} // namespace

// Destroyed at exit like Qt's global pool, which waits for running jobs.
Q_GLOBAL_STATIC(Pool, pool)

QThreadPool &backgroundPool()
{
    return *pool();
}

void yieldToInteractiveThreads()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    // A job can run on the thread that waits for it (QFuture's wait runs a
    // job not yet started in place): only the pool's own threads go lower.
    if (!backgroundPool().contains(QThread::currentThread()))
        return;
    lowered = true;
    // Linux keeps the niceness per thread: this one only.
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now < kBackgroundNiceness)
        setpriority(PRIO_PROCESS, self, kBackgroundNiceness);
}
