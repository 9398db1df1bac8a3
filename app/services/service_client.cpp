/*
 * Builds addresses and headers for service requests and sends them. send() asks the token source
 * anew for each request, so a changed sign-in takes effect with the next call, and it passes a 401
 * through reportRejected() before the caller sees the answer.
 */
#include "services/service_client.h"

#include "services/token_source.h"
#include "utils/log_categories.h"

ServiceClient::ServiceClient(TokenSource *tokens)
    : m_tokens(tokens)
{
}

std::optional<QString> ServiceClient::token() const
{
    return m_tokens ? m_tokens->token() : std::nullopt;
}

QString ServiceClient::userId() const
{
    return m_tokens ? m_tokens->userId() : QString();
}

QString ServiceClient::baseUrl() const
{
    return m_baseUrl.value_or(ApiClient::baseUrl());
}

QUrl ServiceClient::url(const QString &path, const QueryItems &query) const
{
    return ApiClient::url(baseUrl(), path, query);
}

HttpHeaders ServiceClient::headers() const
{
    return ApiClient::headersFor(token());
}

QCoro::Task<HttpResponse> ServiceClient::send(QByteArray method, QUrl url, QByteArray body, HttpHeaders extra,
                                              HttpClient::Timeout timeout) const
{
    HttpHeaders all = headers();
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        all.insert(it.key(), it.value());
    auto sending = HttpClient::send(method, url, all, body, timeout);
    HttpResponse response = co_await std::move(sending);
    if (response.statusCode == 401) {
        qCInfo(lcHttp).noquote() << method << url.path() << "refused the token (401)";
        // Awaited before returning, so the source has finished handling the refusal when the
        // caller resumes.
        auto reporting = reportRejected();
        co_await std::move(reporting);
    }
    co_return response;
}

QCoro::Task<void> ServiceClient::reportRejected() const
{
    if (!m_tokens)
        co_return;
    // Nothing thrown by the source may leave here, or send() would throw instead of returning the
    // 401 answer its callers check for.
    try {
        auto rejecting = m_tokens->tokenRejected();
        co_await std::move(rejecting);
    } catch (const std::exception &error) {
        qCWarning(lcHttp) << "forgetting a refused token failed:" << error.what();
    } catch (...) {
        qCWarning(lcHttp) << "forgetting a refused token failed";
    }
}
