#pragma once

#include "auth/login_throttle.h"
#include "auth/sms_gateway.h"
#include "server_options.h"
#include "store/database_config.h"

#include <QString>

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

    bool devMode() const { return options.devMode(); }
};

} // namespace srv
