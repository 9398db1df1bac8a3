#pragma once

#include <QString>

namespace srv {

enum class Backend { Sqlite, Postgres };

// Where the data lives: a SQLite file (the default) or a PostgreSQL server
// given as postgresql://user:password@host:port/dbname (a "host" query item
// may name a Unix socket folder: postgresql://user@/db?host=/run/pg&port=5433).
struct DatabaseConfig
{
    Backend backend = Backend::Sqlite;
    QString sqlitePath;

    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString databaseName;
    QString options;      // extra libpq options, "key=value;..." as QtSql wants them

    static DatabaseConfig sqlite(const QString &path);
    // Throws std::invalid_argument with a readable message for a bad URL.
    static DatabaseConfig fromUrl(const QString &url);

    // For logs: never includes the password.
    QString describe() const;
};

} // namespace srv
