/*
 * Starts the servers that the test classes talk to, on SQLite or on a PostgreSQL cluster. The
 * cluster is made at the first request and then shared, while each PostgreSQL start gets a new
 * database in it. ServerUnderTest keeps the database URL so that sibling processes and direct
 * connections can reach the same data. stopSharedCluster ends the cluster, after which pointers
 * from sharedCluster are no longer valid.
 */
#include "server_suite.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>

QString storeName(Store store)
{
    return store == Store::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

namespace {

std::unique_ptr<PostgresCluster> &clusterHolder()
{
    static std::unique_ptr<PostgresCluster> cluster;
    return cluster;
}

} // namespace

PostgresCluster *sharedCluster(QString *error)
{
    // Remembers why the first start failed, so later callers get the same reason without another
    // attempt.
    static QString failure;
    auto &cluster = clusterHolder();
    if (!cluster && failure.isEmpty()) {
        auto candidate = std::make_unique<PostgresCluster>();
        if (candidate->start())
            cluster = std::move(candidate);
        else
            failure = candidate->errorString();
    }
    if (error)
        *error = failure;
    return cluster.get();
}

void stopSharedCluster()
{
    clusterHolder().reset();
}

namespace {

// Process id, time and counter keep names apart, as in t_4242_123456_0.
QString freshDatabaseName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("t_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 1000000)
        .arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

QString ServerUnderTest::start(Store store, bool &skip, const QStringList &extraArguments)
{
    skip = false;
    // An empty URL stands for SQLite, so one from an earlier start must not remain.
    _databaseUrl.clear();
    if (store == Store::Postgres) {
        if (!PostgresCluster::available()) {
            skip = true;
            return QStringLiteral("PostgreSQL is not installed");
        }
        QString error;
        PostgresCluster *cluster = sharedCluster(&error);
        if (!cluster)
            return QStringLiteral("PostgreSQL cluster did not start: ") + error;
        _databaseUrl = cluster->createDatabase(freshDatabaseName());
        if (_databaseUrl.isEmpty())
            return cluster->errorString();
    }
    ServerProcess::Options options;
    options.databaseUrl = _databaseUrl;
    options.extraArguments = extraArguments;
    _process = std::make_unique<ServerProcess>(options);
    if (!_process->start())
        return _process->errorString();
    _api.setBaseUrl(_process->baseUrl());
    return {};
}

// After this, process() must not be used until the next start.
void ServerUnderTest::stop()
{
    _process.reset();
}

std::unique_ptr<ServerProcess> ServerUnderTest::startSibling(const QStringList &extraArguments,
                                                             QString *error)
{
    ServerProcess::Options options;
    // With SQLite this URL is empty, as it is for the main server.
    options.databaseUrl = _databaseUrl;
    options.extraArguments = extraArguments;
    auto sibling = std::make_unique<ServerProcess>(options);
    if (!sibling->start()) {
        if (error)
            *error = sibling->errorString();
        return nullptr;
    }
    return sibling;
}
