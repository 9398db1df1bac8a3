// The file, its schema at version 15 and the upgrades from older versions.

#include "services/local_database.h"
#include "services/local_database_sqlite.h"

#include "test_platform.h"
#include "../models/json_qtest.h"
#include "test_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

namespace {

// The columns each table must have, in creation order: "name TYPE[ NOT
// NULL][ DEFAULT x][ PK]" as PRAGMA table_info reports them.
const std::vector<std::pair<std::string, std::vector<std::string>>> kExpected = {
    {"persons",
     {"id TEXT PK", "user_id TEXT NOT NULL", "name TEXT NOT NULL", "company TEXT", "title TEXT", "phone TEXT",
      "email TEXT", "wechat TEXT", "address TEXT", "contacts TEXT", "tags TEXT", "notes TEXT", "category TEXT",
      "my_relation_type TEXT", "value_score INTEGER", "last_contact_date TEXT", "introduced_by TEXT",
      "is_active INTEGER", "created_at TEXT", "updated_at TEXT", "locally_updated INTEGER DEFAULT 0", "changed_fields TEXT"}},
    {"person_relation",
     {"id TEXT PK", "user_id TEXT NOT NULL", "person_id TEXT NOT NULL", "related_person_id TEXT NOT NULL",
      "relation_type TEXT NOT NULL", "relation_label TEXT", "relation_description TEXT", "is_directed INTEGER",
      "is_mutual INTEGER", "importance INTEGER", "is_active INTEGER", "created_at TEXT", "updated_at TEXT",
      "locally_updated INTEGER DEFAULT 0", "changed_fields TEXT"}},
    {"transactions",
     {"id TEXT PK", "user_id TEXT NOT NULL", "person_id TEXT", "person_ids TEXT", "account_id TEXT",
      "target_account_id TEXT", "category_id TEXT", "direction TEXT NOT NULL", "type TEXT NOT NULL",
      "amount REAL NOT NULL", "currency TEXT", "description TEXT", "date TEXT", "category TEXT",
      "receipt_image TEXT", "tags TEXT", "is_active INTEGER", "created_at TEXT", "updated_at TEXT",
      "locally_updated INTEGER DEFAULT 0", "changed_fields TEXT"}},
    {"tasks",
     {"id TEXT PK", "user_id TEXT NOT NULL", "person_id TEXT", "person_ids TEXT", "title TEXT NOT NULL",
      "description TEXT", "status TEXT", "priority TEXT", "importance TEXT", "urgency TEXT", "budget_amount REAL",
      "start_date TEXT", "end_date TEXT", "start_time TEXT", "end_time TEXT", "is_all_day INTEGER", "reminder TEXT",
      "reminder_notified_at TEXT", "is_recurring INTEGER", "recurrence_pattern TEXT", "recurrence_interval INTEGER",
      "calendar_type TEXT", "lunar_month INTEGER", "lunar_day INTEGER", "notes TEXT", "is_active INTEGER",
      "created_at TEXT", "updated_at TEXT", "locally_updated INTEGER DEFAULT 0", "changed_fields TEXT"}},
    {"budgets",
     {"id TEXT PK", "user_id TEXT NOT NULL", "name TEXT NOT NULL", "category TEXT NOT NULL", "amount REAL NOT NULL",
      "period TEXT", "start_date TEXT", "end_date TEXT", "is_active INTEGER", "created_at TEXT", "updated_at TEXT",
      "locally_updated INTEGER DEFAULT 0", "changed_fields TEXT"}},
    {"transaction_categories",
     {"id TEXT PK", "user_id TEXT NOT NULL", "parent_id TEXT", "name TEXT NOT NULL", "direction TEXT NOT NULL",
      "icon TEXT", "color TEXT", "sort_order INTEGER", "is_active INTEGER", "created_at TEXT", "updated_at TEXT",
      "locally_updated INTEGER DEFAULT 0", "changed_fields TEXT"}},
    {"accounts",
     {"id TEXT PK", "user_id TEXT NOT NULL", "name TEXT NOT NULL", "account_type TEXT", "icon TEXT", "person_id TEXT",
      "initial_balance REAL", "initial_date TEXT", "sort_order INTEGER", "is_active INTEGER", "created_at TEXT",
      "updated_at TEXT", "locally_updated INTEGER DEFAULT 0", "changed_fields TEXT"}},
    {"sync_log",
     {"id INTEGER PK", "sync_id TEXT NOT NULL", "table_name TEXT NOT NULL", "record_id TEXT NOT NULL",
      "operation TEXT NOT NULL", "local_timestamp TEXT", "cloud_timestamp TEXT", "status TEXT", "error_message TEXT",
      "created_at TEXT"}},
};

using Schema = std::map<std::string, std::vector<std::string>>;

// Turns a file into a map from table name to column descriptions, in the format of kExpected, so
// that two schemas compare with ==. Sorting is for upgraded files: ALTER TABLE appends new columns
// at the end, so their order differs from that of a fresh file.
Schema readSchema(const QString &path, bool sorted)
{
    SqliteConnection db(path);
    Schema schema;
    SqliteStatement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    std::vector<std::string> names;
    while (tables.step())
        names.push_back(tables.columnText(0).toStdString());
    for (const std::string &name : names) {
        SqliteStatement info(db, "PRAGMA table_info(" + quoteIdentifier(name) + ")");
        std::vector<std::string> columns;
        while (info.step()) {
            // table_info reports the name in column 1, the type in 2, the NOT NULL flag in 3, the
            // default in 4 and the primary key position in 5. A row of locally_updated, INTEGER,
            // 0, 0, 0 thus becomes "locally_updated INTEGER DEFAULT 0".
            std::string c = info.columnText(1).toStdString() + ' ' + info.columnText(2).toStdString();
            if (info.columnInt(3))
                c += " NOT NULL";
            // The default is NULL when the column declares none, which differs from a declared
            // default of 0.
            if (!info.column(4).is_null())
                c += " DEFAULT " + info.columnText(4).toStdString();
            if (info.columnInt(5))
                c += " PK";
            columns.push_back(c);
        }
        if (sorted)
            std::sort(columns.begin(), columns.end());
        schema[name] = columns;
    }
    // The indexes (not the automatic ones of primary keys), as
    // "name ON table(columns)[ WHERE ...]" from their SQL.
    SqliteStatement indexes(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
    std::vector<std::string> created;
    while (indexes.step()) {
        std::string sql = indexes.columnText(0).toStdString();
        const std::string prefix = "CREATE INDEX ";
        // rfind with position 0 only matches at the start. SQL that begins differently, such as
        // CREATE UNIQUE INDEX, is kept whole and so shows up as a difference.
        created.push_back(sql.rfind(prefix, 0) == 0 ? sql.substr(prefix.size()) : sql);
    }
    // Stored under a key that is no table's name, so one comparison of the maps covers tables and
    // indexes together.
    schema["(indexes)"] = created;
    return schema;
}

// Builds the map readSchema should return for a current file. Pass the same sorted value to both,
// or the column lists will not match.
Schema expectedSchema(bool sorted)
{
    Schema schema;
    // The entries must stand in the order of ORDER BY name, and their text must equal the stored
    // SQL to the space. An underscore sorts before a lower-case letter, so person_relation_unsent
    // comes before persons_unsent.
    schema["(indexes)"] = {"accounts_unsent ON accounts (user_id) WHERE locally_updated = 1",
                           "budgets_unsent ON budgets (user_id) WHERE locally_updated = 1",
                           "person_relation_unsent ON person_relation (user_id) WHERE locally_updated = 1",
                           "persons_unsent ON persons (user_id) WHERE locally_updated = 1",
                           "tasks_by_end_date ON tasks (user_id, end_date)",
                           "tasks_unsent ON tasks (user_id) WHERE locally_updated = 1",
                           "transaction_categories_unsent ON transaction_categories (user_id) WHERE locally_updated = 1",
                           "transactions_by_date ON transactions (user_id, date, id)",
                           "transactions_unsent ON transactions (user_id) WHERE locally_updated = 1"};
    for (const auto &[name, columns] : kExpected) {
        // Sorting works on a copy, as kExpected is constant and its creation order is needed for
        // the unsorted comparison and for oldTable.
        auto c = columns;
        if (sorted)
            std::sort(c.begin(), c.end());
        schema[name] = c;
    }
    return schema;
}

// Reads the schema number kept in the file itself, over a connection that is closed again on
// return.
int userVersion(const QString &path)
{
    SqliteConnection db(path);
    return db.userVersion();
}

// CREATE TABLE for an older version: the current columns minus `without`.
std::string oldTable(const std::string &table, const std::vector<std::string> &without)
{
    for (const auto &[name, columns] : kExpected) {
        if (name != table)
            continue;
        std::string sql = "CREATE TABLE " + name + " (";
        bool first = true;
        for (const std::string &c : columns) {
            // The column name is the text up to the first space, so "user_id TEXT NOT NULL" is
            // matched against `without` as "user_id".
            const std::string column = c.substr(0, c.find(' '));
            if (std::find(without.begin(), without.end(), column) != without.end())
                continue;
            std::string decl = c;
            // Replaces the short mark with real SQL: "id TEXT PK" becomes "id TEXT PRIMARY KEY".
            // sync_log numbers its own rows, hence AUTOINCREMENT there.
            if (decl.size() > 3 && decl.compare(decl.size() - 3, 3, " PK") == 0)
                decl = decl.substr(0, decl.size() - 3) + (name == "sync_log" ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY");
            sql += (first ? "" : ", ") + decl;
            first = false;
        }
        return sql + ")";
    }
    return {};
}

// The schema of each older version, as the upgrade steps imply it.
std::vector<std::string> oldSchema(int version, bool accountsWithInitialDate)
{
    std::vector<std::string> sql;
    std::vector<std::string> persons, tasks, transactions, accounts;
    // Each line reads as "added in version N": a file below N lacks the column. Version 7, for
    // example, already has introduced_by and contacts but not my_relation_type. A new upgrade step
    // needs its line here, or old files would be written with columns they did not have.
    if (version < 10) persons.push_back("my_relation_type");
    if (version < 7) persons.push_back("introduced_by");
    if (version < 6) persons.push_back("contacts");
    if (version < 2) tasks.insert(tasks.end(), {"importance", "urgency"});
    if (version < 3) tasks.insert(tasks.end(), {"person_ids", "budget_amount"});
    if (version < 4) tasks.insert(tasks.end(), {"start_time", "end_time", "is_all_day", "reminder"});
    if (version < 5) tasks.insert(tasks.end(), {"recurrence_interval", "calendar_type", "lunar_month", "lunar_day"});
    if (version < 11) tasks.push_back("reminder_notified_at");
    if (version < 8) transactions.insert(transactions.end(), {"account_id", "category_id"});
    if (version < 9) transactions.push_back("target_account_id");
    if (version < 12) transactions.push_back("person_ids");
    if (version < 13) accounts.push_back("person_id");
    std::vector<std::string> changed;
    // Every table except sync_log gained this column, so it is kept in a list of its own and
    // joined to the others by plus().
    if (version < 14) changed.push_back("changed_fields");
    auto plus = [&changed](std::vector<std::string> columns) {
        columns.insert(columns.end(), changed.begin(), changed.end());
        return columns;
    };
    persons = plus(persons);
    tasks = plus(tasks);
    transactions = plus(transactions);
    accounts = plus(accounts);
    // Files below version 11 may have accounts with or without this column. The flag lets the
    // tests write both kinds, and the upgrade has to cope with either.
    if (version < 11 && !accountsWithInitialDate) accounts.push_back("initial_date");

    auto table = [&sql](const std::string &name, const std::vector<std::string> &without) {
        sql.push_back(oldTable(name, without));
    };
    table("persons", persons);
    table("transactions", transactions);
    table("tasks", tasks);
    table("budgets", changed);
    // sync_log is the same in all versions, so nothing is left out.
    table("sync_log", {});
    // Tables that came later are absent from older files: person_relation before version 7,
    // categories and accounts before version 8. No indexes are written for any version, which is
    // the one thing a version 14 file lacks.
    if (version >= 7)
        table("person_relation", changed);
    if (version >= 8) {
        table("transaction_categories", changed);
        table("accounts", accounts);
    }
    return sql;
}

// Leaves a closed file with the old tables, one person and one task in it, ready for a
// LocalDatabase to open and upgrade.
void writeOldFile(const QString &path, int version, bool accountsWithInitialDate = false)
{
    SqliteConnection db(path);
    for (const std::string &statement : oldSchema(version, accountsWithInitialDate))
        db.exec(statement);
    // Names only columns that exist in all the old versions, so the same insert works for each of
    // them.
    db.exec("INSERT INTO persons (id, user_id, name, is_active) VALUES ('p-old', 'u1', '老朋友', 1)");
    db.exec("INSERT INTO tasks (id, user_id, title, is_active) VALUES ('t-old', 'u1', '旧任务', 1)");
    // Tells the upgrade where to start. Without it the file would report 0, SQLite's default,
    // instead of the version its tables have.
    db.setUserVersion(version);
}

} // namespace

// The tests share no state: each one makes its own folder or platform, and closes a LocalDatabase
// or raw connection by ending its block where the next step needs the file settled.
class TstLocalDatabaseSchema : public QObject {
    Q_OBJECT

private slots:
    void freshFileInPlatformFolder();
    // Qt Test finds the rows for upgradesOlderFiles through the _data ending, so the two names
    // must change together.
    void upgradesOlderFiles_data();
    void upgradesOlderFiles();
    void upgradingTwiceChangesNothing();
    void newerFileIsOpenedUnchanged();
    void unreadableFileFailsEveryCallAndKeepsTheFile();
};

void TstLocalDatabaseSchema::freshFileInPlatformFolder()
{
    // Has to exist before the LocalDatabase, which is given no folder and takes the one the
    // platform offers.
    TestPlatform platform;
    LocalDatabase db; // no folder: the platform's database folder
    TestWait::await(db.database());
    const QString expectedPath = QDir(platform.sqlite.defaultDatabaseFolder()).filePath("tallymere.db");
    QCOMPARE(db.filePath(), expectedPath);
    QVERIFY(QFile::exists(expectedPath));
    QCOMPARE(userVersion(expectedPath), 15);
    // Compared unsorted, because a fresh file must have its columns in creation order too.
    const Schema schema = readSchema(expectedPath, false);
    const Schema expected = expectedSchema(false);
    // Equal sizes, together with finding each expected name below, rule out extra tables. The
    // check by name also comes before at(), which would throw for an absent key.
    QCOMPARE(schema.size(), expected.size());
    for (const auto &[name, columns] : expected) {
        QVERIFY2(schema.count(name), name.c_str());
        QCOMPARE(schema.at(name), columns);
    }
    SqliteConnection check(expectedPath);
    // WAL mode is recorded in the file, so a second connection can see what the database has set.
    SqliteStatement mode(check, "PRAGMA journal_mode");
    QVERIFY(mode.step());
    QCOMPARE(mode.columnText(0), QStringLiteral("wal"));
}

void TstLocalDatabaseSchema::upgradesOlderFiles_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("accountsWithInitialDate");
    QTest::newRow("v1") << 1 << false;
    // A version 7 file has person_relation but neither accounts nor categories, so the upgrade has
    // to create those tables and not just add columns.
    QTest::newRow("v7") << 7 << false;
    // This row and the next differ only in initial_date. In one the upgrade must add the column,
    // in the other it must get past a column that is already there.
    QTest::newRow("v10, accounts without initial_date") << 10 << false;
    QTest::newRow("v10, accounts with initial_date") << 10 << true;
    QTest::newRow("v12") << 12 << true;
    QTest::newRow("v13") << 13 << true;
    QTest::newRow("v14, without indexes") << 14 << true;
}

void TstLocalDatabaseSchema::upgradesOlderFiles()
{
    QFETCH(int, version);
    QFETCH(bool, accountsWithInitialDate);
    QTemporaryDir dir;
    const QString path = dir.filePath("tallymere.db");
    writeOldFile(path, version, accountsWithInitialDate);
    // Makes sure the written file really differs from the current schema; otherwise the comparison
    // at the end would hold without any upgrade.
    QVERIFY(readSchema(path, true) != expectedSchema(true));

    {
        LocalDatabase db(dir.path());
        // Nothing has opened the database before this, so the first read must trigger the upgrade
        // and still find the old row.
        const std::vector<Json> persons = TestWait::await(db.getCachedPersons(QStringLiteral("u1")));
        QCOMPARE(persons.size(), std::size_t(1));
        QCOMPARE(persons[0]["name"], Json("老朋友"));
        const std::vector<Json> tasks = TestWait::await(db.getCachedTasks(QStringLiteral("u1")));
        QCOMPARE(tasks.size(), std::size_t(1));
        // New columns are usable at once.
        const std::vector<Json> accounts{Json{{"id", "a1"}, {"user_id", "u1"}, {"name", "现金"}, {"person_id", "p-old"},
                                              {"initial_date", "2024-01-01"}, {"is_active", 1}}};
        // The row uses person_id and initial_date of accounts, which a version 10 file can lack,
        // so it would be refused if the upgrade had not added them.
        TestWait::await(db.cacheAccounts(accounts));
    }
    QCOMPARE(userVersion(path), 15);
    // Sorted on both sides, since columns added by an upgrade stand at the end of their table.
    QCOMPARE(readSchema(path, true), expectedSchema(true));
}

void TstLocalDatabaseSchema::upgradingTwiceChangesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tallymere.db");
    writeOldFile(path, 10);
    { LocalDatabase db(dir.path()); TestWait::await(db.database()); }
    // Read unsorted on purpose: the second run must leave even the order of the columns as it was.
    const Schema once = readSchema(path, false);

