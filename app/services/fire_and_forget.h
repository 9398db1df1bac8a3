#pragma once

#include <QCoroTask>

#include <utility>

// Starts `task` without waiting for it. What it throws would otherwise vanish
// with the task, so it is caught here: written to the debug log (qWarning,
// prefixed by `what`) and recorded as a "[platform] ..." entry of ErrorLog.
// OwnerGone (the owner was deleted while the task waited) is dropped
// silently.
void startDetached(QCoro::Task<void> task, const char *what);

// Same for a task with a value; the value is discarded.
template<typename T>
void startDetached(QCoro::Task<T> task, const char *what)
{
    auto discard = [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await std::move(t); };
    startDetached(discard(std::move(task)), what);
}
