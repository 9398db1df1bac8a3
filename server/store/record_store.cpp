/*
 * Reads and writes the rows of a record table for one user, with SQL built from the table's
 * TableSpec. Table and column names go into the statement text, while ids, stamps and field values
 * are bound to marks. UserWrite opens the write transaction and owns the StampClock, whose next()
 * supplies the stamp that insert(), update() and setActive() take as an argument; commit() then
 * ends the work. Reads return Json objects through RecordCodec, or stream into a JsonWriter in
 * writePull().
 */
#include "store/record_store.h"

#include "util/timestamp.h"

#include <limits>

namespace srv {

// The newest stamp is read from the database once per table and then continued from _last. That
// holds as long as the user's other writes to the table in this transaction take their stamps from
// the same clock. The query has no is_active test, so soft-deleted rows count as well.
QString StampClock::next(const TableSpec &table)
{
    auto it = _last.find(table.name);
    if (it == _last.end()) {
        const SqlResult result = _db.exec(
            QStringLiteral("SELECT MAX(updated_at) FROM %1 WHERE user_id = ?").arg(table.name), {_userId});
        const QVariant newest = result.scalar();
        // With no rows yet, or a stamp that does not parse, last stays 0 and the current time
        // decides.
        qint64 last = 0;
        if (!newest.isNull()) {
            if (const auto parsed = Timestamp::parse(newest.toString()))
                last = *parsed;
        }
        it = _last.insert(table.name, last);
    }
    // With 1000 as the last stamp and a clock reading of 990 the result is 1001, and the next call
    // gives at least 1002. Once the time has moved on to 5000, the result is 5000.
    const qint64 stamp = std::max(Timestamp::nowMicros(), it.value() + 1);
    it.value() = stamp;
    return Timestamp::format(stamp);
}

UserWrite::UserWrite(SqlConnection &db, const QString &userId)
    : _transaction(db, SqlTransaction::Mode::Write), _clock(db, userId)
{
    // The lock must be held before the first next(), whose MAX query could otherwise miss stamps
    // that a parallel request has yet to commit. Building _clock earlier does no harm, since it
    // runs no query until then.
    if (db.isPostgres())
        db.exec(QStringLiteral("SELECT id FROM users WHERE id = ? FOR UPDATE"), {userId});
}

std::optional<Json> RecordStore::find(const QString &userId, const QString &id, bool activeOnly)
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE user_id = ? AND id = ?%3")
                            .arg(_table.selectList(), _table.name,
                                 activeOnly ? QStringLiteral(" AND is_active = 1") : QString());
    const SqlResult result = _db.exec(sql, {userId, id});
    if (result.empty())
        return std::nullopt;
    return RecordCodec::rowToJson(_table, result, 0);
}

std::optional<QString> RecordStore::ownerOf(const QString &id)
{
    // Soft-deleted rows are found too, so an id stays taken after its record was removed.
    const SqlResult result =
        _db.exec(QStringLiteral("SELECT user_id FROM %1 WHERE id = ?").arg(_table.name), {id});
    if (result.empty())
        return std::nullopt;
    return result.scalar().toString();
}

// Columns, marks and arguments are built in the same order, so `values` must hold exactly one
// entry per table field, as fieldValues() returns them.
void RecordStore::insert(const QString &userId, const QString &id, const FieldValues &values,
                         bool active, const QString &stamp)
{
    QStringList columns{QStringLiteral("id"), QStringLiteral("user_id")};
    for (const ColumnSpec &column : _table.fields)
        columns << column.name;
    columns << QStringLiteral("is_active") << QStringLiteral("created_at") << QStringLiteral("updated_at");
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QVariantList args{id, userId};
    for (const QVariant &value : values)
        args << value;
    // The stamp is bound twice because a new row starts with created_at equal to updated_at.
    args << QVariant::fromValue<qlonglong>(active ? 1 : 0) << stamp << stamp;
    _db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(_table.name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             args);
}

// Overwrites all fields of the table, so a null in `values` clears its column; created_at is left
// alone. An id that matches no row of the user changes nothing.
void RecordStore::update(const QString &userId, const QString &id, const FieldValues &values, bool active,
                         const QString &stamp)
{
    QStringList sets;
    for (const ColumnSpec &column : _table.fields)
        sets << column.name + QStringLiteral(" = ?");
    sets << QStringLiteral("is_active = ?") << QStringLiteral("updated_at = ?");
    QVariantList args;
    for (const QVariant &value : values)
        args << value;
    // The order follows the marks: field values, is_active and updated_at from SET, then user_id
    // and id from WHERE.
    args << QVariant::fromValue<qlonglong>(active ? 1 : 0) << stamp << userId << id;
    _db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE user_id = ? AND id = ?")
                 .arg(_table.name, sets.join(QStringLiteral(", "))),
             args);
}

