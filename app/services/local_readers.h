#pragma once

#include "services/local_database_store.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The reading side of the local database: a few more connections to the same
// file, each used by one reading thread at a time, so reads run beside each
// other and beside a long write (a first synchronisation's thousands of rows)
// instead of queueing behind it. The file is in WAL mode: a reader sees the
// last committed state and never blocks the writer.
//
// Order: every write queued on the database thread takes a ticket; a read
// remembers the last ticket handed out when it was asked for and waits until
// that write has finished. A read therefore sees every change its caller
// queued before it, like a routine on the database thread would; it does not
// wait for earlier reads, and may see writes queued after it. Each read runs
// in one read transaction: one consistent snapshot however many statements it
// makes.
//
// Tickets are taken on one thread (the one that calls the database's
// routines); writes finish in ticket order (one database thread).
class LocalReaders {
public:
    static constexpr int kConnections = 2;

    LocalReaders();

    // A write is being queued: its ticket.
    std::uint64_t queueWrite();
    // The last ticket handed out (0: no write queued yet).
    std::uint64_t lastQueuedWrite() const;
    // On the database thread: the write holding `ticket` has finished (or
    // failed).
    void finishWrite(std::uint64_t ticket);

    // On a reading thread: waits for the write `after`, takes a free
    // connection (opened on `path` the first time) and runs `work(store)`
    // inside a read transaction.
    template<typename Work>
    auto run(const QString &path, std::uint64_t after, Work &work);

private:
    struct Lease;
    void waitForWrite(std::uint64_t ticket);
    std::unique_ptr<LocalStore> take();
    void giveBack(std::unique_ptr<LocalStore> store);
    // Opens the store on `path` and starts its read transaction.
    static void begin(LocalStore &store, const QString &path);
    static void end(LocalStore &store);

    mutable std::mutex _mutex;
    std::condition_variable _written;
    std::uint64_t _queued = 0;
    std::uint64_t _finished = 0;
    std::vector<std::unique_ptr<LocalStore>> _free;
};

struct LocalReaders::Lease {
    LocalReaders &readers;
    std::unique_ptr<LocalStore> store;
    ~Lease()
    {
        if (store) {
            end(*store);
            readers.giveBack(std::move(store));
        }
    }
};

template<typename Work>
auto LocalReaders::run(const QString &path, std::uint64_t after, Work &work)
{
    waitForWrite(after);
    Lease lease{*this, take()};
    begin(*lease.store, path);
    return work(*lease.store);
}
