#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A throwaway PostgreSQL cluster for tests: initdb in a temporary folder, the
// server listening only on a Unix socket in that folder, trust
// authentication for the "postgres" role. PostgreSQL refuses to run as root,
// so when the tests run as root the cluster runs as the "postgres" system
// user (runuser). Stopped and removed in the destructor.
//
//   if (!PostgresCluster::available()) QSKIP("PostgreSQL is not installed");
//   PostgresCluster cluster;
//   QVERIFY2(cluster.start(), qPrintable(cluster.errorString()));
//   QString url = cluster.createDatabase("contract");  // postgresql://postgres@/contract?host=...
class PostgresCluster
{
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // The folder holding initdb and pg_ctl (the newest installed version),
    // or empty when PostgreSQL is not installed.
    static QString binDir();
    static bool available() { return !binDir().isEmpty(); }

    bool start();
    void stop();
    // Stops the server (ending every connection) and starts it again on
    // the same data.
    bool restart();
    bool isRunning() const { return _running; }

    // Creates a database and returns its URL for tallymere-server
    // (empty with errorString() set on failure).
    QString createDatabase(const QString &name);

    QString socketDir() const;
    int port() const { return _port; }
    QString errorString() const { return _error; }

private:
    bool control(const QString &action);   // pg_ctl start / restart
    bool run(const QString &program, const QStringList &arguments, int timeoutMs);

    std::unique_ptr<QTemporaryDir> _dir;
    int _port = 5432;
    bool _running = false;
    bool _asPostgresUser = false;
    QString _error;
};
