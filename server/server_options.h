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
    bool dev = false;          // --dev: SMS answers carry the code; never in production
    QString smsCommand;
    int smsResendSeconds = 60; // one SMS code per phone within this time
    int threads = 0;           // 0: one per processor, at least 2
    bool requestLog = true;

    // Guards against one client taking the service from everybody else.
    QStringList trustedProxies;     // peers whose X-Forwarded-For names the client
    double rateScale = 1.0;         // multiplies every per-client rate limit
    int maxConnections = 1000;      // open connections in total
    int maxConnectionsPerPeer = 32; // open connections per client address (proxies exempt)
    int readTimeoutSeconds = 30;    // a request must arrive whole within this time
    int idleTimeoutSeconds = 60;    // a connection without a request is closed after this
    int aiRequestsPerDay = 200;     // AI answers per user and day
    int blockingSlots = 4;          // AI calls and SMS commands running at once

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
