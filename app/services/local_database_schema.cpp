/*
 * Holds the table definitions of the local SQLite file and turns them into SQL. A new file gets
 * its tables and indexes through create(), which generates each statement from the definitions in
 * tables(); an older file is brought forward by migrate(), which adds columns, tables and indexes
 * step by step from the version the caller passes. Both paths must end with the same columns, so a
 * change to the definitions needs a matching migration step. The record table names are also
 * mapped to and from the RecordTable enumeration here, which limits the names that can reach SQL
 * text.
 */
#include "services/local_database_schema.h"

#include "services/local_database_sqlite.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// Indexed by the enumerator's integer value in both directions, so the order here must follow the
// order of RecordTable; a swapped pair would silently send rows to the wrong table.
const char *const kTableNames[] = {"persons", "person_relation", "transactions", "tasks",
                                   "budgets", "transaction_categories", "accounts"};

} // namespace

const char *recordTableName(RecordTable table)
{
    return kTableNames[int(table)];
}

// Matches the whole name exactly, including case; the position found is cast back to the
// enumerator.
std::optional<RecordTable> recordTableFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(kTableNames)); ++i) {
        if (name == QLatin1String(kTableNames[i]))
            return RecordTable(i);
    }
    return std::nullopt;
}

const std::vector<RecordTable> &allRecordTables()
{
    static const std::vector<RecordTable> all = {
        RecordTable::persons, RecordTable::personRelation, RecordTable::transactions, RecordTable::tasks,
        RecordTable::budgets, RecordTable::transactionCategories, RecordTable::accounts};
    return all;
}

// Table names can't be bound as SQL parameters and have to be joined into the statement text, so
// an unknown one is stopped here with an exception instead of reaching SQLite.
RecordTable requireRecordTable(const QString &name)
{
    if (auto table = recordTableFromName(name))
        return *table;
    throw DatabaseError("unknown table: " + name.toStdString(), SQLITE_MISUSE);
}

