#include "http/http_worker.h"

#include "http/blocking_pool.h"
#include "http/dispatcher.h"
#include "http/json.h"
#include "http/router.h"
#include "server_context.h"
#include "store/sql_connection.h"
#include "store/token_store.h"
#include "util/timestamp.h"

#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <map>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace srv {

QByteArray escapedForLog(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\') {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

void logRequest(const QByteArray &method, const QString &path, int status, double milliseconds)
{
    static std::mutex mutex;
    const QByteArray line = Timestamp::now().toLatin1() + ' ' + escapedForLog(method) + ' '
        + escapedForLog(path.toUtf8()) + ' ' + QByteArray::number(status) + ' '
        + QByteArray::number(milliseconds, 'f', 2) + "ms\n";
    std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

namespace {

struct RequestHead
{
    QByteArray method;
    QByteArray target;
    qint64 contentLength = -1;   // -1: none announced
    bool badLength = false;      // several or unreadable Content-Length values
    bool upgrade = false;
    QByteArray authorization;
};

// Reads the request line and the few headers the guard needs from a
// complete header block (without the blank line).
RequestHead readHead(const QByteArray &block)
{
    RequestHead head;
    const QList<QByteArray> lines = block.split('\n');
    qsizetype first = 0;
    while (first < lines.size() && lines.at(first).trimmed().isEmpty())
        ++first;   // blank lines before a request are allowed
    if (first < lines.size()) {
        const QList<QByteArray> parts = lines.at(first).trimmed().split(' ');
        head.method = parts.value(0);
        head.target = parts.value(1);
    }
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0 || (head.contentLength >= 0 && head.contentLength != length))
                head.badLength = true;
            else
                head.contentLength = length;
        } else if (name == "upgrade") {
            head.upgrade = true;
        } else if (name == "authorization") {
            head.authorization = value;
        }
    }
    return head;
}

// What the guard knows about one connection.
struct ConnectionState
{
    QByteArray head;            // the current request's header block so far
    qsizetype headLength = -1;  // bytes up to and including the blank line, once known
    qint64 received = 0;        // bytes of the current request(s) since the last answer
    qint64 limit = GuardedTcpServer::kMaxHeaderBytes;
    qint64 complete = -1;       // `received` at which the announced body is in
    qint64 draining = -1;       // after an early refusal: body bytes still to drop
    QTimer timer;
};

// A body announced with a refused request is read and dropped (never kept)
// up to this size before the connection closes, so the client, still
// sending, gets to read the answer instead of a reset connection.
constexpr qint64 kMaxDrainBytes = 128LL * 1024 * 1024;

void refuse(QTcpSocket *socket, int status, const QByteArray &reason, const QString &detail,
            ConnectionState *drainFor = nullptr, qint64 bodyLeft = 0)
{
    Json body = Json::object();
    body["detail"] = detail.toStdString();
    const QByteArray text = dumpJson(body);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                  + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                  + QByteArray::number(text.size()) + "\r\n\r\n" + text);
    socket->flush();
    socket->skip(socket->bytesAvailable());
    if (drainFor && bodyLeft > 0 && bodyLeft <= kMaxDrainBytes) {
        drainFor->draining = bodyLeft;
        return;
    }
    socket->disconnectFromHost();
}

} // namespace

