#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace srv {

struct ServerOptions
{
    QString listenAddress = QStringLiteral("127.0.0.1");
    int port = 8000;
    QString dataDir;           // default: <user data folder>/tallymere-server
    QString databaseUrl;       // empty: SQLite file tallymere.db in dataDir
    std::optional<bool> dev;   // --dev / --no-dev; default: on when listening on loopback
    QString smsCommand;
    int smsResendSeconds = 60; // one SMS code per phone within this time
    int threads = 0;           // 0: one per processor, at least 2
    bool requestLog = true;

    bool devMode() const;
    int workerCount() const;
    QString databasePath() const;

    // Parses the command line (argv[0] included). On --help, --version or an
    // error, returns nothing and sets `exitCode` and `message` (for stdout on
    // success, stderr otherwise).
    static std::optional<ServerOptions> parse(const QStringList &arguments, int &exitCode,
                                              QString &message);
};

} // namespace srv
