#pragma once

#include "models/update_info.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Asks the service which release is current (GET <base>/app/version).
//
// check() never fails: any other status than 200, a body that is not a JSON
// object, no connection, or no answer within the time limit gives none. The
// request carries no Authorization header (the version is public and the
// check runs before and after sign-in alike).
//
//   UpdateService &updates = ...;   // one instance, made at start-up
//   const std::optional<UpdateInfo> info = co_await updates.check();
//   if (info && (info->hasUpdate() || info->isForced())) ...
class UpdateService {
public:
    using BaseUrl = std::function<QString()>;
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{8000};

    // `baseUrl` gives the service address at each check (default: the
    // configured one, ServiceSettings::baseUrl).
    explicit UpdateService(BaseUrl baseUrl = {},
                           std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    QCoro::Task<std::optional<UpdateInfo>> check() const;

    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }

private:
    BaseUrl m_baseUrl;
    std::chrono::milliseconds m_timeLimit;
};
