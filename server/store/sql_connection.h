#pragma once

#include "store/database_config.h"
#include "store/row_view.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <vector>

namespace srv {

// Rows read by one statement, copied out so the statement can be reused at once.
struct SqlResult
{
    QStringList columns;
    std::vector<QVariantList> rows;
    qint64 affected = 0;

    bool empty() const { return rows.empty(); }
    std::size_t size() const { return rows.size(); }
    int column(const QString &name) const { return columns.indexOf(name); }
    const QVariant &value(std::size_t row, int column) const { return rows.at(row).at(column); }
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar() const { return rows.empty() ? QVariant() : rows.front().value(0); }
};

class SqlError : public std::runtime_error
{
public:
    enum class Kind { Other, UniqueViolation, Busy, Connection };
    SqlError(Kind kind, const QString &message, QString code = {})
        : std::runtime_error(message.toStdString()), _kind(kind), _code(std::move(code))
    {
    }
    Kind kind() const { return _kind; }
    // The database's own error code (SQLSTATE on PostgreSQL, the result
    // code on SQLite), or empty. Logs carry this, never the message, which
    // may quote the values of the statement.
    const QString &code() const { return _code; }

private:
    Kind _kind;
    QString _code;
};

// One database connection, used by one thread only. Every statement is
// prepared once and reused, with positional "?" arguments; no value is ever
// pasted into SQL text.
class SqlConnection
{
public:
    explicit SqlConnection(const DatabaseConfig &config);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    Backend backend() const { return _backend; }
    bool isPostgres() const { return _backend == Backend::Postgres; }

    SqlResult exec(const QString &sql, const QVariantList &args = {});
    // Runs a query and hands each row to `row` as it is read, without
    // copying the rows out (for large answers). `row` must not run the
    // same statement again.
    void forEach(const QString &sql, const QVariantList &args,
                 const std::function<void(const QSqlQuery &)> &row);
    // The same for the largest answers: on SQLite the statement runs on the
    // connection's own handle, so values come as UTF-8 and numbers without
    // QVariant; on PostgreSQL it reads through QtSql.
    void forEachRow(const QString &sql, const QVariantList &args,
                    const std::function<void(const RowView &)> &row);
    // A statement without arguments that is not worth preparing (DDL, BEGIN).
    void execDirect(const QString &sql);

    // After a failure: whether the connection still answers. When it does
    // not (the database restarted), reopen() makes a fresh one.
    bool alive();
    bool reopen();

    void begin(bool write);
    void commit();
    void rollback();
    bool inTransaction() const { return _inTransaction; }

private:
    QSqlQuery &run(const QString &sql, const QVariantList &args);
    void finalizeNative();
    [[noreturn]] void fail(const QSqlError &error, const QString &what) const;

    void open();

    DatabaseConfig _config;
    Backend _backend;
    QString _name;
    QSqlDatabase _db;
    QHash<QString, QSqlQuery> _prepared;
    QHash<QString, void *> _native;   // sqlite3_stmt * by SQL text
    bool _inTransaction = false;
};

// begin() on construction, rollback() on destruction unless commit() ran.
// A write transaction on SQLite takes the write lock at once (BEGIN
// IMMEDIATE), so a read-then-write sequence inside it cannot deadlock.
class SqlTransaction
{
public:
    enum class Mode { Read, Write };
    SqlTransaction(SqlConnection &db, Mode mode);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;
    void commit();

private:
    SqlConnection &_db;
    bool _done = false;
};

// Typed nulls, so every backend knows the parameter's type.
QVariant nullText();
QVariant nullInt();
QVariant nullReal();

} // namespace srv
