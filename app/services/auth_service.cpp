/*
 * Talks to the account's device, feedback and avatar endpoints and settles the id this computer
 * goes by. The device and feedback calls go through send(), while the avatar upload puts together
 * its own headers and multipart body for HttpClient. Failures mostly come back as values: an empty
 * optional, false, an "error" object or a message. registerDevice() has no handler, so exceptions
 * reach its caller. A 401 is dealt with here in two places: _parseResponse() starts
 * AuthStorage::handleAuthError() without waiting, and uploadAvatar() awaits reportRejected().
 */
#include "services/auth_service.h"

#include "services/api_client.h"
#include "services/auth_storage.h"
#include "services/fire_and_forget.h"
#include "utils/api_error.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/network_errors.h"


#include <chrono>

AuthService::AuthService(TokenSource *tokens)
    : ServiceClient(tokens)
{
}

QCoro::Task<std::optional<Json>> AuthService::registerDevice(QString deviceId, QString deviceName,
                                                             std::optional<std::chrono::milliseconds> timeout)
{
    const Json body = {{"device_id", deviceId.toStdString()},
                       {"device_type", getDeviceType().toStdString()},
                       {"device_name", deviceName.toStdString()}};
    const QByteArray bytes = QByteArray::fromStdString(dumpJson(body));
    auto request = send("POST", url(QStringLiteral("/auth/devices/register")), bytes, {}, timeout);
    const HttpResponse response = co_await std::move(request);
    if (response.statusCode != 200)
        co_return std::nullopt;
    // A 200 without a body still counts as registered: the caller gets an optional holding a null
    // Json, which differs from the empty optional of a refusal. Test the optional, not the Json
    // inside it.
    if (response.body.isEmpty())
        co_return Json();
    co_return ApiClient::parseBody(response.body);
}

QCoro::Task<bool> AuthService::deactivateDevice(QString id)
{
    try {
        // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb", so its slash
        // cannot change which endpoint is addressed.
        const QString path = QStringLiteral("/auth/devices/")
            + QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("/deactivate");
        auto request = send("POST", url(path));
        const HttpResponse response = co_await std::move(request);
        co_return response.statusCode == 200;
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "AuthService.deactivateDevice error:" << error.what();
        co_return false;
    }
}

QCoro::Task<Json> AuthService::submitFeedback(QString category, QString contact, QString content)
{
    const Json body = {{"content", content.toStdString()},
                       {"category", category.toStdString()},
                       {"subject", ""},
                       {"contact", contact.toStdString()}};
    const QByteArray bytes = QByteArray::fromStdString(dumpJson(body));
    // Holds the exception beyond its handler, so that the message can be built after the try
    // block. It is set only in the handler, since the normal path leaves through co_return inside
    // the try.
    std::exception_ptr failure;
    try {
        auto request = send("POST", url(QStringLiteral("/feedback")), bytes);
        const HttpResponse response = co_await std::move(request);
        co_return _parseResponse(response);
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "AuthService.submitFeedback error:" << error.what();
        failure = std::current_exception();
    }
    co_return Json{{"error", AppError::from(failure).toStdString()}};
}

Json AuthService::_parseResponse(const HttpResponse &response)
{
    // Must come before the general failure check, which would also match 401 and give a status
    // message in place of the fixed "session_expired" marker.
    if (response.statusCode == 401) {
        // This function is not a coroutine and cannot await the removal, so the caller may see
        // "session_expired" while the stored token is still being removed.
        startDetached(AuthStorage::handleAuthError(), "AuthService: forgetting the stored sign-in");
        return Json{{"error", "session_expired"}};
    }
    if (!response.isSuccess()) {
        // A refusal is never taken for success, whatever its body holds.
        const std::optional<Json> body = ApiClient::tryParseBody(response.body);
        // A body that is not JSON, or one without a detail, leaves this empty, and the message
        // then rests on the status code alone.
        const std::optional<QString> detail = body ? AppError::detail(*body) : std::nullopt;
        return Json{{"error", AppError::httpStatus(response.statusCode, detail).toStdString()}};
    }
    // Handled apart because empty text is not valid JSON: parsing it would turn a success into an
    // "error" object.
    if (response.body.isEmpty())
        return Json::object();
    try {
        return ApiClient::parseBody(response.body);
    } catch (const std::exception &error) {
        return Json{{"error", AppError::from(error).toStdString()}};
    }
}

