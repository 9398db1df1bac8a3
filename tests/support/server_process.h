#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Starts the real tallymere-server for a test: <build>/bin/tallymere-server
// (the build folder comes from TALLYMERE_BINARY_DIR, which CTest sets) on
// 127.0.0.1 with a free port, a fresh temporary data folder, development
// mode (--dev: SMS answers carry the code) unless `dev` is false or an SMS
// command is given, and per-client rate limits raised far enough for a test
// program's burst of sign-ups (unless the test sets --rate-scale itself). It reads the chosen port from the
// server's "listening on 127.0.0.1:PORT" line and stops the server with
// SIGTERM when destroyed. Tests that use it add
//   add_dependencies(${TEST_TARGET} tallymere-server)
// in their tst_<name>.cmake.
//
//   ServerProcess server;
//   QVERIFY2(server.start(), qPrintable(server.errorString()));
//   QUrl url(server.baseUrl() + "/auth/login");
class ServerProcess
{
public:
    struct Options
    {
        QString databaseUrl;        // empty: SQLite in the data folder
        QStringList extraArguments; // e.g. {"--sms-command", "..."}
        bool dev = true;            // pass --dev
        int startTimeoutMs = 20000;
    };

    ServerProcess();
    explicit ServerProcess(Options options);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts and waits for the "listening on" line. False with
    // errorString() set on failure (the server's own output included).
    bool start();
    // SIGTERM, then waits (kills after 10 s). True when it exited with 0.
    // start() afterwards brings the same service back: the same data folder
    // and the same port.
    bool stop();
    bool isRunning() const;

    QString baseUrl() const;   // "http://127.0.0.1:<port>"
    quint16 port() const { return _port; }
    QString dataDir() const;
    QString errorString() const { return _error; }
    // Everything the server wrote to standard error so far (its request log,
    // kept in <data folder>/server.log).
    QByteArray log();

    static QString executablePath();

private:
    Options _options;
    std::unique_ptr<QTemporaryDir> _data;
    std::unique_ptr<QProcess> _process;
    quint16 _port = 0;
    QString _error;
    int _exitCode = -1;
};
