#pragma once

#include "http/client_guards.h"
#include "http/http_request.h"
#include "http/http_response.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace srv {

// Who may call a route.
enum class Access {
    Public,        // no token needed (login, register, SMS, static files)
    User,          // a valid bearer token is required (401 otherwise)
    OptionalUser,  // a token is used when sent; an invalid one is still 401
};

inline constexpr qint64 kDefaultBodyLimit = 1 * 1024 * 1024;

struct RouteOptions
{
    Access access = Access::User;
    qint64 maxBody = kDefaultBodyLimit;   // larger bodies are answered 413
    QString tooLargeDetail;               // the 413 detail; a generic one when empty
    RateClass rate = RateClass::General;  // which per-client budget a call takes from
};

// Sign-in requests carry a name and a password or a phone and a code.
inline constexpr qint64 kSignInBodyLimit = 8 * 1024;

// Bodies sent to paths no route knows: enough for an error answer, no more.
inline constexpr qint64 kUnknownRouteBodyLimit = 64 * 1024;

using Handler = std::function<Response(Request &)>;

// Method + path dispatch. Patterns are slash-separated segments, literal or
// "{name}" (one whole segment); empty segments are ignored, so "/persons/" and
// "/persons" are the same path. When several routes match, the one with more
// literal segments wins ("/persons/search" before "/persons/{id}").
class Router
{
public:
    void add(const QByteArray &method, const QString &pattern, Handler handler,
             RouteOptions options = {});
    void get(const QString &p, Handler h, RouteOptions o = {}) { add("GET", p, std::move(h), o); }
    void post(const QString &p, Handler h, RouteOptions o = {}) { add("POST", p, std::move(h), o); }
    void put(const QString &p, Handler h, RouteOptions o = {}) { add("PUT", p, std::move(h), o); }
    void patch(const QString &p, Handler h, RouteOptions o = {}) { add("PATCH", p, std::move(h), o); }
    void del(const QString &p, Handler h, RouteOptions o = {}) { add("DELETE", p, std::move(h), o); }

    struct Route
    {
        QByteArray method;
        QStringList segments;   // "{x}" for placeholders
        int literals = 0;
        Handler handler;
        RouteOptions options;
    };

    struct Match
    {
        const Route *route = nullptr;
        QStringList params;
        bool pathKnown = false;   // some route has this path with another method
    };

    Match match(const QByteArray &method, const QStringList &segments) const;
    // The largest body any route accepts.
    qint64 largestBodyLimit() const;
    // The body limit of the route a request line names ("POST", "/persons/?x=1"),
    // read as soon as the request's headers are in.
    qint64 bodyLimitFor(const QByteArray &method, const QByteArray &target) const;

private:
    std::vector<Route> _routes;
};

// Splits a percent-encoded path into decoded, non-empty segments.
QStringList splitPath(const QByteArray &encodedPath);

} // namespace srv
