/*
 * Wraps one QtSql connection, to SQLite or PostgreSQL, and turns its failures into SqlError with a
 * kind that callers can act on. exec() and forEach() both go through run(), which keeps prepared
 * statements by SQL text; execDirect() bypasses that cache. open() serves the constructor and
 * reopen(), so a fresh connection gets the same session settings. SqlTransaction drives begin(),
 * commit() and rollback() by scope. Statements hang on the connection, so they are dropped before
 * it is closed.
 */
#include "store/sql_connection.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>

namespace srv {

namespace {

// Qt keeps connections in a registry by name, and adding a name twice replaces the first
// connection. Only uniqueness is needed, so relaxed ordering is enough.
QAtomicInteger<quint64> connectionCounter;

// Takes the codes of both backends in one pass, with the message text as a second way to recognise
// SQLite's errors. UserStore relies on UniqueViolation to turn a clash into an answer for the
// client.
SqlError::Kind classify(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText();
    if (code == u"23505" || code == u"2067" || code == u"1555"
        || text.contains(u"UNIQUE constraint failed"))
        return SqlError::Kind::UniqueViolation;
    // Locked (SQLite), deadlock, serialization failure, lock or statement
    // time-out (PostgreSQL): worth trying again later.
    if (code == u"5" || code == u"6" || code == u"40P01" || code == u"40001" || code == u"55P03"
        || code == u"57014" || text.contains(u"database is locked"))
        return SqlError::Kind::Busy;
    if (error.type() == QSqlError::ConnectionError || code.startsWith(u"08") || code == u"57P01"
        || code == u"57P02" || code == u"57P03")
        return SqlError::Kind::Connection;
    return SqlError::Kind::Other;
}

} // namespace

QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }
QVariant nullInt() { return QVariant(QMetaType::fromType<qlonglong>()); }
QVariant nullReal() { return QVariant(QMetaType::fromType<double>()); }

SqlConnection::SqlConnection(const DatabaseConfig &config)
    : _config(config), _backend(config.backend),
      _name(QStringLiteral("tallymere-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    open();
}

void SqlConnection::open()
{
    const DatabaseConfig &config = _config;
    if (_backend == Backend::Sqlite) {
        _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _name);
        _db.setDatabaseName(config.sqlitePath);
        // In milliseconds: SQLite retries a locked database for up to ten seconds before the
        // statement fails as Busy.
        _db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        _db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), _name);
        _db.setHostName(config.host);
        _db.setPort(config.port);
        _db.setUserName(config.user);
        _db.setPassword(config.password);
        _db.setDatabaseName(config.databaseName);
        // Qt separates connect options with semicolons, so the configured ones can be appended
        // after the time-out.
        QString options = QStringLiteral("connect_timeout=10");
        if (!config.options.isEmpty())
            options += u';' + config.options;
        _db.setConnectOptions(options);
    }
    if (!_db.open()) {
        const QSqlError error = _db.lastError();
        // The handle must let go of the connection before removeDatabase(), or Qt reports it as
        // still in use. The error is copied first, and cleaning up here matters because a
        // constructor that throws never reaches the destructor.
        _db = QSqlDatabase();
        QSqlDatabase::removeDatabase(_name);
        throw SqlError(SqlError::Kind::Connection,
                       QStringLiteral("cannot open %1: %2").arg(config.describe(), error.text()));
    }
    if (_backend == Backend::Sqlite) {
        // WAL lets readers continue while another connection writes. With synchronous=NORMAL a
        // power cut may lose the latest commits but does not corrupt the file.
        execDirect(QStringLiteral("PRAGMA journal_mode=WAL"));
        execDirect(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // With foreign keys off SQLite cascades nothing, so code that deletes a parent row has to
        // delete the dependent rows itself.
        execDirect(QStringLiteral("PRAGMA foreign_keys=OFF"));
    } else {
        execDirect(QStringLiteral("SET TIME ZONE 'UTC'"));
        // A request never waits long on another's locks or on a runaway
        // statement (answered 503), and a transaction left open by a stuck
        // worker does not hold its locks for ever.
        execDirect(QStringLiteral("SET lock_timeout = '5s'"));
        execDirect(QStringLiteral("SET statement_timeout = '30s'"));
        execDirect(QStringLiteral("SET idle_in_transaction_session_timeout = '60s'"));
    }
}

