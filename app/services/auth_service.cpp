#include "services/auth_service.h"

#include "services/api_client.h"
#include "services/auth_storage.h"
#include "services/fire_and_forget.h"
#include "utils/api_error.h"
#include "utils/clock.h"

#include <QDebug>

#include <chrono>

AuthService &AuthService::instance()
{
    static AuthService service;
    return service;
}

QString AuthService::baseUrl() const
{
    return m_baseUrl ? *m_baseUrl : ApiClient::baseUrl();
}

QCoro::Task<std::optional<Json>> AuthService::registerDevice(QString deviceId, QString deviceName,
                                                             std::optional<std::chrono::milliseconds> timeout)
{
    const Json body = {{"device_id", deviceId.toStdString()},
                       {"device_type", getDeviceType().toStdString()},
                       {"device_name", deviceName.toStdString()}};
    const QByteArray bytes = QByteArray::fromStdString(dumpJson(body));
    auto request = HttpClient::post(ApiClient::url(baseUrl(), QStringLiteral("/auth/devices/register")),
                                    ApiClient::headersFor(token), bytes, timeout);
    const HttpResponse response = co_await std::move(request);
    if (response.statusCode != 200)
        co_return std::nullopt;
    if (response.body.isEmpty())
        co_return Json();
    co_return ApiClient::parseBody(response.body);
}

QCoro::Task<bool> AuthService::deactivateDevice(QString id)
{
    try {
        const QString path = QStringLiteral("/auth/devices/")
            + QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("/deactivate");
        auto request = HttpClient::post(ApiClient::url(baseUrl(), path), ApiClient::headersFor(token));
        const HttpResponse response = co_await std::move(request);
        co_return response.statusCode == 200;
    } catch (const std::exception &error) {
        qDebug() << "AuthService.deactivateDevice error:" << error.what();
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
    std::exception_ptr failure;
    try {
        auto request = HttpClient::post(ApiClient::url(baseUrl(), QStringLiteral("/feedback")),
                                        ApiClient::headersFor(token), bytes);
        const HttpResponse response = co_await std::move(request);
        co_return _parseResponse(response);
    } catch (const std::exception &error) {
        qDebug() << "AuthService.submitFeedback error:" << error.what();
        failure = std::current_exception();
    }
    co_return Json{{"error", AppError::from(failure).toStdString()}};
}

Json AuthService::_parseResponse(const HttpResponse &response)
{
    if (response.statusCode == 401) {
        startDetached(AuthStorage::handleAuthError(), "AuthService: forgetting the stored sign-in");
        return Json{{"error", "session_expired"}};
    }
    if (response.body.isEmpty() && response.isSuccess())
        return Json::object();
    try {
        return ApiClient::parseBody(response.body);
    } catch (const std::exception &error) {
        return Json{{"error", AppError::from(error).toStdString()}};
    }
}

QString AuthService::resolveDeviceId()
{
    if (const auto stable = getStableDeviceId(); stable && !stable->isEmpty())
        return *stable;
    if (const auto stored = AuthStorage::prefString(AuthStorage::kStableDeviceId);
        stored && !stored->isEmpty())
        return *stored;
    const qint64 ms = Clock::now().toMSecsSinceEpoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QString id = QStringLiteral("native_%1_%2").arg(ms).arg(micros % 1000);
    AuthStorage::setPrefString(AuthStorage::kStableDeviceId, id);
    return id;
}
