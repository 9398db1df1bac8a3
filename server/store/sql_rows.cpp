// SqlConnection::forEachRow: reading large results without QVariant.

#include "store/sql_connection.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace srv {

namespace {

// Reads the current row straight from the statement, which it does not own. One object serves the
// whole loop: each sqlite3_step() changes what it shows.
class SqliteRow final : public RowView
{
public:
    explicit SqliteRow(sqlite3_stmt *statement) : _statement(statement) {}
    bool isNull(int column) const override
    {
        return sqlite3_column_type(_statement, column) == SQLITE_NULL;
    }
    QByteArrayView text(int column) const override
    {
        // The text is fetched before its length because the fetch may convert the value, and the
        // byte count must describe the converted form. NULL gives an empty view, so isNull() is
        // needed to tell it from an empty text.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(_statement, column));
        return QByteArrayView(data, sqlite3_column_bytes(_statement, column));
    }
    qint64 integer(int column) const override { return sqlite3_column_int64(_statement, column); }
    double real(int column) const override { return sqlite3_column_double(_statement, column); }

private:
    sqlite3_stmt *_statement;
};

class QueryRow final : public RowView
{
public:
    explicit QueryRow(const QSqlQuery &query) : _query(query) {}
    bool isNull(int column) const override { return _query.isNull(column); }
    QByteArrayView text(int column) const override
    {
        // The view does not own its bytes, so the buffer keeps them alive. The next text() call
        // overwrites it, even for another column.
        _buffer = _query.value(column).toString().toUtf8();
        return _buffer;
    }
    qint64 integer(int column) const override { return _query.value(column).toLongLong(); }
    double real(int column) const override { return _query.value(column).toDouble(); }

private:
    const QSqlQuery &_query;
    mutable QByteArray _buffer;
};

// Checks the type name before the cast, because the driver hands its handle out as an untyped
// QVariant. A null return makes forEachRow() read through QtSql; the handle itself stays owned by
// the driver.
sqlite3 *nativeHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

[[noreturn]] void failNative(sqlite3 *db, int code, const char *what)
{
    const QString message = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(db)));
    // Extended result codes keep the primary code in the low byte: 261 & 0xff is 5, SQLITE_BUSY.
    const int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw SqlError(SqlError::Kind::Busy, message);
    throw SqlError(SqlError::Kind::Other, message);
}

} // namespace

// Keeps its own cache of native statements beside the one in run(). A call binds the arguments,
// steps through the rows and resets the statement for the next call with the same SQL.
void SqlConnection::forEachRow(const QString &sql, const QVariantList &args,
                               const std::function<void(const RowView &)> &row)
{
    sqlite3 *handle = _backend == Backend::Sqlite ? nativeHandle(_db) : nullptr;
    if (!handle) {
        forEach(sql, args, [&](const QSqlQuery &query) { row(QueryRow(query)); });
        return;
    }
    auto it = _native.find(sql);
    if (it == _native.end()) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr);
        if (rc != SQLITE_OK)
            failNative(handle, rc, "prepare failed");
        it = _native.insert(sql, statement);
    }
    auto *statement = static_cast<sqlite3_stmt *>(it.value());
    // Runs on every way out, including a failed bind or an exception from `row`. Without the reset
    // the statement would stay active, holding its read lock and refusing new bindings. An error
    // message is already copied by then, as failNative() builds it before throwing.
    struct Reset
    {
        sqlite3_stmt *s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{statement};

    for (int i = 0; i < args.size(); ++i) {
        const QVariant &value = args.at(i);
        int rc = SQLITE_OK;
        if (value.isNull()) {
            // SQLite numbers parameters from 1, while its result columns and `args` start at 0.
            rc = sqlite3_bind_null(statement, i + 1);
        } else {
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
                break;
            default: {
                const QByteArray text = value.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because
                // `text` is gone before the statement is stepped.
                rc = sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            failNative(handle, rc, "bind failed");
    }
    const SqliteRow view(statement);
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            row(view);
            continue;
        }
        if (rc == SQLITE_DONE)
            break;
        failNative(handle, rc, "statement failed");
    }
}

// Must run while the SQLite handle is still open, so reopen() and the destructor call it before
// closing. Clearing the hash keeps finalized pointers from being found again.
void SqlConnection::finalizeNative()
{
    for (void *statement : std::as_const(_native))
        sqlite3_finalize(static_cast<sqlite3_stmt *>(statement));
    _native.clear();
}

} // namespace srv
