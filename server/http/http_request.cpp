/*
 * Gives handlers checked access to a request's headers, query, body and caller. Unusable input is
 * thrown as HttpError, which the dispatcher turns into the answer, so handlers need no error paths
 * of their own.
 */
#include "http/http_request.h"

#include "http/http_response.h"

#include <algorithm>

namespace srv {

QByteArray Request::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString Request::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// With min 1 and max 100, "500" becomes 100, while "abc" or a number too big for qint64 gives 400.
// The fallback is returned unclamped.
qint64 Request::queryInt(const QString &key, qint64 fallback, qint64 min, qint64 max) const
{
    const QString text = queryValue(key).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw HttpError(400, QStringLiteral("参数 %1 必须是整数").arg(key));
    return std::clamp(value, min, max);
}

Json Request::jsonBody() const
{
    if (body.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("请求内容不能为空"));
    const std::string_view text(body.constData(), std::size_t(body.size()));
    // Nesting is checked on the raw text, before the parser builds anything from it.
    if (jsonTooDeep(text))
        throw HttpError(400, QStringLiteral("请求内容嵌套层数过多"));
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        throw HttpError(400, QStringLiteral("请求内容不是有效的 JSON"));
    return value;
}

Json Request::jsonObject() const
{
    Json value = jsonBody();
    if (!value.is_object())
        throw HttpError(400, QStringLiteral("请求内容必须是 JSON 对象"));
    return value;
}

// Throws on public routes too, where no token is resolved.
const AuthUser &Request::user() const
{
    if (!auth)
        throw HttpError(401, QStringLiteral("登录状态已失效，请重新登录"));
    return *auth;
}

} // namespace srv