// Soft delete and revival leave the fields as they are but renew updated_at. The row thereby moves
// to the front of writePull(), which returns inactive rows as well, so a deletion can be seen
// there.
void RecordStore::setActive(const QString &userId, const QString &id, bool active, const QString &stamp)
{
    _db.exec(QStringLiteral("UPDATE %1 SET is_active = ?, updated_at = ? WHERE user_id = ? AND id = ?")
                 .arg(_table.name),
             {QVariant::fromValue<qlonglong>(active ? 1 : 0), stamp, userId, id});
}

bool RecordStore::writePull(JsonWriter &out, const QString &userId, const std::optional<QString> &since,
                            int limit, std::size_t byteBudget)
{
    const QString base = QStringLiteral("SELECT %1 FROM %2 WHERE user_id = ?").arg(_table.selectList(), _table.name);
    // One row more than the page is fetched to learn whether others follow. For a limit of 100 the
    // 101st row finds count at 100, sets `more` and is not written.
    const QVariant fetch = QVariant::fromValue<qlonglong>(limit + 1);
    int count = 0;
    bool more = false;
    const std::size_t start = out.size();
    // With `since` the first row repeats the last of the previous page, so
    // a page holds at least one row more than that.
    const int minimum = since ? 2 : 1;
    auto write = [&](const RowView &row) {
        // The callback returns nothing and so cannot end the read; rows after the cut are passed
        // over here.
        if (more)
            return;
        // A page also ends at a byte budget (after at least one row), so a
        // few huge rows cannot make one answer of a gigabyte; the next page
        // starts at the last row's stamp as always.
        if (count++ == limit || (count > minimum && out.size() - start > byteBudget)) {
            more = true;
            return;
        }
        RecordCodec::writeRecord(out, _table, row);
        out.endObject();
    };
    out.beginArray();
    // Sorting by updated_at alone gives a definite order because StampClock makes the stamps
    // unique per user and table.
    if (since)
        _db.forEachRow(base + QStringLiteral(" AND updated_at <= ? ORDER BY updated_at DESC LIMIT ?"),
                    {userId, *since, fetch}, write);
    else
        _db.forEachRow(base + QStringLiteral(" ORDER BY updated_at DESC LIMIT ?"), {userId, fetch}, write);
    out.endArray();
    return more;
}

std::vector<Json> RecordStore::select(const QString &userId, const QString &where, const QVariantList &args,
                                      const QString &orderBy, qint64 limit, qint64 offset, bool activeOnly)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE user_id = ?").arg(_table.selectList(), _table.name);
    if (activeOnly)
        sql += QStringLiteral(" AND is_active = 1");
    // The parentheses keep the user scope intact: without them a condition such as "a OR b" would
    // bind as (user_id = ? AND a) OR b and match rows of other users.
    if (!where.isEmpty())
        sql += QStringLiteral(" AND (%1)").arg(where);
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    QVariantList bound{userId};
    bound += args;
    // SQLite accepts OFFSET only after a LIMIT, so an offset without a limit gets the largest
    // 32-bit number as its limit. A limit of 0 is passed on and yields no rows.
    if (limit >= 0 || offset > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        bound << QVariant::fromValue<qlonglong>(limit >= 0 ? limit : std::numeric_limits<qint32>::max())
              << QVariant::fromValue<qlonglong>(offset);
    }
    const SqlResult result = _db.exec(sql, bound);
    std::vector<Json> rows;
    rows.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        rows.push_back(RecordCodec::rowToJson(_table, result, i));
    return rows;
}

// Expects `values` in field order. Null and blank text count as missing, while a number 0 or a
// false flag passes. The first missing field ends the check.
void RecordStore::checkRequired(const FieldValues &values) const
{
    for (std::size_t i = 0; i < _table.fields.size(); ++i) {
        const ColumnSpec &column = _table.fields[i];
        if (!column.required())
            continue;
        const QVariant &value = values[i];
        if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()))
            throw FieldError(QStringLiteral("缺少必填字段 %1").arg(column.name));
    }
}

} // namespace srv
