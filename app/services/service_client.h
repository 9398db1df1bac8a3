#pragma once

#include "services/api_client.h"
#include "services/http_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class TokenSource;

// What every client of the service shares: the base address, the account
// (read through a TokenSource at each request) and send(), the one road a
// request takes. Feature services derive from FeatureService, which adds
// the local database.
//
// Contract of send(): the headers are "Content-Type: application/json" plus
// "Authorization: Bearer <token>" while the source holds a token; a 401
// answer is reported to the source (tokenRejected(), awaited, failures
// logged) and then returned like any other answer, so each caller still
// decides what a refusal means for its result. Transport failures and time
// limits throw the network_errors.h types.
class ServiceClient {
public:
    explicit ServiceClient(TokenSource *tokens = nullptr);
    virtual ~ServiceClient() = default;

    ServiceClient(const ServiceClient &) = delete;
    ServiceClient &operator=(const ServiceClient &) = delete;

    // Where the account comes from; none means signed out.
    TokenSource *tokenSource() const { return m_tokens; }
    void setTokenSource(TokenSource *tokens) { m_tokens = tokens; }
    // The source's current token; none without a source or while signed out.
    std::optional<QString> token() const;
    // The source's current user id; empty without one.
    QString userId() const;

    // The address set here, else the configured one (ServiceSettings).
    QString baseUrl() const;
    void setBaseUrl(const QString &url) { m_baseUrl = url; }

    // baseUrl() followed by `path`, the query items percent-encoded.
    QUrl url(const QString &path, const QueryItems &query = {}) const;
    // The JSON content type and, while signed in, the bearer token.
    HttpHeaders headers() const;

    // One request with headers() (plus `extra`); see the class comment.
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, QByteArray body = {}, HttpHeaders extra = {},
                                   HttpClient::Timeout timeout = {}) const;
    // Reports a refused token to the source (for answers read elsewhere).
    QCoro::Task<void> reportRejected() const;

private:
    TokenSource *m_tokens;
    std::optional<QString> m_baseUrl;
};
