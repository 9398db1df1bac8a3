/*
 * Serves scripted replies over HTTP on a free loopback port and records the requests it receives.
 * The scripting calls fill the tables in Private; for each connection accept() collects bytes,
 * readFrom() parses one complete request and records it, answer() picks the reply, and the reply
 * is sent at once, late or cut short. Serving runs on the event loop and nothing is locked, so
 * scripting and serving belong on the same thread.
 */
#include "scripted_http_server.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <stdexcept>

namespace {

// Both scripting and lookup build their keys here, so they agree: "get" and "/items" become "GET
// /items". The method ignores case, the path does not.
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

// A status not listed still gets a valid status line, with the placeholder phrase "Status".
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// Queued replies are used up one by one, while routes stay until replaced; both use routeKey() as
// their key. The fallback answers whatever neither table covers.
struct ScriptedHttpServer::Private {
    QTcpServer server;
    QMap<QString, Handler> routes;
    QMap<QString, QList<Reply>> queued;
    Reply fallback = ScriptedHttpServer::json(404, {{"detail", "not scripted"}});
    QList<Request> requests;

    void accept();
    void readFrom(QTcpSocket *socket, const std::shared_ptr<QByteArray> &buffer);
    Reply answer(const Request &request);
};

// Exceptions are turned off, so an empty or malformed body yields a discarded value
// (is_discarded()) instead of throwing.
nlohmann::ordered_json ScriptedHttpServer::Request::json() const
{
    return nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

ScriptedHttpServer::Reply ScriptedHttpServer::json(int status, const nlohmann::ordered_json &body,
                                                   int delayMs)
{
    Reply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    reply.delayMs = delayMs;
    return reply;
}

// The body goes out byte for byte, so it may be invalid JSON; an empty contentType leaves the
// Content-Type header out.
ScriptedHttpServer::Reply ScriptedHttpServer::raw(int status, const QByteArray &body,
                                                  const QByteArray &contentType, int delayMs)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    reply.delayMs = delayMs;
    return reply;
}

ScriptedHttpServer::ScriptedHttpServer()
    : d(std::make_unique<Private>())
{
    if (!d->server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("ScriptedHttpServer: cannot listen on 127.0.0.1");
    QObject::connect(&d->server, &QTcpServer::newConnection, &d->server, [this] { d->accept(); });
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

QString ScriptedHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

quint16 ScriptedHttpServer::port() const
{
    return d->server.serverPort();
}

void ScriptedHttpServer::on(const QByteArray &method, const QString &path, Reply reply)
{
    // A fixed reply is wrapped as a handler so that routes holds one kind of entry. Scripting the
    // same method and path again replaces the earlier entry.
    d->routes.insert(routeKey(method, path), [reply](const Request &) { return reply; });
}

void ScriptedHttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    d->routes.insert(routeKey(method, path), std::move(handler));
}

void ScriptedHttpServer::queue(const QByteArray &method, const QString &path, QList<Reply> replies)
{
    // Adds to what is already waiting. With 500 and 200 queued over a route, the first request
    // gets 500, the second 200, and the third reaches the route.
    d->queued[routeKey(method, path)].append(replies);
}

void ScriptedHttpServer::setFallback(Reply reply)
{
    d->fallback = std::move(reply);
}

const QList<ScriptedHttpServer::Request> &ScriptedHttpServer::requests() const
{
    // This is the live list, which grows as requests arrive and is emptied by clearRequests();
    // copy it to keep a snapshot.
    return d->requests;
}

QList<ScriptedHttpServer::Request> ScriptedHttpServer::requestsFor(const QByteArray &method,
                                                                  const QString &path) const
{
    QList<Request> found;
    for (const Request &request : d->requests) {
        if (request.method == method.toUpper() && request.path == path)
            found.append(request);
    }
    return found;
}

int ScriptedHttpServer::count(const QByteArray &method, const QString &path) const
{
    return int(requestsFor(method, path).size());
}

void ScriptedHttpServer::clearRequests()
{
    // Forgets only the record; routes, queued replies and the fallback stay scripted.
    d->requests.clear();
}

void ScriptedHttpServer::Private::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        // A request may arrive in pieces, so the buffer is shared with the slot and lives as long
        // as the connection.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket, buffer] { readFrom(socket, buffer); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedHttpServer::Private::readFrom(QTcpSocket *socket, const std::shared_ptr<QByteArray> &buffer)
{
    buffer->append(socket->readAll());
    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    // For "GET /items?limit=5 HTTP/1.1" the path becomes "/items" and the query "limit=5". Neither
    // is percent-decoded, so routes must be scripted in the form sent.
    const QByteArray target = requestLine.value(1);
    const qsizetype queryStart = target.indexOf('?');
    request.path = QString::fromUtf8(queryStart < 0 ? target : target.left(queryStart));
    request.query = queryStart < 0 ? QString() : QString::fromUtf8(target.mid(queryStart + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Names are stored in lower case, so handlers and tests must look them up that way.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line: with headerEnd at 100 and a length of 10, the request is complete
    // at 114 bytes. Until then each new piece parses the head again from the start.
    if (buffer->size() < headerEnd + 4 + length)
        return; // wait for the rest of the body
    request.body = buffer->mid(headerEnd + 4, length);
    buffer->clear();
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);

    // Recorded before the reply is chosen, so a handler that calls count() sees its own request
    // included.
    requests.append(request);
    // Chosen now even when the reply is delayed, so queued replies are handed out in order of
    // arrival.
    const Reply reply = answer(request);

    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonFor(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty() && reply.status != 204)
        bytes += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        bytes += name + ": " + value + "\r\n";
    const QByteArray body = reply.status == 204 ? QByteArray() : reply.body;
    // When this is left out, the client can tell the end of the body only by the connection
    // closing.
    if (reply.sendContentLength)
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    // Zero stalls right after the head, a negative value not at all. For a body of 100 bytes and
    // stallAfter 10, Content-Length still says 100 but only 10 are sent, and the connection stays
    // open.
    const bool stall = reply.stallAfter >= 0;
    bytes += stall ? body.left(reply.stallAfter) : body;

    QPointer<QTcpSocket> target2(socket);
    auto send = [target2, bytes, stall] {
        // The client may have given up during the delay.
        if (!target2 || target2->state() != QAbstractSocket::ConnectedState)
            return;
        target2->write(bytes);
        // Closes only after the pending bytes are written, unlike abort().
        if (!stall)
            target2->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send);
    else
        send();
}

ScriptedHttpServer::Reply ScriptedHttpServer::Private::answer(const Request &request)
{
    const QString key = routeKey(request.method, request.path);
    auto queuedIt = queued.find(key);
    // A used-up queue stays in the map as an empty list, so it has to be checked before falling
    // through to the route.
    if (queuedIt != queued.end() && !queuedIt->isEmpty())
        return queuedIt->takeFirst();
    auto routeIt = routes.find(key);
    if (routeIt != routes.end())
        return (*routeIt)(request);
    return fallback;
}
