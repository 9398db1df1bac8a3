#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

// Runs the event loop until `task` finishes (or `timeoutMs` passes) and
// returns its value, rethrowing what it threw. Unlike QCoro::waitFor it
// neither hangs on a throwing task nor leaves a nested loop behind.
namespace TestWait {

template<typename T>
T await(QCoro::Task<T> task, int timeoutMs = 15000)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(t));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner(std::move(task));
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done)
        throw std::runtime_error("TestWait::await timed out");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<void> task, int timeoutMs = 15000)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = [&](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner(std::move(task));
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done)
        throw std::runtime_error("TestWait::await timed out");
    if (error)
        std::rethrow_exception(error);
}

// Runs what is already queued: posted events, deferred deletes and
// zero-delay timers, a few passes over (each pass may queue the next step).
// No time passes; for checks that an action queued nothing more, and
// before a look at widgets whose layout is pending.
inline void settle(int passes = 5)
{
    for (int i = 0; i < passes; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace TestWait
