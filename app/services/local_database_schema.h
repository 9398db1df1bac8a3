#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class SqliteConnection;

// The seven record tables mirrored from the service. Table names reach SQL
// only through recordTableName(); any other name is refused before a
// statement is built.
enum class RecordTable { persons, personRelation, transactions, tasks, budgets, transactionCategories, accounts };

const char *recordTableName(RecordTable table);
std::optional<RecordTable> recordTableFromName(const QString &name);
// The record tables in the order they are created.
const std::vector<RecordTable> &allRecordTables();
// The name, or throws DatabaseError ("unknown table ...") for any name that
// is not one of the seven record tables.
RecordTable requireRecordTable(const QString &name);

namespace LocalSchema {

constexpr int kVersion = 15;

struct ColumnDef {
    const char *name;
    const char *type; // type and constraint, e.g. "TEXT NOT NULL"
};

struct TableDef {
    const char *name;
    std::vector<ColumnDef> columns;
};

// All eight tables of the current version, in creation order (the seven
// record tables and sync_log).
const std::vector<TableDef> &tables();
const TableDef &table(const char *name);

// "CREATE TABLE IF NOT EXISTS name (col type, ...)", optionally leaving out
// some columns (older versions of a table).
std::string createStatement(const TableDef &table, const std::vector<std::string> &without = {});

// Creates the full schema in a fresh file.
void create(SqliteConnection &db);
// The indexes of the current version (each only when missing): per record
// table the rows with unsent changes of a user (a small partial index, for
// the count of waiting changes), the transactions of a user newest first
// (a page of the money tab) and the tasks of a user by due date.
void createIndexes(SqliteConnection &db);
// Upgrades a file of `fromVersion` by every step whose condition holds.
void migrate(SqliteConnection &db, int fromVersion);
// Adds `definition` ("initial_date TEXT") to `table` unless a column of that
// name is already there. Returns whether it was added.
bool addColumnIfMissing(SqliteConnection &db, const char *table, const char *definition);
// The column names of a table as the file has them ("PRAGMA table_info").
std::vector<std::string> columnNames(SqliteConnection &db, const char *table);

} // namespace LocalSchema
