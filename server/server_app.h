#pragma once

#include "http/router.h"
#include "server_context.h"

#include <QString>
#include <QTcpServer>
#include <QThread>

#include <memory>
#include <vector>

namespace srv {

class HttpWorker;

// The running service: prepares the data folder and the schema, opens the
// listening socket and runs the worker threads that share it.
class ServerApp
{
public:
    explicit ServerApp(ServerOptions options);
    ~ServerApp();

    // False with `error` set when the data folder, the database or the
    // socket cannot be set up.
    bool start(QString *error);
    void stop();

    quint16 port() const;
    // "ADDRESS:PORT", with brackets around an IPv6 address.
    QString endpoint() const;
    const ServerContext &context() const { return *_context; }

private:
    std::unique_ptr<ServerContext> _context;
    Router _router;
    QTcpServer _listener;
    std::vector<QThread *> _threads;
    std::vector<HttpWorker *> _workers;
};

// Every route of the service, by area (routes/*.cpp).
Router buildRouter();

} // namespace srv
