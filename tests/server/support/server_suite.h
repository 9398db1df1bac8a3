#pragma once

#include "api_test_client.h"
#include "postgres_cluster.h"
#include "server_process.h"

#include <QObject>
#include <QString>

#include <memory>

// The server tests run every test class twice: against SQLite and against
// PostgreSQL (a throwaway cluster, shared by the classes of one test
// program; skipped only when PostgreSQL is not installed).
enum class Store { Sqlite, Postgres };

QString storeName(Store store);

// A running server on the chosen store, for one test class.
class ServerUnderTest
{
public:
    // Starts the server. Returns an empty text on success, otherwise why it
    // could not start; `skip` is set when the store is simply not installed.
    QString start(Store store, bool &skip, const QStringList &extraArguments = {});
    void stop();

    ApiTestClient &api() { return _api; }
    ServerProcess &process() { return *_process; }
    // The database URL the server uses (empty for SQLite).
    QString databaseUrl() const { return _databaseUrl; }

    // Starts another server process on the same store and database.
    std::unique_ptr<ServerProcess> startSibling(const QStringList &extraArguments, QString *error);

private:
    std::unique_ptr<ServerProcess> _process;
    ApiTestClient _api;
    QString _databaseUrl;
};

// The cluster shared by the PostgreSQL runs of one test program.
PostgresCluster *sharedCluster(QString *error);
void stopSharedCluster();

// main() for a server test: runs the class once per store.
#define TALLYMERE_SERVER_TEST_MAIN(TestClass)                                    \
    int main(int argc, char *argv[])                                             \
    {                                                                            \
        QCoreApplication app(argc, argv);                                        \
        int status = 0;                                                          \
        for (Store store : {Store::Sqlite, Store::Postgres}) {                   \
            TestClass test(store);                                               \
            status |= QTest::qExec(&test, argc, argv);                           \
        }                                                                        \
        stopSharedCluster();                                                     \
        return status;                                                           \
    }
