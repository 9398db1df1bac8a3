/*
 * Reads one HTTP request from each client connection, asks a rule what to do with it, and then
 * drops it, holds it or replays it to the upstream service over a new socket. Control runs from
 * accept() through readRequest() to forward(), driven by socket signals, so the thread that owns
 * the proxy needs a running event loop. Each connection has its own buffer, while the rule and
 * both counters are shared in Private.
 */
#include "fault_proxy.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <stdexcept>

namespace {

// Where the head of an HTTP message ends (after "\r\n\r\n"), or -1.
qsizetype headEnd(const QByteArray &data)
{
    const qsizetype at = data.indexOf("\r\n\r\n");
    // The 4 skips the blank line itself: a match at 20 gives 24, the index of the first body byte.
    return at < 0 ? -1 : at + 4;
}

// The Content-Length of a message head; -1 when it has none.
qint64 contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        if (line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return -1;
}

// The head with its Connection header replaced by "Connection: close".
QByteArray withConnectionClose(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    QByteArray out;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Splitting leaves empty pieces after the last header; they are dropped here because the
        // closing blank line is added again after the loop.
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "connection")
            continue;
        out += line + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    return out;
}

} // namespace

struct FaultProxy::Private {
    quint16 upstreamPort = 0;
    QTcpServer server;
    Rule rule;
    int requests = 0;
    int broken = 0;

    void accept();
    void readRequest(QTcpSocket *client, const std::shared_ptr<QByteArray> &buffer);
    void forward(QPointer<QTcpSocket> client, QByteArray request, Fault fault);
};

FaultProxy::FaultProxy(quint16 upstreamPort)
    : d(std::make_unique<Private>())
{
    d->upstreamPort = upstreamPort;
    // Port 0 lets the system pick a free port, which baseUrl() then reads back.
    if (!d->server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("FaultProxy: cannot listen on 127.0.0.1");
    QObject::connect(&d->server, &QTcpServer::newConnection, &d->server, [p = d.get()] { p->accept(); });
}

// Defined here because unique_ptr needs the complete Private to delete it.
FaultProxy::~FaultProxy()
{
    d->server.close();
}

QString FaultProxy::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->server.serverPort());
}

void FaultProxy::setRule(Rule rule)
{
    // Applies to requests decided from now on; one already waiting out a delay keeps its decision.
    d->rule = std::move(rule);
}

int FaultProxy::requestCount() const
{
    return d->requests;
}

int FaultProxy::brokenCount() const
{
    return d->broken;
}

void FaultProxy::Private::accept()
{
    // One newConnection signal can stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket *client = server.nextPendingConnection()) {
        client->setParent(&server);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, buffer] { readRequest(client, buffer); });
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void FaultProxy::Private::readRequest(QTcpSocket *client, const std::shared_ptr<QByteArray> &buffer)
{
    buffer->append(client->readAll());
    const qsizetype end = headEnd(*buffer);
    if (end < 0)
        return;
    const QByteArray head = buffer->left(end);
    // A request without Content-Length gives -1, which counts as an empty body. With a head of 60
    // bytes and a length of 5, the request is complete at 65 bytes; until then each readyRead
    // comes back here.
    const qint64 length = std::max<qint64>(0, contentLength(head));
    if (buffer->size() < end + length)
        return;
    // One request per connection: later bytes are ignored.
    QObject::disconnect(client, &QTcpSocket::readyRead, nullptr, nullptr);
    const QByteArray body = buffer->mid(end, length);
    buffer->clear();

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    QString path = QString::fromLatin1(requestLine.value(1));
    if (const qsizetype query = path.indexOf(QLatin1Char('?')); query >= 0)
        path.truncate(query);

    // Counted before the rule runs, so a rule that reads requestCount() sees the current request
    // included.
    ++requests;
    const Decision decision = rule ? rule(method, path) : Decision{};
    const QByteArray request = withConnectionClose(head) + body;
    QPointer<QTcpSocket> guarded(client);
    switch (decision.fault) {
    case Fault::dropBefore:
        ++broken;
        client->abort();
        client->deleteLater();
        return;
    case Fault::hang:
        ++broken;
        return; // held until the client gives up
    case Fault::delay:
        // With the client as context, the timer dies with it. Passing Fault::pass means a delayed
        // request is answered normally and not counted as broken.
        QTimer::singleShot(decision.delayMs, client, [this, guarded, request] { forward(guarded, request, Fault::pass); });
        return;
    case Fault::pass:
    case Fault::dropAfter:
        forward(guarded, request, decision.fault);
        return;
    }
}

void FaultProxy::Private::forward(QPointer<QTcpSocket> client, QByteArray request, Fault fault)
{
    if (!client)
        return;
    // As a child of the client, the upstream socket is destroyed along with it.
    auto *upstream = new QTcpSocket(client);
    auto answer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto finish = [this, client, upstream, answer, done, fault] {
        // Several signals lead here, and the abort() below can itself emit disconnected; the
        // shared flag lets only the first call act.
        if (*done)
            return;
        *done = true;
        upstream->abort();
        if (!client)
            return;
        // An empty answer means the service refused or closed without replying, so this counts as
        // broken even under Fault::pass.
        if (fault == Fault::dropAfter || answer->isEmpty()) {
            ++broken;
            client->abort();
            client->deleteLater();
            return;
        }
        const qsizetype end = headEnd(*answer);
        const QByteArray out = end < 0 ? *answer : withConnectionClose(answer->left(end)) + answer->mid(end);
        client->write(out);
        client->disconnectFromHost();
    };
    QObject::connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
    QObject::connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, answer, finish] {
        answer->append(upstream->readAll());
        const qsizetype end = headEnd(*answer);
        if (end < 0)
            return;
        const qint64 length = contentLength(answer->left(end));
        // Without a Content-Length the end is unknown, so the answer is finished by the upstream's
        // disconnect instead.
        if (length >= 0 && answer->size() >= end + length) {
            answer->truncate(end + length);
            finish();
        }
    });
    QObject::connect(upstream, &QTcpSocket::disconnected, upstream, finish);
    // A refused connection never emits disconnected, so without this the client would be left
    // waiting.
    QObject::connect(upstream, &QTcpSocket::errorOccurred, upstream, [finish](QAbstractSocket::SocketError) { finish(); });
    upstream->connectToHost(QHostAddress::LocalHost, upstreamPort);
}
