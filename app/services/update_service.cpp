/*
 * Fetches the current release's description over HTTP and turns it into an UpdateInfo. Bad
 * statuses, unusable bodies and exceptions from the request or the parsing are logged at debug
 * level and end as none, so callers cannot tell a failed check from a missing answer.
 */
#include "services/update_service.h"

#include "services/api_client.h"
#include "services/http_client.h"
#include "services/service_settings.h"
#include "utils/log_categories.h"

#include <QDebug>

#include <exception>

UpdateService::UpdateService(BaseUrl baseUrl, std::chrono::milliseconds timeLimit)
    : m_baseUrl(baseUrl ? std::move(baseUrl) : BaseUrl(&ServiceSettings::baseUrl))
    , m_timeLimit(timeLimit)
{
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::check() const
{
    const QUrl url = ApiClient::url(m_baseUrl(), QStringLiteral("/app/version"));
    const std::chrono::milliseconds limit = m_timeLimit;
    try {
        auto request = HttpClient::get(url, ApiClient::headersFor(std::nullopt), limit);
        const HttpResponse response = co_await std::move(request);
        if (response.statusCode != 200) {
            qCDebug(lcUpdate).noquote() << "UpdateService.check: HTTP" << response.statusCode;
            co_return std::nullopt;
        }
        const std::optional<Json> body = ApiClient::tryParseBody(response.body);
        if (!body || !body->is_object()) {
            qCDebug(lcUpdate).noquote() << "UpdateService.check: the answer is not a JSON object";
            co_return std::nullopt;
        }
        // Stays inside the try so that an exception from the conversion also ends as none.
        co_return UpdateInfo::fromJson(*body);
    } catch (const std::exception &error) {
        qCDebug(lcUpdate).noquote() << "UpdateService.check error:" << error.what();
    } catch (...) {
        qCDebug(lcUpdate).noquote() << "UpdateService.check error: unknown failure";
    }
    co_return std::nullopt;
}
