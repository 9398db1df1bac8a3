#pragma once

#include "http/json.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <optional>

namespace srv {

class SqlConnection;
struct ServerContext;

// The signed-in caller, resolved from the bearer token.
struct AuthUser
{
    QString userId;
    QString deviceId;   // the service's device id the token was issued to, or empty
    QString tokenHash;
    QString sessionStartedAt;   // the sign-in this token's refresh chain began with
};

struct Request
{
    QByteArray method;                          // "GET", "POST", ...
    QString path;                               // decoded path, no query
    QStringList segments;                       // decoded, non-empty path segments
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;
    QString client;                             // what per-client limits count against (clientKey)

    QStringList params;                         // values of the route's {placeholders}
    std::optional<AuthUser> auth;               // set for routes that take a token
    SqlConnection *db = nullptr;                // this worker thread's connection
    const ServerContext *context = nullptr;

    // Header value by case-insensitive name; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasQuery(const QString &key) const { return query.hasQueryItem(key); }
    QString queryValue(const QString &key) const;
    // Query value as an integer within [min, max]; `fallback` when the key is
    // absent or empty; 400 when it is not a whole number.
    qint64 queryInt(const QString &key, qint64 fallback, qint64 min, qint64 max) const;

    // The body decoded as JSON; 400 with a detail when it is not JSON.
    Json jsonBody() const;
    // The body as a JSON object; 400 when it is anything else.
    Json jsonObject() const;

    const AuthUser &user() const;
    const QString &userId() const { return user().userId; }
    SqlConnection &database() const { return *db; }
    const QString &param(int index) const { return params.at(index); }
};

} // namespace srv
