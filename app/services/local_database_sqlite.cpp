/*
 * Wraps SQLite's C handles in owning objects and turns its error codes into DatabaseError. A
 * connection opens the file, statements are prepared against it, bound, stepped and read, and a
 * transaction brackets a group of writes. Statements and transactions hold a reference to their
 * connection, so it must outlive them. After a failed call the message is read from the connection
 * at once, since the next SQLite call may replace it.
 */
#include "services/local_database_sqlite.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(SqliteConnection &connection, const std::string &sql)
    : _connection(connection)
{
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(), int(sql.size()), &_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so cleanup happens here;
        // finalizing a null statement does nothing.
        sqlite3_finalize(_stmt);
        _stmt = nullptr;
        connection.fail(rc);
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(_stmt);
}

void SqliteStatement::bind(int index, const Json &value)
{
    int rc = SQLITE_OK;
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        rc = sqlite3_bind_null(_stmt, index);
        break;
    case Json::value_t::boolean:
        rc = sqlite3_bind_int(_stmt, index, value.get<bool>() ? 1 : 0);
        break;
    case Json::value_t::number_integer:
        rc = sqlite3_bind_int64(_stmt, index, value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned: {
        const std::uint64_t u = value.get<std::uint64_t>();
        // SQLite integers are signed 64-bit: 9223372036854775807 still fits, while
        // 9223372036854775808 is stored as a REAL, and larger values may lose digits.
        rc = u <= std::uint64_t(INT64_MAX) ? sqlite3_bind_int64(_stmt, index, sqlite3_int64(u))
                                           : sqlite3_bind_double(_stmt, index, double(u));
        break;
    }
    case Json::value_t::number_float:
        rc = sqlite3_bind_double(_stmt, index, value.get<double>());
        break;
    case Json::value_t::string: {
        const std::string &s = value.get_ref<const std::string &>();
        rc = sqlite3_bind_text(_stmt, index, s.data(), int(s.size()), SQLITE_STATIC);
        break;
    }
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary: {
        const std::string text = dumpJson(value);
        // The text dies at the end of this case, so SQLite must take its own copy, unlike the
        // string case, which points into value.
        rc = sqlite3_bind_text(_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        _connection.fail(rc);
}

void SqliteStatement::bindText(int index, const std::string &text)
{
    const int rc = sqlite3_bind_text(_stmt, index, text.data(), int(text.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        _connection.fail(rc);
}

void SqliteStatement::bindInt(int index, long long value)
{
    const int rc = sqlite3_bind_int64(_stmt, index, value);
    if (rc != SQLITE_OK)
        _connection.fail(rc);
}

void SqliteStatement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(_stmt, index);
    if (rc != SQLITE_OK)
        _connection.fail(rc);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Keep the detailed message before reset() replaces it.
    const std::string message = sqlite3_errmsg(_connection.handle());
    // With extended codes a broken UNIQUE constraint gives 2067, not 19; the low byte (2067 & 255
    // = 19) is the primary code, so code that compares codes has to mask first.
    const int extended = sqlite3_extended_errcode(_connection.handle());
    sqlite3_reset(_stmt);
    throw DatabaseError(message, extended ? extended : rc);
}

void SqliteStatement::reset()
{
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

void SqliteStatement::rewind()
{
    // The old bindings stay, including pointers to texts that may be gone by now, so stepping
    // again before rebinding could read freed memory.
    sqlite3_reset(_stmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(_stmt);
}

std::string SqliteStatement::columnName(int index) const
{
    const char *name = sqlite3_column_name(_stmt, index);
    return name ? std::string(name) : std::string();
}

Json SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(_stmt, index)) {
    case SQLITE_INTEGER:
        return Json(std::int64_t(sqlite3_column_int64(_stmt, index)));
    case SQLITE_FLOAT:
        return Json(sqlite3_column_double(_stmt, index));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, index));
        return Json(std::string(text, std::size_t(sqlite3_column_bytes(_stmt, index))));
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(_stmt, index));
        // A zero-length blob is reported as a null pointer, which std::string must not be given.
        return Json(std::string(blob ? blob : "", std::size_t(sqlite3_column_bytes(_stmt, index))));
    }
    default:
        return Json();
    }
}

QString SqliteStatement::columnText(int index) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, index));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(_stmt, index)) : QString();
}

long long SqliteStatement::columnInt(int index) const
{
    return sqlite3_column_int64(_stmt, index);
}

SqliteConnection::SqliteConnection(const QString &path)
    : _path(path)
{
    // The connection is used by one thread at a time (the database thread),
    // so SQLite's own per-connection mutex is not needed.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const QByteArray encoded = path.toUtf8();
    const int rc = sqlite3_open_v2(encoded.constData(), &_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
        // A failed open usually still hands back a handle, which must be closed; without one, only
        // the generic text for the code is available.
        sqlite3_close(_db);
        _db = nullptr;
        throw DatabaseError("cannot open " + encoded.toStdString() + ": " + message, rc);
    }
    sqlite3_extended_result_codes(_db, 1);
    // Waits up to 5 seconds for a lock held by another connection before a call fails as busy.
    sqlite3_busy_timeout(_db, 5000);
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(_db);
}

void SqliteConnection::exec(const std::string &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(_db);
        sqlite3_free(error);
        throw DatabaseError(message, rc);
    }
}

int SqliteConnection::userVersion()
{
    SqliteStatement statement(*this, "PRAGMA user_version");
    return statement.step() ? int(statement.columnInt(0)) : 0;
}

void SqliteConnection::setUserVersion(int version)
{
    exec("PRAGMA user_version = " + std::to_string(version));
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(_db);
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(_db) == 0;
}

void SqliteConnection::fail(int code, const std::string &context) const
{
    std::string message = sqlite3_errmsg(_db);
    if (!context.empty())
        message = context + ": " + message;
    throw DatabaseError(message, code);
}

SqliteTransaction::SqliteTransaction(SqliteConnection &connection)
    : _connection(connection)
{
    // Takes the write lock now rather than at the first write, so a read followed by a write
    // cannot fail halfway on a lock upgrade. Transactions do not nest: a second BEGIN on the same
    // connection throws.
    _connection.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    // SQLite may have rolled back by itself after a serious error, hence the second check. The raw
    // call ignores failure, because a destructor must not throw.
    if (_open && _connection.inTransaction())
        sqlite3_exec(_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    _connection.exec("COMMIT");
    // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
    _open = false;
}

std::string quoteIdentifier(const std::string &name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        // For example a"b comes out as "a""b", which SQLite reads back as one name.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}
