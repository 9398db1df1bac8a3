/*
 * Builds the four quadrant lists from the cached tasks and lets that work start before its result
 * is wanted. read() gives the database one piece of work that fetches, lays out and splits the
 * rows. prefetch() keeps such a read in a single process-wide slot, with the arguments and write
 * count it belongs to. take() empties the slot and returns its answer if it still applies, or else
 * falls back to a new read().
 */
#include "screens/today/offline_quadrants.h"

#include "services/local_database.h"
#include "services/local_database_store.h"

#include <cstdint>
#include <exception>
#include <iterator>
#include <vector>

namespace OfflineQuadrants {

namespace {

// The read prefetch() began, until take() takes it. Never destroyed: a read
// nobody took may still be running when the program ends.
struct Prefetched {
    std::optional<QCoro::Task<Lists>> reading;
    const LocalDatabase *database = nullptr;
    QString userId;
    QDate today;
    std::uint64_t writes = 0;
};

Prefetched &prefetched()
{
    static auto *state = new Prefetched;
    return *state;
}

} // namespace

QCoro::Task<Lists> read(LocalDatabase &database, QString userId, QDate today)
{
    auto work = [userId, today](LocalStore &store) -> Lists {
        std::vector<Json> rows = store.cachedQuadrantTasks(userId, today);
        // No rows for today is still an answer if the user has other cached tasks: the lists are
        // then built empty, and nullopt is kept for a user without any.
        if (rows.empty() && !store.hasCachedTasks(userId))
            return std::nullopt;
        Json quadrants = TodayLogic::buildQuadrants(
                QList<Json>(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end())), today);
        return TodayLogic::quadrantLists(std::move(quadrants));
    };
    co_return co_await database.read(std::move(work));
}

void prefetch(LocalDatabase &database, QString userId, QDate today)
{
    Prefetched &state = prefetched();
    state.reading.emplace(read(database, userId, today));
    // Counted after the read was queued (a first read queues the opening of
    // the file before it).
    state.writes = database.writesQueued();
    state.database = &database;
    state.userId = std::move(userId);
    state.today = today;
}

void drop()
{
    prefetched().reading.reset();
}

bool prefetchReady()
{
    const Prefetched &state = prefetched();
    return state.reading && state.reading->isReady();
}

QCoro::Task<Lists> take(LocalDatabase &database, QString userId, QDate today)
{
    Prefetched &state = prefetched();
    if (state.reading) {
        QCoro::Task<Lists> reading = std::move(*state.reading);
        // The slot is emptied and its fields are copied before the wait, since a prefetch() or
        // drop() during the suspension may change them.
        state.reading.reset();
        const bool same = state.database == &database && state.userId == userId && state.today == today;
        const std::uint64_t writes = state.writes;
        Lists lists;
        // Held until the checks below, so the failure of an outdated read leads to a new read
        // instead of reaching the caller.
        std::exception_ptr failure;
        try {
            lists = co_await std::move(reading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (same && database.writesQueued() == writes) {
            if (failure)
                std::rethrow_exception(failure);
            co_return lists;
        }
    }
    co_return co_await read(database, std::move(userId), today);
}

} // namespace OfflineQuadrants
