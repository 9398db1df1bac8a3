#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

class QThreadPool;

// The program's threads for work done off the UI thread: decoding pictures
// and answers, laying out graphs, building statements, checking downloads.
//
// Not QThreadPool::globalInstance(): Qt's raster painting blends large
// translucent fills in pieces on the global pool and waits for them on the
// UI thread, so one long job there (a 5 MB picture being decoded) holds
// every frame painted meanwhile until it ends. Jobs here never do.
//
// At least two threads (a long layout does not hold a picture's decode),
// more on machines with more cores; created on first use; at exit it waits
// for the jobs still running.
QThreadPool &backgroundPool();

// The scheduling niceness a job started by runInBackground() runs at: the
// UI thread (niceness 0) is let in first whenever it wakes, and on a busy
// single core keeps about nine tenths of it against one such job.
inline constexpr int kBackgroundNiceness = 10;

// Gives the calling thread kBackgroundNiceness when it is one of
// backgroundPool()'s (once per thread; a thread may always lower its own
// priority). Any other thread is left as it is.
void yieldToInteractiveThreads();

// Runs `work` (callable without arguments) on backgroundPool() at the lower
// priority; its result comes through the future, an exception it throws as
// a QUnhandledException holding it.
template <typename Work>
QFuture<std::invoke_result_t<std::decay_t<Work>>> runInBackground(Work &&work)
{
    return QtConcurrent::run(&backgroundPool(), [work = std::forward<Work>(work)]() mutable {
        yieldToInteractiveThreads();
        return work();
    });
}
