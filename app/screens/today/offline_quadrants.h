#pragma once

#include "screens/today/today_logic.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

class LocalDatabase;

// The today tab's cards made from the local copy, for when the service
// cannot be asked: the service's layout of the user's tasks on `today`
// (TodayLogic::buildQuadrants) as the cards' lists, read on a reading
// connection; none when the user has no task in the local copy.
namespace OfflineQuadrants {

using Lists = std::optional<TodayLogic::QuadrantLists>;

QCoro::Task<Lists> read(LocalDatabase &database, QString userId, QDate today);

// Start-up begins that read for the stored user while the sign-in is being
// restored, when a reading thread is idle. The next take() for the same
// database, user and day gives its answer if nothing has been written to the
// database since the read began; otherwise, and for anything else, take()
// reads again. UI thread only.
void prefetch(LocalDatabase &database, QString userId, QDate today);
QCoro::Task<Lists> take(LocalDatabase &database, QString userId, QDate today);
// Lets a prefetched read go (the service answered): its lists are freed
// once it is done.
void drop();
// Whether a prefetched read is held and has finished (tests wait for it).
bool prefetchReady();

} // namespace OfflineQuadrants
