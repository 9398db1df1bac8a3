/*
 * Brings the service up and down around one listening socket shared by several worker threads. The
 * constructor only fills the shared context from the options; start() does the steps that can
 * fail, in the order folders, database, router, socket, workers, because the workers need all the
 * others. Each worker gets the router, the context and the socket's descriptor. stop() ends the
 * workers, and the destructor then drains the pools while the context still exists.
 */
#include "server_app.h"

#include "http/http_worker.h"
#include "store/migrations.h"
#include "store/sql_connection.h"

#include <QDir>
#include <QHostAddress>
#include <QMetaObject>

#include <algorithm>

namespace srv {

ServerApp::ServerApp(ServerOptions options) : _context(std::make_unique<ServerContext>())
{
    // Moved in first: everything below reads the options from their final place in the context.
    _context->options = std::move(options);
    _context->sms = SmsGateway(_context->options.smsCommand);
    const ServerOptions &o = _context->options;
    for (const QString &proxy : o.trustedProxies)
        _context->trustedProxies.append(QHostAddress(proxy));
    _context->connections = std::make_unique<ConnectionCounter>(o.maxConnections, o.maxConnectionsPerPeer);
    _context->rates = std::make_unique<RateLimiter>(o.rateScale);
    _context->outsideCalls = std::make_unique<BlockingPool>(QStringLiteral("outside-calls"), o.blockingSlots);
    // At least two hashers even with one worker; with four workers the pool gets 4 and 256.
    const int hashers = std::max(2, o.workerCount());
    // A sign-in waits up to 5 s for its hash to start, then hears "busy".
    _context->hashing = std::make_unique<BlockingPool>(QStringLiteral("password-hashing"), hashers, 64 * hashers, 5000);
}

ServerApp::~ServerApp()
{
    // Workers go first, as they could still hand work to the pools.
    stop();
    // Work still running on the pools uses the rest of the context: wait
    // for it before anything else goes.
    _context->outsideCalls.reset();
    _context->hashing.reset();
}

bool ServerApp::start(QString *error)
{
    ServerOptions &options = _context->options;
    QDir data(options.dataDir);
    // mkpath also succeeds for a folder that already exists, so a restart passes.
    if (!data.mkpath(QStringLiteral(".")) || !data.mkpath(QStringLiteral("avatars"))) {
        *error = QStringLiteral("cannot create the data folder ") + options.dataDir;
        return false;
    }
    _context->avatarDir = data.filePath(QStringLiteral("avatars"));
    try {
        _context->database = options.databaseUrl.isEmpty()
            ? DatabaseConfig::sqlite(options.databasePath())
            : DatabaseConfig::fromUrl(options.databaseUrl);
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    try {
        // This connection lives only for the migrations and is closed before any worker starts.
        SqlConnection db(_context->database);
        Migrations::run(db);
    } catch (const std::exception &e) {
        *error = QStringLiteral("database setup failed: ") + QString::fromUtf8(e.what());
        return false;
    }

    _router = buildRouter();
    if (!_listener.listen(QHostAddress(options.listenAddress), quint16(options.port))) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(options.listenAddress)
                     .arg(options.port)
                     .arg(_listener.errorString());
        return false;
    }
    // The workers accept; this server only owns the socket.
    _listener.pauseAccepting();

    const int count = options.workerCount();
    for (int i = 0; i < count; ++i) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("http-worker-%1").arg(i));
        auto *worker = new HttpWorker(_router, *_context, _listener.socketDescriptor());
        // Moved before the thread starts, so the queued start call runs on the worker's own
        // thread.
        worker->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
        thread->start();
        // Recorded before the result is known, so stop() also cleans up a worker that failed to
        // start.
        _threads.push_back(thread);
        _workers.push_back(worker);
        bool started = false;
        // Blocks until the worker has answered, which needs its event loop running and keeps
        // `started` valid meanwhile.
        QMetaObject::invokeMethod(worker, &HttpWorker::start, Qt::BlockingQueuedConnection, &started);
        if (!started) {
            *error = QStringLiteral("a worker thread could not start (see the log)");
            stop();
            return false;
        }
    }
    return true;
}

void ServerApp::stop()
{
    // Done before quit(): a blocking call to a thread whose event loop has ended would never
    // return.
    for (HttpWorker *worker : _workers)
        QMetaObject::invokeMethod(worker, &HttpWorker::stop, Qt::BlockingQueuedConnection);
    for (QThread *thread : _threads) {
        thread->quit();
        thread->wait();
        delete thread;
    }
    // Emptied so that a second stop(), such as the destructor's, finds nothing to end.
    _workers.clear();
    _threads.clear();
    _listener.close();
}

quint16 ServerApp::port() const
{
    // Asks the socket, not the options: with port 0 the system picks the number.
    return _listener.serverPort();
}

QString ServerApp::endpoint() const
{
    const QHostAddress address = _listener.serverAddress();
    QString host = address.toString();
    // ::1 on port 8080 gives [::1]:8080.
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return host + u':' + QString::number(port());
}

} // namespace srv
