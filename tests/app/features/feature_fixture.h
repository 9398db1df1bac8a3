#pragma once

// Shared pieces of the feature tests: a real local database in a temporary
// folder with the account the services send (a FixedTokenSource), scripted
// answers on loopback for edge statuses, the reference service for whole
// roads, and a counter of refused tokens.

#include "../models/json_qtest.h"
#include "scripted_http_server.h"
#include "test_platform.h"
#include "test_wait.h"

#include "models/model.h"
#include "providers/auth_provider.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/fixed_token_source.h"
#include "services/http_client.h"
#include "services/local_database.h"
#include "services/service_settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace Features {

// A fresh database file per test, and the account services built over it
// send (signed out until a test sets a token).
struct LocalStoreFixture {
    QTemporaryDir dir;
    LocalDatabase db{dir.path()};
    FixedTokenSource account;
};

// Counts the refused tokens `account` is told about while alive.
struct UnauthorizedCounter {
    FixedTokenSource &account;
    int calls = 0;
    explicit UnauthorizedCounter(FixedTokenSource &source)
        : account(source)
    {
        account.onRejected = [this] { ++calls; };
    }
    ~UnauthorizedCounter() { account.onRejected = nullptr; }
};

inline std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

inline QStringList keyList(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

inline QStringList idsOf(const std::vector<Json> &rows)
{
    QStringList ids;
    for (const Json &row : rows)
        ids << jStr(row.contains("id") ? row.at("id") : Json());
    return ids;
}

template<typename Records>
QStringList recordIds(const Records &records)
{
    QStringList ids;
    for (const auto &r : records)
        ids << r.id();
    return ids;
}

// A query value of a scripted request ("" when absent, the key alone gives
// an empty text too).
inline QString queryValue(const ScriptedHttpServer::Request &request, const QString &key)
{
    for (const QString &part : request.query.split(QLatin1Char('&'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString k = eq < 0 ? part : part.left(eq);
        if (k == key)
            return eq < 0 ? QString() : QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8());
    }
    return QString();
}

// Signs a new user up on the reference service (an unknown name is
// registered) and gives the token and the user id.
struct SignedIn {
    QString token;
    QString userId;
};

// The signed-in account itself (for the sync manager).
inline std::unique_ptr<AuthProvider> signUpAccount(const QString &baseUrl, const QString &name)
{
    ServiceSettings::overrideBaseUrl(baseUrl);
    auto auth = std::make_unique<AuthProvider>();
    auth->setBaseUrl(baseUrl);
    TestWait::await(auth->login(name, QStringLiteral("secret123")));
    if (!auth->isLoggedIn())
        throw std::runtime_error("sign-up failed: " + auth->error().value_or(QString()).toStdString());
    return auth;
}

inline SignedIn signUp(const QString &baseUrl, const QString &name)
{
    const auto auth = signUpAccount(baseUrl, name);
    return {*auth->token(), auth->userId()};
}

// Whether the service answers `path` with something other than 404 (a
// service build without that group of routes answers 404).
inline bool serviceHasRoute(const QString &baseUrl, const QString &path, const QString &token)
{
    const HttpResponse response =
        TestWait::await(HttpClient::get(QUrl(baseUrl + path), ApiClient::headersFor(token)));
    return response.statusCode != 404;
}

} // namespace Features
