/*
 * Keeps the spare read connections and the two write counters, all guarded by one mutex. A read
 * goes through waitForWrite, take and begin, and its lease then calls end and giveBack, even when
 * the work throws.
 */
#include "services/local_readers.h"

#include "services/local_database_sqlite.h"

#include <sqlite3.h>

LocalReaders::LocalReaders()
{
    for (int i = 0; i < kConnections; ++i)
        _free.push_back(std::make_unique<LocalStore>());
}

std::uint64_t LocalReaders::queueWrite()
{
    const std::lock_guard lock(_mutex);
    return ++_queued;
}

std::uint64_t LocalReaders::lastQueuedWrite() const
{
    const std::lock_guard lock(_mutex);
    return _queued;
}

void LocalReaders::finishWrite(std::uint64_t ticket)
{
    {
        const std::lock_guard lock(_mutex);
        if (ticket > _finished)
            _finished = ticket;
    }
    _written.notify_all();
}

void LocalReaders::waitForWrite(std::uint64_t ticket)
{
    std::unique_lock lock(_mutex);
    // The predicate is checked before sleeping, so ticket 0 or an already finished write passes at
    // once, and a spurious wake-up goes back to waiting.
    _written.wait(lock, [&] { return _finished >= ticket; });
}

std::unique_ptr<LocalStore> LocalReaders::take()
{
    const std::lock_guard lock(_mutex);
    // The reading pool runs at most kConnections reads at once.
    if (_free.empty())
        return std::make_unique<LocalStore>();
    std::unique_ptr<LocalStore> store = std::move(_free.back());
    _free.pop_back();
    return store;
}

void LocalReaders::giveBack(std::unique_ptr<LocalStore> store)
{
    const std::lock_guard lock(_mutex);
    _free.push_back(std::move(store));
}

void LocalReaders::begin(LocalStore &store, const QString &path)
{
    store.ensureOpen(path);
    store.connection().exec("BEGIN");
}

void LocalReaders::end(LocalStore &store)
{
    // Called from the lease's destructor, so it uses the plain C call and ignores the result, as
    // an exception there would terminate the program.
    if (store.isOpen() && store.connection().inTransaction())
        sqlite3_exec(store.connection().handle(), "COMMIT", nullptr, nullptr, nullptr);
}