// isOpen() only knows the local state, so a real round trip is needed to notice a server that went
// away.
bool SqlConnection::alive()
{
    if (!_db.isOpen())
        return false;
    QSqlQuery query(_db);
    return query.exec(QStringLiteral("SELECT 1")) && query.next();
}

// Drops both statement caches before the connection they belong to; statements are prepared again
// on next use. An open transaction is lost with the old connection, hence the cleared flag. After
// false the object has no connection, alive() returns false, and reopen() may be called again.
bool SqlConnection::reopen()
{
    finalizeNative();
    _prepared.clear();
    _inTransaction = false;
    if (_db.isOpen())
        _db.close();
    _db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_name);
    try {
        open();
        return true;
    } catch (const SqlError &error) {
        qWarning().noquote() << "database reconnect failed:" << error.what();
        return false;
    }
}

SqlConnection::~SqlConnection()
{
    finalizeNative();
    _prepared.clear();
    if (_db.isOpen())
        _db.close();
    _db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_name);
}

void SqlConnection::fail(const QSqlError &error, const QString &what) const
{
    throw SqlError(classify(error), what + QStringLiteral(": ") + error.text(), error.nativeErrorCode());
}

// Looks the statement up by its exact SQL text, so values belong in `args`; pasting them in would
// add a cache entry for each value. A statement that fails to prepare is not cached.
QSqlQuery &SqlConnection::run(const QString &sql, const QVariantList &args)
{
    auto it = _prepared.find(sql);
    if (it == _prepared.end()) {
        QSqlQuery query(_db);
        // Set before prepare(), so the driver need not keep rows already read; callers can only
        // step forward.
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            fail(query.lastError(), QStringLiteral("prepare failed"));
        it = _prepared.insert(sql, query);
    }
    QSqlQuery &query = it.value();
    for (int i = 0; i < args.size(); ++i)
        query.bindValue(i, args.at(i));
    if (!query.exec()) {
        // The error is copied before finish() releases the statement for its next use.
        const QSqlError error = query.lastError();
        query.finish();
        fail(error, QStringLiteral("statement failed"));
    }
    return query;
}

void SqlConnection::forEach(const QString &sql, const QVariantList &args,
                            const std::function<void(const QSqlQuery &)> &row)
{
    QSqlQuery &query = run(sql, args);
    try {
        while (query.next())
            row(query);
    } catch (...) {
        // An exception from the callback passes through, but the cached statement is released
        // first so it does not keep its cursor open.
        query.finish();
        throw;
    }
    query.finish();
}

SqlResult SqlConnection::exec(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    SqlResult result;
    if (query.isSelect()) {
        const QSqlRecord record = query.record();
        const int count = record.count();
        result.columns.reserve(count);
        for (int i = 0; i < count; ++i)
            result.columns << record.fieldName(i);
        while (query.next()) {
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i)
                row << query.value(i);
            result.rows.push_back(std::move(row));
        }
    } else {
        // Filled only for statements that return no rows; SmsCodeStore::consume() decides by this
        // count whether its DELETE won.
        result.affected = query.numRowsAffected();
    }
    query.finish();
    return result;
}

void SqlConnection::execDirect(const QString &sql)
{
    QSqlQuery query(_db);
    if (!query.exec(sql))
        fail(query.lastError(), QStringLiteral("statement failed"));
}

void SqlConnection::begin(bool write)
{
    if (_backend == Backend::Sqlite)
        execDirect(write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    else
        execDirect(QStringLiteral("BEGIN"));
    // Set only after BEGIN succeeded, since execDirect() throws on failure.
    _inTransaction = true;
}

void SqlConnection::commit()
{
    execDirect(QStringLiteral("COMMIT"));
    _inTransaction = false;
}

// Called from the SqlTransaction destructor, possibly while another exception is in flight, so the
// result of ROLLBACK is ignored instead of thrown.
void SqlConnection::rollback()
{
    _inTransaction = false;
    QSqlQuery query(_db);
    query.exec(QStringLiteral("ROLLBACK"));
}

SqlTransaction::SqlTransaction(SqlConnection &db, Mode mode) : _db(db)
{
    _db.begin(mode == Mode::Write);
}

SqlTransaction::~SqlTransaction()
{
    if (!_done)
        _db.rollback();
}

void SqlTransaction::commit()
{
    // If COMMIT throws, _done stays false and the destructor still sends a rollback.
    _db.commit();
    _done = true;
}

} // namespace srv
