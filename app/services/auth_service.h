#pragma once

#include "models/json.h"
#include "services/http_client.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

// The small client for the device and feedback endpoints of the account.
// One instance for the run (instance()); callers set `token` from
// AuthProvider::token() just before each call.
class AuthService {
public:
    static AuthService &instance();

    // The service's base address; the configured one unless set.
    QString baseUrl() const;
    void setBaseUrl(const QString &url) { m_baseUrl = url; }

    std::optional<QString> token;

    // POST /auth/devices/register {"device_id", "device_type", "device_name"}:
    // the decoded answer on status 200, otherwise none. Transport failures and
    // a 200 body that is not JSON are thrown.
    QCoro::Task<std::optional<Json>> registerDevice(QString deviceId, QString deviceName,
                                                    std::optional<std::chrono::milliseconds> timeout = {});

    // POST /auth/devices/<id>/deactivate: true exactly on status 200 (false on
    // any failure). The id is percent-encoded into the path.
    QCoro::Task<bool> deactivateDevice(QString id);

    // POST /feedback {"content", "category", "subject": "", "contact"}: the
    // answer through _parseResponse. A request that cannot be sent gives
    // {"error": <AppError::from message>}.
    QCoro::Task<Json> submitFeedback(QString category, QString contact, QString content);

    // 401: forgets the stored sign-in (AuthStorage::handleAuthError, started
    // without waiting) and gives {"error": "session_expired"}; otherwise the
    // decoded body whatever the status (an empty 2xx body gives {}); a body
    // that is not JSON gives {"error": <AppError::from message>}.
    static Json _parseResponse(const HttpResponse &response);

    // The id this computer sends as "X-Device-Id" and registers: the
    // platform's stable id; else the stored "stable_device_id" (when not
    // empty); else a new "native_<ms>_<µs within the ms>", which is stored.
    static QString resolveDeviceId();

private:
    std::optional<QString> m_baseUrl;
};