namespace LocalSchema {

// The current full schema. Adding a column here affects only tables created afterwards, since
// CREATE TABLE IF NOT EXISTS leaves an existing table as it is; existing files get the column from
// a step in migrate(). The sync_log table is not a RecordTable, so it has no locally_updated or
// changed_fields column and gets no index from createIndexes().
const std::vector<TableDef> &tables()
{
    static const std::vector<TableDef> defs = {
        {"persons",
         {{"id", "TEXT PRIMARY KEY"}, {"user_id", "TEXT NOT NULL"}, {"name", "TEXT NOT NULL"},
          {"company", "TEXT"}, {"title", "TEXT"}, {"phone", "TEXT"}, {"email", "TEXT"}, {"wechat", "TEXT"},
          {"address", "TEXT"}, {"contacts", "TEXT"}, {"tags", "TEXT"}, {"notes", "TEXT"}, {"category", "TEXT"},
          {"my_relation_type", "TEXT"}, {"value_score", "INTEGER"}, {"last_contact_date", "TEXT"},
          {"introduced_by", "TEXT"}, {"is_active", "INTEGER"}, {"created_at", "TEXT"}, {"updated_at", "TEXT"},
          {"locally_updated", "INTEGER DEFAULT 0"}, {"changed_fields", "TEXT"}}},
        {"person_relation",
         {{"id", "TEXT PRIMARY KEY"}, {"user_id", "TEXT NOT NULL"}, {"person_id", "TEXT NOT NULL"},
          {"related_person_id", "TEXT NOT NULL"}, {"relation_type", "TEXT NOT NULL"}, {"relation_label", "TEXT"},
          {"relation_description", "TEXT"}, {"is_directed", "INTEGER"}, {"is_mutual", "INTEGER"},
          {"importance", "INTEGER"}, {"is_active", "INTEGER"}, {"created_at", "TEXT"}, {"updated_at", "TEXT"},
          {"locally_updated", "INTEGER DEFAULT 0"}, {"changed_fields", "TEXT"}}},
        {"transactions",
         {{"id", "TEXT PRIMARY KEY"}, {"user_id", "TEXT NOT NULL"}, {"person_id", "TEXT"}, {"person_ids", "TEXT"},
          {"account_id", "TEXT"}, {"target_account_id", "TEXT"}, {"category_id", "TEXT"},
          {"direction", "TEXT NOT NULL"}, {"type", "TEXT NOT NULL"}, {"amount", "REAL NOT NULL"},
          {"currency", "TEXT"}, {"description", "TEXT"}, {"date", "TEXT"}, {"category", "TEXT"},
          {"receipt_image", "TEXT"}, {"tags", "TEXT"}, {"is_active", "INTEGER"}, {"created_at", "TEXT"},
          {"updated_at", "TEXT"}, {"locally_updated", "INTEGER DEFAULT 0"}, {"changed_fields", "TEXT"}}},
        {"tasks",
         {{"id", "TEXT PRIMARY KEY"}, {"user_id", "TEXT NOT NULL"}, {"person_id", "TEXT"}, {"person_ids", "TEXT"},
          {"title", "TEXT NOT NULL"}, {"description", "TEXT"}, {"status", "TEXT"}, {"priority", "TEXT"},
          {"importance", "TEXT"}, {"urgency", "TEXT"}, {"budget_amount", "REAL"}, {"start_date", "TEXT"},
          {"end_date", "TEXT"}, {"start_time", "TEXT"}, {"end_time", "TEXT"}, {"is_all_day", "INTEGER"},
          {"reminder", "TEXT"}, {"reminder_notified_at", "TEXT"}, {"is_recurring", "INTEGER"},
          {"recurrence_pattern", "TEXT"}, {"recurrence_interval", "INTEGER"}, {"calendar_type", "TEXT"},
          {"lunar_month", "INTEGER"}, {"lunar_day", "INTEGER"}, {"notes", "TEXT"}, {"is_active", "INTEGER"},
          {"created_at", "TEXT"}, {"updated_at", "TEXT"}, {"locally_updated", "INTEGER DEFAULT 0"}, {"changed_fields", "TEXT"}}},
        {"budgets",
         {{"id", "TEXT PRIMARY KEY"}, {"user_id", "TEXT NOT NULL"}, {"name", "TEXT NOT NULL"},
          {"category", "TEXT NOT NULL"}, {"amount", "REAL NOT NULL"}, {"period", "TEXT"}, {"start_date", "TEXT"},
          {"end_date", "TEXT"}, {"is_active", "INTEGER"}, {"created_at", "TEXT"}, {"updated_at", "TEXT"},
          {"locally_updated", "INTEGER DEFAULT 0"}, {"changed_fields", "TEXT"}}},
        {"transaction_categories",
         {{"id", "TEXT PRIMARY KEY"}, {"user_id", "TEXT NOT NULL"}, {"parent_id", "TEXT"}, {"name", "TEXT NOT NULL"},
          {"direction", "TEXT NOT NULL"}, {"icon", "TEXT"}, {"color", "TEXT"}, {"sort_order", "INTEGER"},
          {"is_active", "INTEGER"}, {"created_at", "TEXT"}, {"updated_at", "TEXT"},
          {"locally_updated", "INTEGER DEFAULT 0"}, {"changed_fields", "TEXT"}}},
        {"accounts",
         {{"id", "TEXT PRIMARY KEY"}, {"user_id", "TEXT NOT NULL"}, {"name", "TEXT NOT NULL"},
          {"account_type", "TEXT"}, {"icon", "TEXT"}, {"person_id", "TEXT"}, {"initial_balance", "REAL"},
          {"initial_date", "TEXT"}, {"sort_order", "INTEGER"}, {"is_active", "INTEGER"}, {"created_at", "TEXT"},
          {"updated_at", "TEXT"}, {"locally_updated", "INTEGER DEFAULT 0"}, {"changed_fields", "TEXT"}}},
        {"sync_log",
         {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"sync_id", "TEXT NOT NULL"}, {"table_name", "TEXT NOT NULL"},
          {"record_id", "TEXT NOT NULL"}, {"operation", "TEXT NOT NULL"}, {"local_timestamp", "TEXT"},
          {"cloud_timestamp", "TEXT"}, {"status", "TEXT"}, {"error_message", "TEXT"}, {"created_at", "TEXT"}}},
    };
    return defs;
}

const TableDef &table(const char *name)
{
    for (const TableDef &def : tables()) {
        // The string_view makes this compare the characters; two bare pointers would be compared
        // by address.
        if (std::string_view(def.name) == name)
            return def;
    }
    throw DatabaseError(std::string("unknown table: ") + name, SQLITE_MISUSE);
}

// Builds the statement from a definition, leaving out the columns named in `without`. For example,
// accounts with {"person_id"} goes straight from "icon TEXT" to "initial_balance REAL".
std::string createStatement(const TableDef &def, const std::vector<std::string> &without)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS ";
    sql += def.name;
    sql += " (";
    bool first = true;
    for (const ColumnDef &column : def.columns) {
        if (std::find(without.begin(), without.end(), column.name) != without.end())
            continue;
        if (!first)
            sql += ", ";
        // Cleared only once a column is really written, so leaving out the leading columns can't
        // produce a stray comma.
        first = false;
        sql += column.name;
        sql += ' ';
        sql += column.type;
    }
    sql += ')';
    return sql;
}

// The tables come first because an index can't be created on a table that doesn't exist. Both
// kinds of statement use IF NOT EXISTS, so a second run changes nothing.
void create(SqliteConnection &db)
{
    for (const TableDef &def : tables())
        db.exec(createStatement(def));
    createIndexes(db);
}

