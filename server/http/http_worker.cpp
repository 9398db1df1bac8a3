#include "http/http_worker.h"

#include "http/dispatcher.h"
#include "http/json.h"
#include "http/router.h"
#include "server_context.h"
#include "store/sql_connection.h"
#include "util/timestamp.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace srv {

void logRequest(const QByteArray &method, const QString &path, int status, double milliseconds)
{
    static std::mutex mutex;
    const QByteArray line = Timestamp::now().toLatin1() + ' ' + method + ' ' + path.toUtf8() + ' '
        + QByteArray::number(status) + ' ' + QByteArray::number(milliseconds, 'f', 2) + "ms\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

namespace {

// The Content-Length of the request whose header block starts `head`, or -1.
qint64 announcedLength(const QByteArray &head)
{
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return -1;
    for (const QByteArray &line : head.left(end).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
            bool ok = false;
            const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
            return ok ? length : -1;
        }
    }
    return -1;
}

} // namespace

GuardedTcpServer::GuardedTcpServer(qint64 maxUnansweredBytes, QObject *parent)
    : QTcpServer(parent), _maxUnanswered(maxUnansweredBytes)
{
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        ::close(int(handle));
        return;
    }
    // Connected before the HTTP server's own handler, so this runs first on
    // every read: it counts what arrived since the last answer.
    auto unanswered = std::make_shared<qint64>(0);
    const qint64 limit = _maxUnanswered;
    connect(socket, &QTcpSocket::readyRead, socket, [socket, unanswered, limit] {
        // A request that announces a body larger than any route takes is
        // refused before its body arrives.
        const bool tooLarge = *unanswered == 0 && announcedLength(socket->peek(8192)) > limit;
        // The HTTP server reads everything in its own handler after this one.
        *unanswered += socket->bytesAvailable();
        if (tooLarge || *unanswered > limit) {
            Json body = Json::object();
            body["detail"] = "请求内容过大";
            const QByteArray text = dumpJson(body);
            socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                          "Connection: close\r\nContent-Length: "
                          + QByteArray::number(text.size()) + "\r\n\r\n" + text);
            socket->flush();
            socket->disconnectFromHost();
            socket->readAll();
            logRequest("-", QStringLiteral("(connection closed: body too large)"), 413, 0);
        }
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [unanswered] { *unanswered = 0; });
    addPendingConnection(socket);
}

HttpFront::HttpFront(const Router &router, const ServerContext &context, SqlConnection &db,
                     QObject *parent)
    : QAbstractHttpServer(parent), _router(router), _context(context), _db(db)
{
}

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

} // namespace

bool HttpFront::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    QElapsedTimer timer;
    timer.start();

    Request request;
    request.method = methodName(httpRequest.method());
    const QUrl url = httpRequest.url();
    const QByteArray encodedPath = url.path(QUrl::FullyEncoded).toUtf8();
    request.segments = splitPath(encodedPath);
    request.path = QLatin1Char('/') + request.segments.join(QLatin1Char('/'));
    if (encodedPath.endsWith('/') && request.segments.size() > 0)
        request.path += QLatin1Char('/');
    request.query = QUrlQuery(url);
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    request.peer = httpRequest.remoteAddress();
    request.db = &_db;
    request.context = &_context;

    const Response response = dispatch(_router, request);

    QHttpServerResponder responder = makeResponder(httpRequest, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    responder.writeHeader("Content-Type", response.contentType);
    for (const auto &[key, value] : response.headers)
        responder.writeHeader(key, value);
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);

    if (_context.options.requestLog)
        logRequest(request.method, request.path, response.status, double(timer.nsecsElapsed()) / 1e6);
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest answers everything; kept for completeness.
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}

HttpWorker::HttpWorker(const Router &router, const ServerContext &context, qintptr listeningSocket)
    : _router(router), _context(context), _socket(listeningSocket)
{
}

HttpWorker::~HttpWorker() = default;

bool HttpWorker::start()
{
    try {
        _db = std::make_unique<SqlConnection>(_context.database);
    } catch (const std::exception &error) {
        qCritical().noquote() << "worker could not open the database:" << error.what();
        return false;
    }
    auto *tcp = new GuardedTcpServer(_router.largestBodyLimit() + 256 * 1024);
    const int descriptor = ::dup(int(_socket));
    if (descriptor < 0 || !tcp->setSocketDescriptor(descriptor)) {
        qCritical().noquote() << "worker could not use the listening socket:" << tcp->errorString();
        delete tcp;
        return false;
    }
    // Take one connection per wake-up so the threads share them.
    tcp->setMaxPendingConnections(1);
    _front = new HttpFront(_router, _context, *_db, this);
    _front->bind(tcp);
    return true;
}

void HttpWorker::stop()
{
    delete _front;
    _front = nullptr;
    _db.reset();
}

} // namespace srv
