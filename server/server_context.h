#pragma once

#include "auth/login_throttle.h"
#include "http/blocking_pool.h"
#include "http/client_guards.h"
#include "auth/sms_gateway.h"
#include "server_options.h"
#include "store/database_config.h"

#include <QHostAddress>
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
    // Threads for work that waits on something outside (AI endpoint, SMS
    // command), off the worker threads: when all are busy, further requests
    // are answered 503 instead of queueing.
    std::unique_ptr<BlockingPool> outsideCalls;
    // Password hashing (Argon2id, 64 MiB each): a few at once, a short queue.
    std::unique_ptr<BlockingPool> hashing;
    // AI answers per user and day.
    mutable DailyQuota aiQuota;

    bool devMode() const { return options.devMode(); }
};

} // namespace srv
