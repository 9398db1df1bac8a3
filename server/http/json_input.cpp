/*
 * Reads typed members out of a JSON object and answers a mistyped, overlong or missing required
 * value with an HttpError 400. The opt readers share one order: look the member up, treat absent
 * and null alike as no value, then check the type. Length is a separate step the caller makes with
 * checkLength.
 */
#include "http/json_input.h"

#include "http/http_response.h"

#include <cmath>

namespace srv::JsonInput {

namespace {

HttpError wrongType(const char *key)
{
    return HttpError(400, QStringLiteral("字段 %1 的格式不正确").arg(QString::fromLatin1(key)));
}

} // namespace

std::optional<QString> optText(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw wrongType(key);
    return QString::fromStdString(it->get<std::string>());
}

QString requiredText(const Json &object, const char *key, const QString &label)
{
    const auto value = optText(object, key);
    // Trimming only decides whether the text is blank; the value returned keeps its outer spaces.
    if (!value || value->trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("请输入%1").arg(label));
    return *value;
}

std::optional<qint64> optInt(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // 5.0 gives 5, while 5.5 is refused. The bound lies below 2^53, where a double still holds
        // whole numbers exactly, and it keeps the cast in range.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9e15)
            return static_cast<qint64>(d);
    }
    throw wrongType(key);
}

std::optional<bool> optBool(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_boolean())
        return it->get<bool>();
    // The integers 0 and 1 stand for false and true; a real such as 1.0 is refused.
    if (it->is_number_integer() && (it->get<qint64>() == 0 || it->get<qint64>() == 1))
        return it->get<qint64>() == 1;
    throw wrongType(key);
}

void checkLength(const QString &value, int max, const QString &label)
{
    if (value.size() > max)
        throw HttpError(400, QStringLiteral("%1不能超过 %2 个字符").arg(label).arg(max));
}

} // namespace srv::JsonInput
