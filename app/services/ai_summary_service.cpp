/*
 * Requests a written review and returns its text. fetch() builds the address from path() and
 * query(), posts it with an empty body under the instance's time limit, and turns the answer into
 * a text or an exception.
 */
#include "services/ai_summary_service.h"

#include "utils/log_categories.h"

AISummaryService::AISummaryService(TokenSource *tokens)
    : ServiceClient(tokens)
{
}

QString AISummaryService::path(Kind kind)
{
    switch (kind) {
    case Kind::Daily:
        return QStringLiteral("/ai/daily-summary");
    case Kind::Monthly:
        return QStringLiteral("/ai/monthly-analysis");
    case Kind::Yearly:
        break;
    }
    return QStringLiteral("/ai/yearly-report");
}

// A day in March gives month=3 for the monthly review, with no year beside it.
QueryItems AISummaryService::query(Kind kind, QDate today)
{
    switch (kind) {
    case Kind::Daily:
        return {};
    case Kind::Monthly:
        return {{QStringLiteral("month"), QString::number(today.month())}};
    case Kind::Yearly:
        break;
    }
    return {{QStringLiteral("year"), QString::number(today.year())}};
}

QCoro::Task<QString> AISummaryService::fetch(Kind kind, QDate today) const
{
    const QUrl address = url(path(kind), query(kind, today));
    // Straight to the HTTP layer: a refused token here ends in the review's
    // own message and leaves the sign-in alone.
    QCoro::Task<HttpResponse> sending =
        HttpClient::post(address, headers(), QByteArray(), HttpClient::Timeout(m_timeLimit));
    const HttpResponse response = co_await std::move(sending);
    // Tested before the general case, so that an expired sign-in shows its own text instead of
    // status and address.
    if (response.statusCode == 401)
        throw Failure(kExpired.toStdString());
    if (response.statusCode != 200) {
        QString body = QString::fromUtf8(response.body);
        // A body of 500 characters becomes its first 200 and an ellipsis.
        if (body.size() > kBodyShown)
            body = body.left(kBodyShown) + QStringLiteral("…");
        const QString text = QStringLiteral("AI 服务返回错误 (%1) @ %2: %3")
                                 .arg(response.statusCode)
                                 .arg(address.toString(QUrl::RemoveUserInfo), body);
        // The log gets the status and the path; the body goes only into the thrown text.
        qCWarning(lcHttp).noquote() << "AI summary failed:" << response.statusCode << address.path();
        throw Failure(text.toStdString());
    }
    const Json reply = ApiClient::decode(response);
    // Stays empty when "content" is missing or no string, and for an empty body, which decode()
    // gives as null.
    QString content;
    if (reply.is_object()) {
        const auto it = reply.find("content");
        if (it != reply.end() && it->is_string())
            content = QString::fromStdString(it->get<std::string>());
    }
    co_return content;
}
