#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (a free port) that answers with
// scripted replies and records every request, for tests of the HTTP layer
// and the clients built on it. One request per connection
// ("Connection: close").
//
// Note: this file reaches Qt Network through <QtNetwork/...>; the executables
// that use it link Qt6::Network (through App or explicitly).

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <utility>

class QTcpServer;
class QTcpSocket;

class ScriptedHttpServer {
public:
    struct Request {
        QByteArray method;
        QString path;       // without the query
        QString query;      // the raw query text, without "?"
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
        // The body parsed as JSON (discarded value when it is not JSON).
        nlohmann::ordered_json json() const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Milliseconds to wait before answering.
        int delayMs = 0;
        // False: no Content-Length header (the body ends when the
        // connection closes), unless `headers` names one itself.
        bool sendContentLength = true;
        // At least 0: only the first this many bytes of the body are sent and
        // the connection is then kept open without sending more.
        int stallAfter = -1;
    };
    using Handler = std::function<Reply(const Request &)>;

    // A reply whose body is `body` serialised as JSON.
    static Reply json(int status, const nlohmann::ordered_json &body, int delayMs = 0);
    // A reply with a raw body.
    static Reply raw(int status, const QByteArray &body,
                     const QByteArray &contentType = "text/plain", int delayMs = 0);

    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer &) = delete;
    ScriptedHttpServer &operator=(const ScriptedHttpServer &) = delete;

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    quint16 port() const;

    // Answers every `method` request for `path` (without query) with `reply`
    // or with what `handler` returns; a later call replaces an earlier one.
    void on(const QByteArray &method, const QString &path, Reply reply);
    void on(const QByteArray &method, const QString &path, Handler handler);
    // Answers the next requests for the route with these replies in order;
    // when they are used up, the route's `on` reply (or the fallback) answers.
    void queue(const QByteArray &method, const QString &path, QList<Reply> replies);
    // The answer to requests nothing is scripted for (404 {"detail":"not scripted"}).
    void setFallback(Reply reply);

    // Every request received, in order.
    const QList<Request> &requests() const;
    // The requests for one route.
    QList<Request> requestsFor(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    void clearRequests();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