GuardedTcpServer::GuardedTcpServer(const Router &router, const ServerContext &context,
                                   TokenCheck tokenValid, QObject *parent)
    : QTcpServer(parent), _router(router), _context(context), _tokenValid(std::move(tokenValid))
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
    const QHostAddress peerAddress = socket->peerAddress();
    const QString peer = clientKey(peerAddress, {}, {});
    const bool exempt = isTrustedProxy(peerAddress, _context.trustedProxies);
    ConnectionCounter &counter = *_context.connections;
    if (!counter.open(peer, exempt)) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        refuse(socket, 503, "Service Unavailable", QStringLiteral("连接数过多，请稍后重试"));
        if (_context.options.requestLog)
            logRequest("-", QStringLiteral("(connection refused: too many connections)"), 503, 0);
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        return;
    }
    connect(socket, &QObject::destroyed, [&counter, peer, exempt] { counter.close(peer, exempt); });

    auto state = std::make_shared<ConnectionState>();
    const int readTimeoutMs = _context.options.readTimeoutSeconds * 1000;
    const int idleTimeoutMs = _context.options.idleTimeoutSeconds * 1000;
    const bool log = _context.options.requestLog;
    state->timer.setSingleShot(true);
    QObject::connect(&state->timer, &QTimer::timeout, socket, [socket, log] {
        if (log)
            logRequest("-", QStringLiteral("(connection closed: time-out)"), 408, 0);
        socket->abort();
    });
    state->timer.start(idleTimeoutMs);

    const Router &router = _router;
    const TokenCheck &tokenValid = _tokenValid;
    // Connected before the HTTP server's own handler, so this runs first on
    // every read and sees the bytes before they are buffered.
    connect(socket, &QTcpSocket::readyRead, socket, [socket, state, &router, &tokenValid, readTimeoutMs, log] {
        const qint64 available = socket->bytesAvailable();
        if (state->draining >= 0) {
            state->draining -= socket->skip(available);
            if (state->draining <= 0) {
                state->draining = -1;
                socket->disconnectFromHost();
            }
            return;
        }
        if (state->received == 0 && available > 0)
            state->timer.start(readTimeoutMs);   // the whole request must be in by then
        if (state->headLength < 0) {
            const qint64 room = kMaxHeaderBytes + 4 - state->head.size();
            state->head += socket->peek(std::min(available, std::max<qint64>(room, 0)));
            const qsizetype end = state->head.indexOf("\r\n\r\n");
            if (end >= 0) {
                state->headLength = end + 4;
                const RequestHead head = readHead(state->head.left(end));
                if (head.upgrade) {
                    refuse(socket, 400, "Bad Request", QStringLiteral("不支持协议升级"));
                    if (log)
                        logRequest(head.method, QStringLiteral("(connection closed: upgrade refused)"), 400, 0);
                    return;
                }
                qint64 routeLimit = router.bodyLimitFor(head.method, head.target);
                // Large bodies only for callers with a valid token: a
                // stranger cannot make the service hold megabytes.
                if (routeLimit > kDefaultBodyLimit && !(tokenValid && tokenValid(head.authorization)))
                    routeLimit = kDefaultBodyLimit;
                if (head.badLength || head.contentLength > routeLimit) {
                    // What of the body came with the headers is dropped with them.
                    const qint64 bodyLeft = head.badLength ? 0 : head.contentLength - (state->received + available - state->headLength);
                    refuse(socket, head.badLength ? 400 : 413, head.badLength ? "Bad Request" : "Payload Too Large",
                           head.badLength ? QStringLiteral("请求长度不正确") : QStringLiteral("请求内容过大"),
                           state.get(), bodyLeft);
                    if (log)
                        logRequest(head.method, QStringLiteral("(connection closed: body too large)"),
                                   head.badLength ? 400 : 413, 0);
                    return;
                }
                // Chunked bodies carry some framing on top of the data.
                state->limit = state->headLength + routeLimit + routeLimit / 8 + 4096;
                if (head.contentLength >= 0)
                    state->complete = state->headLength + head.contentLength;
            } else if (state->head.size() > kMaxHeaderBytes) {
                refuse(socket, 431, "Request Header Fields Too Large", QStringLiteral("请求头过大"));
                if (log)
                    logRequest("-", QStringLiteral("(connection closed: header too large)"), 431, 0);
                return;
            }
        }
        state->received += available;
        if (state->received > state->limit) {
            refuse(socket, 413, "Payload Too Large", QStringLiteral("请求内容过大"));
            if (log)
                logRequest("-", QStringLiteral("(connection closed: body too large)"), 413, 0);
            return;
        }
        // The request is in: it is handled now, without a deadline.
        if (state->complete >= 0 && state->received >= state->complete)
            state->timer.stop();
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [state, idleTimeoutMs] {
        if (state->draining >= 0)
            return;   // the refusal itself; the connection closes once drained
        // An answer went out: the next request starts from scratch.
        state->head.clear();
        state->headLength = -1;
        state->received = 0;
        state->limit = kMaxHeaderBytes;
        state->complete = -1;
        state->timer.start(idleTimeoutMs);
    });
    addPendingConnection(socket);
}

HttpFront::HttpFront(const Router &router, const ServerContext &context, SqlConnection &db,
                     QObject *parent)
    : QAbstractHttpServer(parent), _router(router), _context(context), _db(db),
      _mailbox(std::make_shared<Mailbox>())
{
    _mailbox->front = this;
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

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One answer as it goes on the wire.
QByteArray wireAnswer(const Response &response)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
        + "\r\nContent-Type: " + response.contentType
        // Answers are read as what Content-Type says, never sniffed (an
        // uploaded avatar cannot turn into a page).
        + "\r\nX-Content-Type-Options: nosniff\r\n";
    for (const auto &[key, value] : response.headers)
        text += key + ": " + value + "\r\n";
    text += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    text += response.body;
    return text;
}

} // namespace

