#include "services/fire_and_forget.h"

#include "services/detached_tasks.h"

#include "utils/error_log.h"
#include "utils/owner_gone.h"

#include <QByteArray>

#include <atomic>

namespace {

std::atomic<int> &running()
{
    static std::atomic<int> count{0};
    return count;
}

// Counts the task as running from its start to its end, thrown or not.
struct RunningMark {
    RunningMark() { ++running(); }
    ~RunningMark() { --running(); }
    RunningMark(const RunningMark &) = delete;
    RunningMark &operator=(const RunningMark &) = delete;
};

QCoro::Task<void> runGuarded(QCoro::Task<void> task, QByteArray what)
{
    const RunningMark mark;
    try {
        co_await std::move(task);
    } catch (const OwnerGone &) {
        // The owner was deleted while the work waited: it stopped on purpose.
    } catch (...) {
        const QString description = ErrorLog::describe(std::current_exception());
        ErrorLog::printOnly(QString::fromUtf8(what) + QStringLiteral(" failed: ") + description);
        ErrorLog::reportUncaught(description, QStringLiteral("(in ") + QString::fromUtf8(what) + QLatin1Char(')'));
    }
}

} // namespace

void startDetached(QCoro::Task<void> task, const char *what)
{
    // The returned task is dropped at once; QCoro keeps the coroutine alive
    // until it finishes and then frees it.
    runGuarded(std::move(task), QByteArray(what ? what : "detached task"));
}

int detachedRunning()
{
    return running().load();
}
