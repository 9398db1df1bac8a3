#include "server_options.h"

#include <QCommandLineParser>

#include <algorithm>
#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>
#include <QThread>

namespace srv {

bool ServerOptions::devMode() const
{
    return dev;
}

int ServerOptions::workerCount() const
{
    if (threads > 0)
        return threads;
    return std::clamp(QThread::idealThreadCount(), 2, 16);
}

QString ServerOptions::databasePath() const
{
    return QDir(dataDir).filePath(QStringLiteral("tallymere.db"));
}

std::optional<ServerOptions> ServerOptions::parse(const QStringList &arguments, int &exitCode,
                                                  QString &message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tallymere cloud service: accounts, devices, sync and records over HTTP/JSON.\n"
        "Prints \"listening on ADDRESS:PORT\" on standard output once it accepts\n"
        "connections; one log line per request goes to standard error.\n"
        "Put it behind a TLS-terminating reverse proxy when it is not on loopback."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                    QStringLiteral("ADDRESS"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port (default 8000; 0 picks a free one)."),
                                  QStringLiteral("N"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Data folder: SQLite database and avatars "
                                                 "(default ~/.local/share/tallymere-server)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption database(QStringLiteral("database-url"),
                                      QStringLiteral("PostgreSQL database, postgresql://user:password@host:port/db "
                                                     "(or set TALLYMERE_DATABASE_URL, which keeps the password "
                                                     "out of process lists). Default: SQLite in the data folder."),
                                      QStringLiteral("URL"));
    const QCommandLineOption dev(QStringLiteral("dev"),
                                 QStringLiteral("Development mode: SMS answers carry the code, so anyone "
                                                "can sign in to any phone-bound account. Never use it "
                                                "where others can connect. Excludes --sms-command."));
    const QCommandLineOption noDev(QStringLiteral("no-dev"),
                                   QStringLiteral("Production mode (the default)."));
    const QCommandLineOption sms(QStringLiteral("sms-command"),
                                 QStringLiteral("Command that sends an SMS code; it reads "
                                                "{\"phone\",\"code\",\"purpose\"} on standard input "
                                                "(also TALLYMERE_SMS_COMMAND)."),
                                 QStringLiteral("COMMAND"));
    const QCommandLineOption resend(QStringLiteral("sms-resend-seconds"),
                                    QStringLiteral("Seconds before another code may be sent to the same "
                                                   "phone (default 60)."),
                                    QStringLiteral("N"));
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Worker threads (default: processors, at least 2)."),
                                     QStringLiteral("N"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No log line per request."));
    const QCommandLineOption proxy(QStringLiteral("trusted-proxy"),
                                   QStringLiteral("Address of a reverse proxy whose X-Forwarded-For header "
                                                  "names the client (repeatable). Other peers' headers "
                                                  "are ignored."),
                                   QStringLiteral("ADDRESS"));
    const QCommandLineOption rateScale(QStringLiteral("rate-scale"),
                                       QStringLiteral("Multiplies every per-client rate limit (default 1)."),
                                       QStringLiteral("F"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                            QStringLiteral("Open connections in total (default 1000)."),
                                            QStringLiteral("N"));
    const QCommandLineOption maxPerPeer(QStringLiteral("max-connections-per-peer"),
                                        QStringLiteral("Open connections per client address (default 32; "
                                                       "trusted proxies are exempt)."),
                                        QStringLiteral("N"));
    const QCommandLineOption readTimeout(QStringLiteral("read-timeout"),
                                         QStringLiteral("Seconds within which a request must arrive whole "
                                                        "(default 30)."),
                                         QStringLiteral("S"));
    const QCommandLineOption idleTimeout(QStringLiteral("idle-timeout"),
                                         QStringLiteral("Seconds an idle connection stays open (default 60)."),
                                         QStringLiteral("S"));
    const QCommandLineOption aiQuota(QStringLiteral("ai-per-day"),
                                     QStringLiteral("AI answers per user and day (default 200)."),
                                     QStringLiteral("N"));
    const QCommandLineOption blocking(QStringLiteral("blocking-slots"),
                                   QStringLiteral("AI calls and SMS commands running at once (default 4); "
                                                  "more are answered 503."),
                                   QStringLiteral("N"));
    parser.addOptions({help, listen, port, data, database, dev, noDev, sms, resend, threads, quiet, proxy,
                       rateScale, maxConnections, maxPerPeer, readTimeout, idleTimeout, aiQuota, blocking});

    if (!parser.parse(arguments)) {
        exitCode = 2;
        message = parser.errorText() + QStringLiteral("\nTry --help.");
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        exitCode = 0;
        message = parser.helpText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        exitCode = 2;
        message = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return std::nullopt;
    }

    ServerOptions options;
    if (parser.isSet(listen))
        options.listenAddress = parser.value(listen);
    if (options.listenAddress == u"localhost")
        options.listenAddress = QStringLiteral("127.0.0.1");
    if (QHostAddress(options.listenAddress).isNull()) {
        exitCode = 2;
        message = QStringLiteral("--listen needs an IP address, got: ") + options.listenAddress;
        return std::nullopt;
    }
    if (parser.isSet(port)) {
        bool ok = false;
        options.port = parser.value(port).toInt(&ok);
        if (!ok || options.port < 0 || options.port > 65535) {
            exitCode = 2;
            message = QStringLiteral("--port needs a number from 0 to 65535");
            return std::nullopt;
        }
    }
    options.dataDir = parser.isSet(data)
        ? parser.value(data)
        : QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
              .filePath(QStringLiteral("tallymere-server"));
    options.databaseUrl = parser.isSet(database) ? parser.value(database)
                                                 : qEnvironmentVariable("TALLYMERE_DATABASE_URL");
    if (parser.isSet(dev) && parser.isSet(noDev)) {
        exitCode = 2;
        message = QStringLiteral("--dev and --no-dev exclude each other");
        return std::nullopt;
    }
    options.dev = parser.isSet(dev);
    options.smsCommand = parser.isSet(sms) ? parser.value(sms)
                                           : qEnvironmentVariable("TALLYMERE_SMS_COMMAND");
    if (options.dev && !options.smsCommand.isEmpty()) {
        // Codes that reach real phones must never also be handed out.
        exitCode = 2;
        message = QStringLiteral("--dev and --sms-command (or TALLYMERE_SMS_COMMAND) exclude each other");
        return std::nullopt;
    }
    if (parser.isSet(resend)) {
        bool ok = false;
        options.smsResendSeconds = parser.value(resend).toInt(&ok);
        if (!ok || options.smsResendSeconds < 0 || options.smsResendSeconds > 3600) {
            exitCode = 2;
            message = QStringLiteral("--sms-resend-seconds needs a number from 0 to 3600");
            return std::nullopt;
        }
    }
    if (parser.isSet(threads)) {
        bool ok = false;
        options.threads = parser.value(threads).toInt(&ok);
        if (!ok || options.threads < 1 || options.threads > 64) {
            exitCode = 2;
            message = QStringLiteral("--threads needs a number from 1 to 64");
            return std::nullopt;
        }
    }
    options.requestLog = !parser.isSet(quiet);

    const auto number = [&](const QCommandLineOption &option, int min, int max, int &target) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < min || value > max) {
            exitCode = 2;
            message = QStringLiteral("--%1 needs a number from %2 to %3")
                          .arg(option.names().first()).arg(min).arg(max);
            return false;
        }
        target = value;
        return true;
    };
    if (!number(maxConnections, 1, 1000000, options.maxConnections)
        || !number(maxPerPeer, 1, 1000000, options.maxConnectionsPerPeer)
        || !number(readTimeout, 1, 3600, options.readTimeoutSeconds)
        || !number(idleTimeout, 1, 3600, options.idleTimeoutSeconds)
        || !number(aiQuota, 0, 1000000, options.aiRequestsPerDay)
        || !number(blocking, 1, 256, options.blockingSlots))
        return std::nullopt;
    if (parser.isSet(rateScale)) {
        bool ok = false;
        options.rateScale = parser.value(rateScale).toDouble(&ok);
        if (!ok || !(options.rateScale > 0) || options.rateScale > 1e6) {
            exitCode = 2;
            message = QStringLiteral("--rate-scale needs a number above 0");
            return std::nullopt;
        }
    }
    for (const QString &address : parser.values(proxy)) {
        if (QHostAddress(address).isNull()) {
            exitCode = 2;
            message = QStringLiteral("--trusted-proxy needs an IP address, got: ") + address;
            return std::nullopt;
        }
        options.trustedProxies.append(address);
    }
    return options;
}

} // namespace srv
