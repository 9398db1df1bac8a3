/*
 * Wires the client's sign-in objects to one loopback server and gives tests short ways to seed,
 * perform and inspect a sign-in. The constructor sets addresses and database before the signal spy
 * is attached, and the destructor undoes this in reverse.
 */
#pragma once

// A signed-out AuthProvider on in-memory platform doubles, talking to a
// scripted loopback service; and an AuthService sending `account`.

#include "scripted_http_server.h"
#include "test_platform.h"
#include "test_wait.h"

#include "providers/auth_provider.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/local_database.h"
#include "services/fixed_token_source.h"
#include "services/service_settings.h"
#include "services/device_info_native.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// Members are built in declaration order, so the platform doubles exist before the database and
// the provider, and outlive both.
struct AuthFixture {
    TestPlatform platform;
    ScriptedHttpServer server;
    QTemporaryDir dbDir;
    LocalDatabase db{dbDir.path()};
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<QSignalSpy> changes;
    FixedTokenSource account;
    AuthService service{&account};

    AuthFixture()
    {
        ServiceSettings::overrideBaseUrl(server.baseUrl());
        service.setBaseUrl(server.baseUrl());
        DeviceInfoNative::setCachedDisplayName(QString());
        auth = std::make_unique<AuthProvider>();
        auth->setBaseUrl(server.baseUrl());
        auth->setLocalDatabase(&db);
        // Attached last, so signals raised during setup are not counted.
        changes = std::make_unique<QSignalSpy>(auth.get(), &AuthProvider::changed);
    }

    ~AuthFixture()
    {
        // The spy watches the provider and goes first. The address override is static and would
        // otherwise reach the next test.
        changes.reset();
        auth.reset();
        ServiceSettings::overrideBaseUrl(QString());
    }

    std::optional<QString> pref(const QString &key) const { return platform.preferences.getString(key); }
    std::optional<QString> secret(const QString &key) const
    {
        // A missing entry gives nullopt, which stays distinct from a stored empty text.
        return platform.credentials.secrets.contains(key)
            ? std::optional<QString>(platform.credentials.secrets.value(key))
            : std::nullopt;
    }

    // A stored sign-in as a previous run leaves it.
    void storeSignIn(const QString &token, const Json &user)
    {
        // Bypasses the provider, which learns of this sign-in only when it loads it.
        platform.credentials.secrets.insert(QStringLiteral("auth_token"), token);
        platform.preferences.setString(QStringLiteral("auth_user"), QString::fromStdString(user.dump()));
    }

    // Signs in through a scripted password login.
    void signIn(const QString &token = QStringLiteral("tok-1"))
    {
        server.queue("POST", QStringLiteral("/auth/login"),
                     {ScriptedHttpServer::json(200, {{"token", token.toStdString()},
                                                     {"user", {{"id", 7}, {"username", "alice"}}},
                                                     {"device", {{"id", "dev-1"}}}})});
        TestWait::await(auth->login(QStringLiteral("alice"), QStringLiteral("secret-pw")));
        // Forgets the login's own request and signals, so a test counts only what it causes
        // afterwards. The separate `account` source is not given this token.
        server.clearRequests();
        changes->clear();
    }
};
