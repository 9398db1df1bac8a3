#pragma once

#include "store/sql_connection.h"

#include <functional>
#include <vector>

namespace srv {

struct TableSpec;

// Versioned schema changes. Each runs once, in its own transaction, and is
// recorded in schema_migrations; a server starting on an older database
// brings it up to date before it serves. New areas append a version here.
struct Migration
{
    int version;
    const char *name;
    std::function<void(SqlConnection &)> apply;
};

namespace Migrations {

const std::vector<Migration> &all();
int latestVersion();
// Applies every missing version; safe when several servers start at once.
void run(SqlConnection &db);
// The version currently recorded in the database (0 for an empty one).
int currentVersion(SqlConnection &db);

// Helpers for migrations.
QString columnType(const SqlConnection &db, int kind);
void createRecordTable(SqlConnection &db, const TableSpec &table, int version);
// ALTER TABLE ADD COLUMN for each field of `table` added in `version`.
void addRecordColumns(SqlConnection &db, const TableSpec &table, int version);

} // namespace Migrations

} // namespace srv