void createIndexes(SqliteConnection &db)
{
    for (RecordTable recordTable : allRecordTables()) {
        const std::string name = recordTableName(recordTable);
        // A partial index holding only the flagged rows, so it stays small when few changes are
        // waiting. SQLite uses it only for queries whose own condition implies locally_updated =
        // 1.
        db.exec("CREATE INDEX IF NOT EXISTS " + name + "_unsent ON " + name + " (user_id) WHERE locally_updated = 1");
    }
    // With user_id fixed, the entries are already ordered by date and then id, so one user's
    // transactions can be read in that order without a separate sort.
    db.exec("CREATE INDEX IF NOT EXISTS transactions_by_date ON transactions (user_id, date, id)");
    db.exec("CREATE INDEX IF NOT EXISTS tasks_by_end_date ON tasks (user_id, end_date)");
}

std::vector<std::string> columnNames(SqliteConnection &db, const char *tableName)
{
    std::vector<std::string> names;
    SqliteStatement info(db, std::string("PRAGMA table_info(") + quoteIdentifier(tableName) + ")");
    while (info.step())
        names.push_back(info.column(1).get<std::string>());
    return names;
}

// SQLite's ADD COLUMN has no IF NOT EXISTS form and fails on a duplicate, hence the look at the
// existing columns first. The name is the part of the definition before the first space:
// "importance TEXT" gives "importance". Returns true only when the column was added; rows already
// in the table then read as NULL there.
bool addColumnIfMissing(SqliteConnection &db, const char *tableName, const char *definition)
{
    const std::string def(definition);
    const std::string column = def.substr(0, def.find(' '));
    const std::vector<std::string> existing = columnNames(db, tableName);
    if (std::find(existing.begin(), existing.end(), column) != existing.end())
        return false;
    db.exec(std::string("ALTER TABLE ") + tableName + " ADD COLUMN " + def);
    return true;
}

// `v` is the version the file has now. The steps are separate ifs, not alternatives, so an old
// file runs through each one it lacks in ascending order: with v = 12 it gets accounts.person_id,
// then changed_fields, then the indexes, and with 15 or more nothing happens.
void migrate(SqliteConnection &db, int v)
{
    // Every step only adds what is missing, so a file that was half upgraded
    // by hand or by an interrupted run still reaches the current schema.
    auto add = [&db](const char *tableName, std::initializer_list<const char *> definitions) {
        for (const char *definition : definitions)
            addColumnIfMissing(db, tableName, definition);
    };
    if (v < 2)
        add("tasks", {"importance TEXT", "urgency TEXT"});
    if (v < 3)
        add("tasks", {"person_ids TEXT", "budget_amount REAL"});
    if (v < 4)
        add("tasks", {"start_time TEXT", "end_time TEXT", "is_all_day INTEGER", "reminder TEXT"});
    if (v < 5)
        add("tasks", {"recurrence_interval INTEGER", "calendar_type TEXT", "lunar_month INTEGER", "lunar_day INTEGER"});
    if (v < 6)
        add("persons", {"contacts TEXT"});
    if (v < 7) {
        add("persons", {"introduced_by TEXT"});
        // Created from the current definition, so the table already has changed_fields; the later
        // step that adds that column finds it and skips it.
        db.exec(createStatement(table("person_relation")));
    }
    if (v < 8) {
        add("transactions", {"account_id TEXT", "category_id TEXT"});
        db.exec(createStatement(table("transaction_categories")));
        // Left without person_id here; the step for versions below 13 adds it, and a file that
        // passes through this step always reaches that one too.
        db.exec(createStatement(table("accounts"), {"person_id"}));
    }
    if (v < 9)
        add("transactions", {"target_account_id TEXT"});
    if (v < 10)
        add("persons", {"my_relation_type TEXT"});
    if (v < 11) {
        // Repeated from the step before for files at version 10, which skip that step; where the
        // column exists this does nothing.
        add("persons", {"my_relation_type TEXT"});
        add("accounts", {"initial_date TEXT"});
        add("tasks", {"reminder_notified_at TEXT"});
    }
    if (v < 12)
        add("transactions", {"person_ids TEXT"});
    if (v < 13)
        add("accounts", {"person_id TEXT"});
    if (v < 14) {
        // ALTER TABLE needs the table to exist, so this must stay after the steps that create
        // person_relation, transaction_categories and accounts.
        for (RecordTable recordTable : allRecordTables())
            add(recordTableName(recordTable), {"changed_fields TEXT"});
    }
    // Runs last, because the indexes cover tables that the earlier steps may only just have
    // created.
    if (v < 15)
        createIndexes(db);
}

} // namespace LocalSchema
