#pragma once

#include "auth/login_throttle.h"
#include "http/client_guards.h"
#include "auth/sms_gateway.h"
#include "server_options.h"
#include "store/database_config.h"

#include <QHostAddress>
#include <QSemaphore>
#include <QString>

#include <memory>

namespace srv {

// What every worker thread shares: read-only settings plus the few
// thread-safe services. Each thread has its own database connection.
struct ServerContext
{
    ServerOptions options;
    DatabaseConfig database;
    QString avatarDir;
    SmsGateway sms;
    mutable LoginThrottle loginThrottle;
    QList<QHostAddress> trustedProxies;
    // Set up by ServerApp from the options.
    std::unique_ptr<ConnectionCounter> connections;
    std::unique_ptr<RateLimiter> rates;
    // Slots for work that waits on something outside (AI endpoint, SMS
    // command): when all are taken, further requests are answered 503
    // instead of piling up on the worker threads.
    std::unique_ptr<QSemaphore> blockingSlots;
    // Password hashing (Argon2id, 64 MiB each) at once.
    std::unique_ptr<QSemaphore> hashingSlots;
    // AI answers per user and day.
    mutable DailyQuota aiQuota;

    bool devMode() const { return options.devMode(); }
};

} // namespace srv
