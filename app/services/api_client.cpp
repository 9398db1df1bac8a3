/*
 * Holds the shared pieces of a service call: headers and address going out, status and body coming
 * back, and the names this computer sends along. decode() and decodeList() look at the status
 * before the body; the first turns an error status into an exception, the second into an empty
 * list. The display name falls back from the cached one to the host name and then to an empty
 * text.
 */
#include "services/api_client.h"

#include "platform/platform.h"
#include "services/service_settings.h"
#include "utils/api_error.h"
#include "services/device_info_native.h"
#include "utils/http_header_safe.h"
#include "utils/log_categories.h"
#include "utils/network_errors.h"


ApiException::ApiException(int status, const QString &message)
    : std::runtime_error(("Exception: " + message).toStdString())
    , m_status(status)
    , m_message(message)
{
}

HttpHeaders ApiClient::headersFor(const std::optional<QString> &token)
{
    HttpHeaders headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    // Only an absent token leaves the header out; an empty one is still sent, as "Bearer " with
    // nothing after it.
    if (token)
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
    return headers;
}

QString ApiClient::baseUrl()
{
    return ServiceSettings::baseUrl();
}

QUrl ApiClient::url(const QString &base, const QString &path, const QueryItems &query)
{
    // The two are joined as they stand, so one of them has to supply the slash.
    QUrl result(base + path);
    if (!query.isEmpty()) {
        QByteArray encoded;
        // Each part is encoded before joining, so that a separator inside a value cannot split it:
        // q with "a&b" becomes q=a%26b. An empty value, unlike a null one, keeps its equals sign.
        for (const auto &[key, value] : query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(key);
            if (!value.isNull())
                encoded += '=' + QUrl::toPercentEncoding(value);
        }
        result.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return result;
}

QUrl ApiClient::url(const QString &path, const QueryItems &query)
{
    return url(baseUrl(), path, query);
}

Json ApiClient::parseBody(const QByteArray &body)
{
    try {
        return Json::parse(body.constBegin(), body.constEnd());
    } catch (const Json::parse_error &error) {
        // Not the parser's own text: it quotes the bytes read, which may be
        // part of a secret.
        throw FormatError("FormatException: the answer is not valid JSON (at byte "
                          + std::to_string(error.byte) + " of " + std::to_string(body.size()) + ")");
    }
}

std::optional<Json> ApiClient::tryParseBody(const QByteArray &body)
{
    // With exceptions turned off, the parser returns a discarded value for bad input.
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

Json ApiClient::decode(const HttpResponse &response)
{
    const int status = response.statusCode;
    if (status == 401)
        throw ApiException(status, AppError::httpStatus(401));
    if (status >= 200 && status < 300) {
        // An empty body, as with a 204, is not JSON and would make parseBody() throw.
        if (response.body.isEmpty())
            return Json();
        return parseBody(response.body);
    }
    std::optional<QString> detail;
    // An error body need not be JSON; a throwing parse would replace the status with a
    // FormatError.
    if (const auto parsed = tryParseBody(response.body))
        detail = AppError::detail(*parsed);
    throw ApiException(status, AppError::httpStatus(status, detail));
}

Json ApiClient::decodeList(const HttpResponse &response)
{
    const int status = response.statusCode;
    if (status >= 200 && status < 300) {
        // Unlike in decode(), an empty 2xx body throws FormatError here.
        const Json body = parseBody(response.body);
        if (body.is_array())
            return body;
        if (body.is_object()) {
            const auto items = body.find("items");
            if (items != body.end() && items->is_array())
                return *items;
        }
        return Json::array();
    }
    return Json::array();
}

// ---- Device naming -------------------------------------------------------

void initDeviceInfo()
{
    try {
        const auto name = DeviceInfoNative::displayNameFrom(Platform::current().deviceInfo);
        // The empty string stands for no name and makes getDeviceDisplayName() fall back.
        DeviceInfoNative::setCachedDisplayName(name.value_or(QString()));
    } catch (const std::exception &error) {
        qCWarning(lcPlatform) << "initDeviceInfo error:" << error.what();
        DeviceInfoNative::setCachedDisplayName(QString());
    }
}

QString getDeviceDisplayName()
{
    const QString cached = DeviceInfoNative::cachedDisplayName();
    return cached.isEmpty() ? getDeviceName() : cached;
}

QString getDeviceName()
{
    try {
        return DeviceInfoNative::deviceNameFrom(Platform::current().deviceInfo);
    } catch (const std::exception &) {
        return QString();
    }
}

QString getDeviceNameHeader()
{
    return headerSafeValue(getDeviceDisplayName());
}

std::optional<QString> getStableDeviceId()
{
    try {
        return DeviceInfoNative::stableIdFrom(Platform::current().deviceInfo);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString getDeviceType()
{
    // A null deviceInfo and an empty type both end in "linux".
    const DeviceInfo *info = Platform::current().deviceInfo;
    const QString type = info ? info->deviceType() : QString();
    return type.isEmpty() ? QStringLiteral("linux") : type;
}