QCoro::Task<std::optional<QList<Json>>> AuthService::getDevices()
{
    try {
        // The time in milliseconds makes the query differ from one call to the next, for example
        // _t=1700000000123.
        const QString now = QString::number(Clock::now().toMSecsSinceEpoch());
        const QUrl url = ApiClient::url(baseUrl(), QStringLiteral("/auth/devices"), {{QStringLiteral("_t"), now}});
        auto request = send("GET", url);
        const HttpResponse response = co_await std::move(request);
        if (response.statusCode != 200)
            co_return std::nullopt;
        const std::optional<Json> body = ApiClient::tryParseBody(response.body);
        // A JSON object in a 200 answer gives none, just like unreadable text. An empty list
        // passes and gives an engaged, empty QList, so "no devices" stays distinct from "could not
        // ask".
        if (!body || !body->is_array())
            co_return std::nullopt;
        QList<Json> devices;
        for (const Json &device : *body)
            devices.append(device);
        co_return devices;
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "AuthService.getDevices error:" << error.what();
    }
    co_return std::nullopt;
}

QCoro::Task<AuthService::AvatarUpload> AuthService::uploadAvatar(QByteArray image,
                                                                 std::chrono::milliseconds timeout)
{
    std::exception_ptr failure;
    try {
        // This request bypasses send(), so the bearer header is added by hand. Without a token the
        // upload still goes out, only without "Authorization".
        HttpHeaders headers;
        if (const std::optional<QString> bearer = token())
            headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *bearer);
        MultipartPart part;
        part.name = QStringLiteral("file");
        part.data = std::move(image);
        part.fileName = QStringLiteral("avatar.png");
        part.contentType = QStringLiteral("application/octet-stream");
        auto request = HttpClient::postMultipart(ApiClient::url(baseUrl(), QStringLiteral("/auth/avatar")),
                                                 headers, {part}, timeout);
        const HttpResponse response = co_await std::move(request);
        if (!response.isSuccess()) {
            if (response.statusCode == 401) {
                // Awaited before the answer is built, so the rejection has been reported by the
                // time the caller resumes. Control then falls through to the same message as for
                // other refusals.
                auto reporting = reportRejected();
                co_await std::move(reporting);
            }
            const std::optional<Json> body = ApiClient::tryParseBody(response.body);
            const std::optional<QString> detail = body ? AppError::detail(*body) : std::nullopt;
            co_return AvatarUpload{std::nullopt, detail.value_or(QStringLiteral("上传失败"))};
        }
        const Json body = ApiClient::parseBody(response.body);
        QString path;
        // A list or a plain value leaves the path empty and ends in the throw below. For an
        // object, an empty "avatar" counts as missing: {"avatar": "", "avatar_url": "/a.png"}
        // gives "/a.png".
        if (body.is_object()) {
            path = body.contains("avatar") ? jStr(body["avatar"]) : QString();
            if (path.isEmpty() && body.contains("avatar_url"))
                path = jStr(body["avatar_url"]);
        }
        // Caught by the handler just below, so a success without a path reaches the caller as a
        // failed upload with a message, not as an exception.
        if (path.isEmpty())
            throw FormatError("the avatar answer names no avatar path");
        co_return AvatarUpload{path, {}};
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "AuthService.uploadAvatar error:" << error.what();
        failure = std::current_exception();
    }
    // Reached only from the handler, with `failure` set. An empty avatarPath is what marks the
    // result as failed.
    co_return AvatarUpload{std::nullopt, QStringLiteral("上传失败：") + AppError::from(failure)};
}

QString AuthService::resolveDeviceId()
{
    // The order matters: the platform's id wins even when a generated one was stored earlier, and
    // an empty string counts as no id in both places.
    if (const auto stable = getStableDeviceId(); stable && !stable->isEmpty())
        return *stable;
    if (const auto stored = AuthStorage::prefString(AuthStorage::kStableDeviceId);
        stored && !stored->isEmpty())
        return *stored;
    const qint64 ms = Clock::now().toMSecsSinceEpoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The suffix is the microseconds within a millisecond: 1700000000123456 % 1000 = 456 gives
    // "native_1700000000123_456". It comes from a separate clock reading, so it need not belong to
    // the same millisecond as the first number.
    const QString id = QStringLiteral("native_%1_%2").arg(ms).arg(micros % 1000);
    // Storing the id is what makes later calls return the same one instead of generating another.
    AuthStorage::setPrefString(AuthStorage::kStableDeviceId, id);
    return id;
}
