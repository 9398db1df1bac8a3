#pragma once

// A small HTTP proxy on 127.0.0.1 (a free port) that stands between the
// program and a real service and breaks requests on purpose: it can delay
// one, drop the connection before the request reaches the service, or let
// the service answer and drop the connection before the answer reaches the
// program (the service then holds a change the program never heard of).
// One request per connection: every answer it passes on says
// "Connection: close", so the client never reuses a connection the proxy is
// about to close.
//
// Note: like scripted_http_server.h, this file reaches Qt Network through
// <QtNetwork/...>; the executables that use it link Qt6::Network.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>

class FaultProxy {
public:
    enum class Fault {
        pass,        // forwarded and answered
        delay,       // forwarded after `delayMs`
        dropBefore,  // the connection is closed; the service never sees the request
        dropAfter,   // the service answers; the connection is closed instead of passing it on
        hang,        // the request is held and never answered (the client's time limit ends it)
    };
    struct Decision {
        Fault fault = Fault::pass;
        int delayMs = 0;
    };
    // Decides the fate of each request from its method and path (without
    // query). Called once per request, on the proxy's thread.
    using Rule = std::function<Decision(const QByteArray &method, const QString &path)>;

    // A proxy for the service at `upstreamPort` on 127.0.0.1.
    explicit FaultProxy(quint16 upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // Replaces the rule (the default passes everything).
    void setRule(Rule rule);

    // Requests seen, and how many of them were broken (dropped or hung).
    int requestCount() const;
    int brokenCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
