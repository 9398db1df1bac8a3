#include "utils/background_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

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
