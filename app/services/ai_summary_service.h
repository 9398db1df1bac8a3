#pragma once

#include "services/service_client.h"

#include <QDate>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <stdexcept>

// The written reviews the service composes from the user's records: a
// daily review, a monthly analysis and a yearly report.
//
// fetch() sends POST <base><path>[?query] with the JSON content type and the
// bearer token and no body, waits at most timeLimit() and gives the answer's
// "content" (empty when absent or not a text). A 401 is not reported to the
// token source: the review says "登录已过期，请重新登录" and the sign-in
// stays as it is. Failures:
//   Failure       a 401, or any status other than 200 (the text names the
//                 status, the address and the body, cut to 200 characters;
//                 it is shown as is);
//   TimeoutError  the time limit passed;
//   TransportError / FormatError  the request failed, the body is not JSON.
class AISummaryService : public ServiceClient {
public:
    enum class Kind { Daily, Monthly, Yearly };

    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    static inline const QString kExpired = QStringLiteral("登录已过期，请重新登录");
    static constexpr int kBodyShown = 200;

    explicit AISummaryService(TokenSource *tokens = nullptr);

    // "/ai/daily-summary", "/ai/monthly-analysis", "/ai/yearly-report".
    static QString path(Kind kind);
    // none; month=<M> (not padded); year=<YYYY>, of `today`.
    static QueryItems query(Kind kind, QDate today);

    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    QCoro::Task<QString> fetch(Kind kind, QDate today) const;

private:
    std::chrono::milliseconds m_timeLimit = std::chrono::seconds(180);
};
