#pragma once

#include <QAbstractHttpServer>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <mutex>

namespace srv {

class Router;
class SqlConnection;
struct ServerContext;

// Accepts connections from a listening socket shared by all workers and
// watches each one before the HTTP server buffers anything:
// - connections beyond the caps (in total, per client address) are
//   answered 503 and closed;
// - a request's header block larger than 16 KiB is answered 431;
// - a request that announces (Content-Length) or sends a body larger than
//   its route accepts is answered 413 as soon as its headers are in, before
//   the body is kept; routes that take more than 1 MiB do so only for a
//   valid token;
// - a protocol upgrade (WebSocket) is refused with 400;
// - a request that has not arrived whole within the read time-out, or a
//   connection idle for the idle time-out, is closed.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    // Whether an Authorization header value carries a valid token.
    using TokenCheck = std::function<bool(const QByteArray &authorization)>;
    GuardedTcpServer(const Router &router, const ServerContext &context, TokenCheck tokenValid,
                     QObject *parent = nullptr);

    static constexpr qint64 kMaxHeaderBytes = 16 * 1024;

protected:
    void incomingConnection(qintptr handle) override;

private:
    const Router &_router;
    const ServerContext &_context;
    TokenCheck _tokenValid;
};

// The HTTP side of one worker thread: every request goes through the shared
// router (so method dispatch, limits, tokens and errors are handled in one
// place), runs on this thread's database connection, is answered, and gets
// one log line. A handler's slow part (Response::after) runs on its pool
// while this thread goes on serving; its answer comes back here. Answers on
// one connection keep the order of its requests.
class HttpFront : public QAbstractHttpServer
{
    Q_OBJECT
public:
    HttpFront(const Router &router, const ServerContext &context, SqlConnection &db,
              QObject *parent = nullptr);
    ~HttpFront() override;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    const Router &_router;
    const ServerContext &_context;
    SqlConnection &_db;
    // Where pool threads send finished work: this front while it lives.
    struct Mailbox
    {
        std::mutex mutex;
        QObject *front = nullptr;
    };
    std::shared_ptr<Mailbox> _mailbox;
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
// Control characters in the path are written escaped (\xNN), so a request
// cannot forge log lines.
void logRequest(const QByteArray &method, const QString &path, int status, double milliseconds);
QByteArray escapedForLog(const QByteArray &text);

} // namespace srv
