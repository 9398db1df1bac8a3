#pragma once

#include "models/json.h"
#include "services/http_client.h"
#include "services/service_client.h"

#include <QCoroTask>
#include <QString>

#include <QList>

#include <chrono>
#include <optional>

// The small client for the device and feedback endpoints of the account.
// Built by the application context over its token source (the signed-in
// account); the token is read at each call.
class AuthService : public ServiceClient {
public:
    explicit AuthService(TokenSource *tokens = nullptr);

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
    // without waiting) and gives {"error": "session_expired"}. Another status
    // outside 2xx is a failure: {"error": <the body's AppError::detail, or
    // AppError::httpStatus of the status>}. A 2xx answer gives its decoded
    // body (an empty body gives {}); a 2xx body that is not JSON gives
    // {"error": <AppError::from message>}.
    static Json _parseResponse(const HttpResponse &response);
    static inline const char *kSessionExpired = "session_expired";

    // GET /auth/devices?_t=<now in ms> (so no cached answer is used): the
    // signed-in devices when the service answers 200 with a JSON list; none
    // for anything else, failures included (a 401 also forgets the stored
    // sign-in).
    QCoro::Task<std::optional<QList<Json>>> getDevices();

    // What an avatar upload ended with: the new avatar path on success,
    // otherwise the message to show.
    struct AvatarUpload {
        std::optional<QString> avatarPath;
        QString message;
    };
    static constexpr qint64 kMaxAvatarBytes = 5 * 1024 * 1024;
    // POST /auth/avatar as multipart/form-data with only "Authorization":
    // one part "file", file name "avatar.png", application/octet-stream,
    // the bytes unchanged, within `timeout`. A 2xx answer's `avatar` (else
    // `avatar_url`) is the new path. A refused answer gives AppError::detail
    // of its body or "上传失败"; a failed request or a 2xx answer without a
    // path gives "上传失败：" + AppError::from.
    QCoro::Task<AvatarUpload> uploadAvatar(QByteArray image,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // The id this computer sends as "X-Device-Id" and registers: the
    // platform's stable id; else the stored "stable_device_id" (when not
    // empty); else a new "native_<ms>_<µs within the ms>", which is stored.
    static QString resolveDeviceId();
};
