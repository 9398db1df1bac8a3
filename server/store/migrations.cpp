#include "store/migrations.h"

#include "store/record_tables.h"
#include "util/timestamp.h"

namespace srv::Migrations {

QString columnType(const SqlConnection &db, int kind)
{
    switch (ColumnKind(kind)) {
    case ColumnKind::Integer:
    case ColumnKind::Bool:
        return db.isPostgres() ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    case ColumnKind::Real:
        return db.isPostgres() ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    case ColumnKind::Text:
    case ColumnKind::Json:
        return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

void createRecordTable(SqlConnection &db, const TableSpec &table, int version)
{
    QStringList columns;
    columns << QStringLiteral("id TEXT PRIMARY KEY") << QStringLiteral("user_id TEXT NOT NULL");
    for (const ColumnSpec &column : table.fields) {
        if (column.since <= version)
            columns << column.name + u' ' + columnType(db, int(column.kind));
    }
    columns << QStringLiteral("is_active %1 NOT NULL DEFAULT 1").arg(columnType(db, int(ColumnKind::Integer)))
            << QStringLiteral("created_at TEXT NOT NULL") << QStringLiteral("updated_at TEXT NOT NULL");
    db.execDirect(QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, columns.join(QStringLiteral(", "))));
    // Unique per user and table: the sync cursor relies on it.
    db.execDirect(QStringLiteral("CREATE UNIQUE INDEX ux_%1_user_updated ON %1 (user_id, updated_at)")
                      .arg(table.name));
}

void addRecordColumns(SqlConnection &db, const TableSpec &table, int version)
{
    for (const ColumnSpec &column : table.fields) {
        if (column.since == version) {
            db.execDirect(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                              .arg(table.name, column.name, columnType(db, int(column.kind))));
        }
    }
}

namespace {

void version1(SqlConnection &db)
{
    const QString integer = columnType(db, int(ColumnKind::Integer));
    db.execDirect(QStringLiteral(
        "CREATE TABLE users ("
        " id TEXT PRIMARY KEY,"
        " username TEXT NOT NULL,"
        " username_key TEXT NOT NULL UNIQUE,"
        " password_hash TEXT,"
        " phone TEXT UNIQUE,"
        " nickname TEXT,"
        " bio TEXT,"
        " avatar TEXT,"
        " created_at TEXT NOT NULL,"
        " updated_at TEXT NOT NULL)"));
    db.execDirect(QStringLiteral(
        "CREATE TABLE devices ("
        " id TEXT PRIMARY KEY,"
        " user_id TEXT NOT NULL,"
        " device_id TEXT NOT NULL,"
        " device_type TEXT,"
        " device_name TEXT,"
        " is_active %1 NOT NULL DEFAULT 1,"
        " last_login_at TEXT,"
        " created_at TEXT NOT NULL,"
        " updated_at TEXT NOT NULL,"
        " UNIQUE (user_id, device_id))").arg(integer));
    db.execDirect(QStringLiteral(
        "CREATE TABLE auth_tokens ("
        " token_hash TEXT PRIMARY KEY,"
        " user_id TEXT NOT NULL,"
        " device_id TEXT,"
        " created_at TEXT NOT NULL,"
        " expires_at TEXT NOT NULL)"));
    db.execDirect(QStringLiteral("CREATE INDEX ix_auth_tokens_user ON auth_tokens (user_id)"));
    db.execDirect(QStringLiteral(
        "CREATE TABLE sms_codes ("
        " phone TEXT PRIMARY KEY,"
        " code_hash TEXT NOT NULL,"
        " purpose TEXT NOT NULL,"
        " sent_at TEXT NOT NULL,"
        " expires_at TEXT NOT NULL,"
        " attempts %1 NOT NULL DEFAULT 0)").arg(integer));
    db.execDirect(QStringLiteral(
        "CREATE TABLE feedback ("
        " id TEXT PRIMARY KEY,"
        " user_id TEXT,"
        " category TEXT NOT NULL,"
        " subject TEXT,"
        " contact TEXT,"
        " content TEXT NOT NULL,"
        " created_at TEXT NOT NULL)"));

    for (const TableSpec &table : RecordTables::all())
        createRecordTable(db, table, 1);
    db.execDirect(QStringLiteral(
        "CREATE INDEX ix_persons_list ON persons (user_id, is_active, created_at)"));
    db.execDirect(QStringLiteral(
        "CREATE INDEX ix_relation_person ON person_relation (user_id, person_id)"));
    db.execDirect(QStringLiteral(
        "CREATE INDEX ix_relation_related ON person_relation (user_id, related_person_id)"));
}

// The person list's order (newest first, id for ties) read straight from an
// index instead of sorting the ties.
void version2(SqlConnection &db)
{
    db.execDirect(QStringLiteral(
        "CREATE INDEX ix_persons_page ON persons (user_id, is_active, created_at, id)"));
    db.execDirect(QStringLiteral("DROP INDEX ix_persons_list"));
}

// Acknowledged task reminders (one row per task and reminder time), and
// the indexes of the task, money and statement queries.
void version3(SqlConnection &db)
{
    db.execDirect(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS reminder_acks ("
        " user_id TEXT NOT NULL,"
        " task_id TEXT NOT NULL,"
        " reminder_at TEXT NOT NULL,"
        " acknowledged_at TEXT NOT NULL,"
        " PRIMARY KEY (user_id, task_id, reminder_at))"));
    db.execDirect(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS ix_tasks_user ON tasks (user_id, is_active, end_date)"));
    db.execDirect(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS ix_transactions_date ON transactions (user_id, is_active, date)"));
    db.execDirect(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS ix_transactions_account ON transactions (user_id, account_id)"));
    db.execDirect(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS ix_transactions_target ON transactions (user_id, target_account_id)"));
}

// The send and wrong-guess history of SMS codes per phone (the limits
// outlive each code).
void version4(SqlConnection &db)
{
    db.execDirect(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS sms_events ("
        " phone TEXT NOT NULL,"
        " kind TEXT NOT NULL,"
        " at TEXT NOT NULL)"));
    db.execDirect(QStringLiteral("CREATE INDEX IF NOT EXISTS ix_sms_events ON sms_events (phone, kind, at)"));
    // When the sign-in that a chain of refreshed tokens goes back to happened.
    db.execDirect(QStringLiteral("ALTER TABLE auth_tokens ADD COLUMN session_started_at TEXT"));
}

} // namespace

const std::vector<Migration> &all()
{
    static const std::vector<Migration> migrations = {
        {1, "accounts, devices, tokens, SMS codes, feedback and the seven record tables", version1},
        {2, "person list index with the id", version2},
        {3, "reminder acknowledgements; task and transaction indexes", version3},
        {4, "SMS send and guess history; session start of tokens", version4},
    };
    return migrations;
}

int latestVersion()
{
    return all().back().version;
}

int currentVersion(SqlConnection &db)
{
    const SqlResult result = db.exec(QStringLiteral("SELECT MAX(version) FROM schema_migrations"));
    const QVariant value = result.scalar();
    return value.isNull() ? 0 : value.toInt();
}

void run(SqlConnection &db)
{
    db.execDirect(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)"));
    // Several servers may start on one PostgreSQL database at once.
    if (db.isPostgres())
        db.execDirect(QStringLiteral("SELECT pg_advisory_lock(727274001)"));
    try {
        for (const Migration &migration : all()) {
            SqlTransaction transaction(db, SqlTransaction::Mode::Write);
            if (currentVersion(db) >= migration.version)
                continue;
            migration.apply(db);
            db.exec(QStringLiteral("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)"),
                    {migration.version, QString::fromUtf8(migration.name), Timestamp::now()});
            transaction.commit();
        }
    } catch (...) {
        if (db.isPostgres())
            db.execDirect(QStringLiteral("SELECT pg_advisory_unlock(727274001)"));
        throw;
    }
    if (db.isPostgres())
        db.execDirect(QStringLiteral("SELECT pg_advisory_unlock(727274001)"));
}

} // namespace srv::Migrations