    // Claim the old version again: every step finds its columns present.
    { SqliteConnection raw(path); raw.setUserVersion(10); }
    { LocalDatabase db(dir.path()); TestWait::await(db.database()); }
    QCOMPARE(readSchema(path, false), once);
    QCOMPARE(userVersion(path), 15);

    // The step helper itself reports that nothing was added.
    SqliteConnection raw(path);
    // Called directly on a column the upgrade has already added. The false result means that it
    // was found and no ALTER TABLE was needed.
    QVERIFY(!LocalSchema::addColumnIfMissing(raw, "accounts", "initial_date TEXT"));
    QVERIFY(!LocalSchema::addColumnIfMissing(raw, "transactions", "person_ids TEXT"));
}

// A file marked 16, with a column that version 15 does not know, must open as it is. The code may
// neither lower the number nor refuse the extra column.
void TstLocalDatabaseSchema::newerFileIsOpenedUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tallymere.db");
    { LocalDatabase db(dir.path()); TestWait::await(db.database()); }
    { SqliteConnection raw(path); raw.exec("ALTER TABLE persons ADD COLUMN nickname TEXT"); raw.setUserVersion(16); }
    LocalDatabase db(dir.path());
    // nickname is accepted here because this file has the column. In a file without it, caching
    // such a person throws a DatabaseError.
    const std::vector<Json> persons{Json{{"id", "p1"}, {"user_id", "u1"}, {"name", "甲"}, {"nickname", "小甲"}, {"is_active", 1}}};
    TestWait::await(db.cachePersons(persons));
    const auto read = TestWait::await(db.getCachedPersons());
    QCOMPARE(read.size(), std::size_t(1));
    QCOMPARE(read[0]["nickname"], Json("小甲"));
    QCOMPARE(userVersion(path), 16);
}

void TstLocalDatabaseSchema::unreadableFileFailsEveryCallAndKeepsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tallymere.db");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Filled with one letter, the file lacks the header SQLite expects and cannot be taken for
        // a database.
        f.write(QByteArray(8192, 'x'));
    }
    LocalDatabase db(dir.path());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(db.getCachedPersons()));
    // A second call, of another kind, shows that the failure is reported again and that the
    // database does not go on as if it were open.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, TestWait::await(db.database()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The bytes must be untouched: a file that cannot be read is left in place and not replaced by
    // an empty database.
    QCOMPARE(f.readAll(), QByteArray(8192, 'x'));
}

QTEST_GUILESS_MAIN(TstLocalDatabaseSchema)
#include "tst_local_database_schema.moc"
