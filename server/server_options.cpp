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
    if (dev)
        return *dev;
    const QHostAddress address(listenAddress);
    return address.isLoopback() || listenAddress == u"localhost";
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
                                 QStringLiteral("Development mode: SMS answers carry the code. "
                                                "Default when listening on loopback."));
    const QCommandLineOption noDev(QStringLiteral("no-dev"),
                                   QStringLiteral("Production mode even on loopback."));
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
    parser.addOptions({help, listen, port, data, database, dev, noDev, sms, resend, threads, quiet});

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
    if (parser.isSet(dev))
        options.dev = true;
    if (parser.isSet(noDev))
        options.dev = false;
    options.smsCommand = parser.isSet(sms) ? parser.value(sms)
                                           : qEnvironmentVariable("TALLYMERE_SMS_COMMAND");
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
    return options;
}

} // namespace srv
