#pragma once

#include "models/json.h"

#include <QString>

#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A failure reported by SQLite (constraint, unknown column, locked or
// unreadable file...) or a refusal of the local database layer itself.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string &message, int code) : std::runtime_error(message), _code(code) {}
    // The SQLite result code (SQLITE_CONSTRAINT, SQLITE_ERROR...).
    int code() const { return _code; }

private:
    int _code;
};

class SqliteConnection;

// One prepared statement; finalised on destruction.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection &connection, const std::string &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Binds a JSON value to the 1-based parameter `index`: null, booleans as
    // 1/0, integers, reals and texts as themselves, lists and maps as their
    // JSON text. A text is bound without copying: it must stay alive until
    // the statement has been stepped.
    void bind(int index, const Json &value);
    void bindText(int index, const std::string &text);
    void bindInt(int index, long long value);
    void bindNull(int index);
    // Runs one step: true when a row is available, false when done.
    bool step();
    // Resets for new bindings (clears the previous ones).
    void reset();
    // Resets for a new run in which every parameter is bound again.
    void rewind();

    int columnCount() const;
    std::string columnName(int index) const;
    // The column of the current row as JSON: INTEGER, REAL, TEXT, NULL (a
    // BLOB becomes the text of its bytes).
    Json column(int index) const;
    QString columnText(int index) const;
    long long columnInt(int index) const;

    sqlite3_stmt *handle() const { return _stmt; }

private:
    SqliteConnection &_connection;
    sqlite3_stmt *_stmt = nullptr;
};

// An open SQLite connection; closed on destruction.
class SqliteConnection {
public:
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Runs one or more statements without results.
    void exec(const std::string &sql);
    int userVersion();
    void setUserVersion(int version);
    // Rows changed by the last INSERT/UPDATE/DELETE.
    int changes() const;
    bool inTransaction() const;

    // Throws DatabaseError for `code` with the connection's message.
    [[noreturn]] void fail(int code, const std::string &context = {}) const;

    sqlite3 *handle() const { return _db; }
    const QString &path() const { return _path; }

private:
    QString _path;
    sqlite3 *_db = nullptr;
};

// BEGIN on construction; ROLLBACK on destruction unless commit() ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection &connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    void commit();

private:
    SqliteConnection &_connection;
    bool _open = true;
};

// "name" -> "\"name\"" (embedded quotes doubled), for identifiers in SQL.
std::string quoteIdentifier(const std::string &name);
