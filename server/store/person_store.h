#pragma once

#include "http/json.h"
#include "store/record_store.h"

#include <QSet>
#include <QString>

#include <vector>

namespace srv {

// Person queries beyond the generic record store: the paged list and the
// search with each person's number of relations, and the import duplicates.
class PersonStore
{
public:
    explicit PersonStore(SqlConnection &db);

    // Active persons, newest first, each with `relation_count`, written
    // straight into `out` as a JSON list; returns whether more follow.
    bool writePage(JsonWriter &out, const QString &userId, int page, int pageSize);
    // Active persons whose name, company, title, phone, e-mail or messaging
    // name contains `query` (letter case ignored), each with `relation_count`.
    std::vector<Json> search(const QString &userId, const QString &query, int limit);
    // Number of active relations that have the person at either end.
    qint64 relationCount(const QString &userId, const QString &personId);
    // The record with `relation_count`, or nothing when not an active person of the user.
    std::optional<Json> withRelationCount(const QString &userId, const QString &personId);

    // Name-and-phone keys of the user's active persons (import de-duplication).
    QSet<QString> activeKeys(const QString &userId);
    static QString duplicateKey(const QString &name, const QString &phone);

    // Soft-deletes the person and the relations that have it at either end.
    void remove(const QString &userId, const QString &personId, StampClock &clock);

private:
    std::vector<Json> withCounts(const SqlResult &result);
    SqlConnection &_db;
    const TableSpec &_table;
};

} // namespace srv
