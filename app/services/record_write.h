#pragma once

#include "models/json.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

class FeatureService;

// Changing and deleting one record of a feature table: on the service when
// signed in, and in the local table either way, so the change survives a
// lost connection and reaches the service with the next synchronisation.
// Requests go through the service's send() (its token, its 401 handling)
// and local writes to its database.
namespace RecordWrite {

// Sends `changes` (PUT `url`). Answers the service's reply, which is
// stored in the local row unflagged (a row that still holds an earlier
// offline change keeps it and its flag: LocalDatabase::storeServiceReply); a
// reply that is not an object is handed back as it is, without a local
// write. Without a token, or when the request fails, the
// changes are written locally only and the answer is {id, changes...}
// (plus "locally_updated": 1 after a failed request).
QCoro::Task<Json> update(const FeatureService &service, QString table, QString id, Json changes, QUrl url,
                         QString what);

// Deletes (DELETE `url`) and hides the local row without a sync flag; without
// a token, or when the request fails, the local row is marked for deletion
// and the answer is {id, "status": "deleted_locally"}.
QCoro::Task<Json> remove(const FeatureService &service, QString table, QString id, QUrl url, QString what);

} // namespace RecordWrite
