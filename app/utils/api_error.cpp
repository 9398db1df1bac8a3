/*
 * Turns HTTP statuses, JSON error bodies and caught exceptions into one short sentence for the
 * user. An exception pointer is rethrown to reach the overload for std::exception, which tests the
 * error's type before searching its text; what matches neither ends as the caller's fallback.
 */
#include "utils/api_error.h"

#include "utils/network_errors.h"

namespace {

QString messageFromText(const QString &text, const QString &fallback)
{
    static const char *const kNetworkWords[] = {
        "SocketException", "ClientException", "Connection refused", "Connection reset",
        "Failed host lookup", "Network is unreachable", "Software caused connection abort"};
    // Network words are tried first, so a text with both "ClientException" and "TimeoutException"
    // gives kNetwork. The match is case-sensitive.
    for (const char *word : kNetworkWords) {
        if (text.contains(QLatin1String(word)))
            return AppError::kNetwork;
    }
    if (text.contains(QLatin1String("TimeoutException")))
        return AppError::kTimeout;
    if (text.contains(QLatin1String("FormatException")))
        return AppError::kFormat;
    return fallback;
}

} // namespace

QString AppError::httpStatus(int status, const std::optional<QString> &detail)
{
    if (detail) {
        const QString trimmed = detail->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (status == 400 || status == 422)
        return QStringLiteral("输入内容有误，请检查后重试");
    if (status == 401)
        return QStringLiteral("登录状态已失效，请重新登录");
    if (status == 403)
        return QStringLiteral("没有权限执行该操作");
    if (status == 404)
        return QStringLiteral("请求的资源不存在");
    // Takes every remaining status below 500, so 409 ends here while 503 goes on to the last text.
    if (status < 500)
        return QStringLiteral("操作失败，请稍后重试");
    return QStringLiteral("服务暂时不可用，请稍后重试");
}

std::optional<QString> AppError::detail(const Json &body)
{
    if (!body.is_object())
        return std::nullopt;
    for (const char *key : {"detail", "error", "message"}) {
        auto it = body.find(key);
        // A member of another type does not end the search: {"detail": [], "message": "full"}
        // gives "full".
        if (it == body.end() || !it->is_string())
            continue;
        const QString text = QString::fromStdString(it->get_ref<const std::string &>()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QString AppError::from(const std::exception &error, const QString &fallback)
{
    if (dynamic_cast<const TimeoutError *>(&error))
        return kTimeout;
    if (dynamic_cast<const TransportError *>(&error))
        return kNetwork;
    if (dynamic_cast<const FormatError *>(&error) || dynamic_cast<const Json::parse_error *>(&error))
        return kFormat;
    return messageFromText(QString::fromUtf8(error.what()), fallback);
}

QString AppError::from(std::exception_ptr error, const QString &fallback)
{
    if (!error)
        return fallback;
    // Rethrowing is how the object behind an exception_ptr is reached; one not derived from
    // std::exception gives the fallback.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return from(e, fallback);
    } catch (...) {
        return fallback;
    }
}
