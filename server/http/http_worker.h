#pragma once

#include <QAbstractHttpServer>
#include <QObject>
#include <QTcpServer>

#include <memory>

namespace srv {

class Router;
class SqlConnection;
struct ServerContext;

// Accepts connections from a listening socket shared by all workers and
// watches each connection: one that sends far more than any route accepts
// without getting an answer is told 413 and closed, so an endless body
// cannot fill the memory.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    GuardedTcpServer(qint64 maxUnansweredBytes, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    qint64 _maxUnanswered;
};

// The HTTP side of one worker thread: every request goes through the shared
// router (so method dispatch, limits, tokens and errors are handled in one
// place), runs on this thread's database connection, is answered, and gets
// one log line.
class HttpFront : public QAbstractHttpServer
{
    Q_OBJECT
public:
    HttpFront(const Router &router, const ServerContext &context, SqlConnection &db,
              QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    const Router &_router;
    const ServerContext &_context;
    SqlConnection &_db;
};

// One worker thread's objects, created and destroyed on that thread.
class HttpWorker : public QObject
{
    Q_OBJECT
public:
    HttpWorker(const Router &router, const ServerContext &context, qintptr listeningSocket);
    ~HttpWorker() override;

public slots:
    // Opens the database connection and starts accepting. False (with the
    // reason logged) when either fails.
    bool start();
    void stop();

private:
    const Router &_router;
    const ServerContext &_context;
    qintptr _socket;
    std::unique_ptr<SqlConnection> _db;
    HttpFront *_front = nullptr;
};

// Writes one log line per request to standard error (thread-safe).
void logRequest(const QByteArray &method, const QString &path, int status, double milliseconds);

} // namespace srv
