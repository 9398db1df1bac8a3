#pragma once

#include "http/json.h"
#include "store/record_codec.h"
#include "store/record_tables.h"
#include "store/sql_connection.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace srv {

// Hands out `updated_at` stamps inside one user's write transaction: never
// below the current time, and always above the table's newest stamp for that
// user, so stamps are unique per user and table and later writes sort later.
class StampClock
{
public:
    StampClock(SqlConnection &db, QString userId) : _db(db), _userId(std::move(userId)) {}
    QString next(const TableSpec &table);

private:
    SqlConnection &_db;
    QString _userId;
    QHash<QString, qint64> _last;
};

// A write transaction over one user's records. On PostgreSQL it locks the
// user's row, so two requests of one user write one after the other (and
// their stamps cannot collide); SQLite has a single writer anyway.
class UserWrite
{
public:
    UserWrite(SqlConnection &db, const QString &userId);
    StampClock &clock() { return _clock; }
    void commit() { _transaction.commit(); }

private:
    SqlTransaction _transaction;
    StampClock _clock;
};

// The rows of one record table, always scoped to one user.
class RecordStore
{
public:
    RecordStore(SqlConnection &db, const TableSpec &table) : _db(db), _table(table) {}

    const TableSpec &table() const { return _table; }

    std::optional<Json> find(const QString &userId, const QString &id, bool activeOnly = true);
    // The owner of an id, of any user: push uses it to refuse foreign ids.
    std::optional<QString> ownerOf(const QString &id);

    void insert(const QString &userId, const QString &id, const FieldValues &values, bool active,
                const QString &stamp);
    void update(const QString &userId, const QString &id, const FieldValues &values, bool active,
                const QString &stamp);
    void setActive(const QString &userId, const QString &id, bool active, const QString &stamp);

    // A page of rows, newest first (with `since`, only rows stamped at or
    // before it), written straight into `out` as a JSON list; returns whether
    // more rows follow. The page ends early once it holds `byteBudget` bytes.
    static constexpr std::size_t kPullByteBudget = 8 * 1024 * 1024;
    bool writePull(JsonWriter &out, const QString &userId, const std::optional<QString> &since, int limit,
                   std::size_t byteBudget = kPullByteBudget);

    // The user's rows that match `where` (SQL over this table's columns with
    // `?` marks only, bound to `args`; empty for all rows), active rows only
    // unless `activeOnly` is false, in `orderBy` order (a column list written
    // by the caller, never taken from a request), at most `limit` rows
    // (negative: all) from `offset`.
    std::vector<Json> select(const QString &userId, const QString &where = {}, const QVariantList &args = {},
                             const QString &orderBy = QStringLiteral("created_at, id"), qint64 limit = -1,
                             qint64 offset = 0, bool activeOnly = true);

    // Checks the required fields of a record about to be stored (FieldError).
    void checkRequired(const FieldValues &values) const;

private:
    SqlConnection &_db;
    const TableSpec &_table;
};

} // namespace srv