// The answers of one connection, written in the order its requests came
// even when an earlier one is finished later (on a pool) than a later one.
class AnswerQueue : public QObject
{
public:
    explicit AnswerQueue(QTcpSocket *socket) : QObject(socket), _socket(socket) {}

    static AnswerQueue *of(QTcpSocket *socket)
    {
        for (QObject *child : socket->children()) {
            if (auto *queue = dynamic_cast<AnswerQueue *>(child))
                return queue;
        }
        return new AnswerQueue(socket);
    }

    quint64 reserve() { return _next++; }
    void fill(quint64 ticket, QByteArray answer)
    {
        _ready.emplace(ticket, std::move(answer));
        for (auto it = _ready.find(_first); it != _ready.end(); it = _ready.find(_first)) {
            _socket->write(it->second);
            _ready.erase(it);
            ++_first;
        }
    }

private:
    QTcpSocket *_socket;
    quint64 _next = 0;
    quint64 _first = 0;
    std::map<quint64, QByteArray> _ready;
};

HttpFront::~HttpFront()
{
    // Work still running on a pool finds no one to come back to.
    std::lock_guard lock(_mailbox->mutex);
    _mailbox->front = nullptr;
}

bool HttpFront::handleRequest(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();

    auto request = std::make_shared<Request>();
    request->method = methodName(httpRequest.method());
    const QUrl url = httpRequest.url();
    const QByteArray encodedPath = url.path(QUrl::FullyEncoded).toUtf8();
    request->segments = splitPath(encodedPath);
    request->path = QLatin1Char('/') + request->segments.join(QLatin1Char('/'));
    if (encodedPath.endsWith('/') && request->segments.size() > 0)
        request->path += QLatin1Char('/');
    request->query = QUrlQuery(url);
    request->headers = httpRequest.headers();
    request->body = httpRequest.body();
    request->peer = httpRequest.remoteAddress();
    request->client = clientKey(request->peer, request->header("X-Forwarded-For"), _context.trustedProxies);
    request->db = &_db;
    request->context = &_context;

    const Response response = dispatch(_router, *request);

    QPointer<AnswerQueue> answers = AnswerQueue::of(socket);
    const quint64 ticket = answers->reserve();
    const bool log = _context.options.requestLog;
    auto answer = [answers, ticket, request, timer, log](const Response &reply) {
        if (log)
            logRequest(request->method, request->path, reply.status, double(timer->nsecsElapsed()) / 1e6);
        if (answers)
            answers->fill(ticket, wireAnswer(reply));
    };
    if (!response.later) {
        answer(response);
        return true;
    }

    // Slow work goes to its pool; this thread serves other requests
    // meanwhile and finishes this one when the work is done.
    const std::shared_ptr<LaterAnswer> later = response.later;
    std::shared_ptr<Mailbox> mailbox = _mailbox;
    // Back on this thread: `then`, or what `work` threw.
    const auto comeBack = [later, mailbox, request, answer](std::exception_ptr failure) {
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->front)
            return;
        QMetaObject::invokeMethod(mailbox->front, [later, request, answer, failure] {
            answer(resume(*request, [&](Request &again) {
                if (failure)
                    std::rethrow_exception(failure);
                return later->then(again);
            }));
        }, Qt::QueuedConnection);
    };
    const bool started = later->pool && later->pool->tryStart(
        [later, comeBack] {
            std::exception_ptr failure;
            try {
                later->work();
            } catch (...) {
                failure = std::current_exception();
            }
            comeBack(failure);
        },
        [later, comeBack, request] {
            // Waited too long for a thread: busy, as if the pool had been full.
            if (later->refused) {
                later->then = [refused = later->refused](Request &again) -> Response {
                    refused(again);
                    throw HttpError(503, QStringLiteral("服务繁忙，请稍后重试"));
                };
                comeBack({});
            } else {
                comeBack(std::make_exception_ptr(HttpError(503, QStringLiteral("服务繁忙，请稍后重试"))));
            }
        });
    if (!started) {
        answer(resume(*request, [&](Request &again) {
            if (later->refused)
                later->refused(again);
            return Response::error(503, QStringLiteral("服务繁忙，请稍后重试"));
        }));
    }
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
    SqlConnection *db = _db.get();
    auto *tcp = new GuardedTcpServer(_router, _context, [db](const QByteArray &authorization) {
        try {
            return TokenStore(*db).resolve(bearerToken(authorization)).has_value();
        } catch (const std::exception &) {
            return false;
        }
    });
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
