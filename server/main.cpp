// tallymere-server: the cloud service the Tallymere program signs in to.
//
//   tallymere-server [--listen ADDRESS] [--port N] [--data DIR]
//                    [--database-url URL] [--dev] [--sms-command CMD]
//
// Once it accepts connections it prints one line on standard output:
//   listening on 127.0.0.1:8000
// (with the chosen port when started with --port 0). SIGTERM or SIGINT stop
// it cleanly: the listening socket closes, running requests finish.

#include "server_app.h"
#include "server_options.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tallymere-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLYMERE_VERSION));

    int exitCode = 0;
    QString message;
    const auto options = srv::ServerOptions::parse(app.arguments(), exitCode, message);
    if (!options) {
        std::fputs(qPrintable(message + u'\n'), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }

    if (::pipe(signalPipe) != 0) {
        std::perror("pipe");
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });

    srv::ServerApp server(*options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "tallymere-server: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "tallymere-server %s: %s, %s mode, %d worker threads, data in %s\n",
                 TALLYMERE_VERSION, qPrintable(server.context().database.describe()),
                 options->devMode() ? "development" : "production", options->workerCount(),
                 qPrintable(options->dataDir));
    if (options->devMode()) {
        std::fputs("tallymere-server: *** DEVELOPMENT MODE ***\n"
                   "tallymere-server: /auth/sms/send answers carry the code: anyone who reaches this\n"
                   "tallymere-server: service can sign in to every phone-bound account. Never use --dev\n"
                   "tallymere-server: where others can connect (a reverse proxy counts).\n",
                   stderr);
    }
    std::printf("listening on %s\n", qPrintable(server.endpoint()));
    std::fflush(stdout);

    const int result = app.exec();
    server.stop();
    std::fprintf(stderr, "tallymere-server: stopped\n");
    return result;
}
