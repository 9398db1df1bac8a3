#pragma once

#include "models/json.h"
#include "services/http_client.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

// An unsuccessful answer of the service, as ApiClient::decode reports it: the
// status and the Chinese message of AppError::httpStatus. Its text form
// (what()) is "Exception: " followed by the message.
class ApiException : public std::runtime_error {
public:
    ApiException(int status, const QString &message);

    int status() const { return m_status; }
    QString message() const { return m_message; }

private:
    int m_status;
    QString m_message;
};

// A query parameter; a null value is sent as the bare key.
using QueryItems = QList<std::pair<QString, QString>>;

// What every request to the service has in common.
class ApiClient {
public:
    // A new header map: "Content-Type" = "application/json", plus
    // "Authorization" = "Bearer <token>" when a token is given.
    static HttpHeaders headersFor(const std::optional<QString> &token = std::nullopt);

    // The service's base address (ServiceSettings::baseUrl).
    static QString baseUrl();
    // `base` followed by `path`, with the query items percent-encoded.
    static QUrl url(const QString &base, const QString &path, const QueryItems &query = {});
    // The same on the configured base address.
    static QUrl url(const QString &path, const QueryItems &query = {});

    // The answer of a single-object request as data: 2xx gives the decoded
    // body (null for an empty body); 401 throws an ApiException with the 401
    // message; any other status throws an ApiException with
    // AppError::httpStatus(status, detail of the body). A 2xx body that is
    // not JSON throws FormatError. (Reporting a refused token is the
    // business of ServiceClient::send.)
    static Json decode(const HttpResponse &response);

    // The answer of a list request: a JSON list, or an object's "items" list,
    // as a JSON array; anything else (a 401 included) is an empty array.
    // Only a 2xx body that is not JSON throws (FormatError).
    static Json decodeList(const HttpResponse &response);

    // Parses a body as JSON; throws FormatError with the parser's message.
    static Json parseBody(const QByteArray &body);
    // Parses a body as JSON; none when it is not JSON (or empty).
    static std::optional<Json> tryParseBody(const QByteArray &body);
};

// ---- Device naming -------------------------------------------------------
// How this computer is named and identified towards the service, through the
// platform's device-information service (Platform::current().deviceInfo).

// Computes and caches the display name ("<computer> - Linux <release>"); any
// failure leaves the cache empty. Called at the start of
// AuthProvider::loadToken.
void initDeviceInfo();
// The cached display name, or getDeviceName() when there is none.
QString getDeviceDisplayName();
// The static host name, trimmed; empty when it cannot be read.
QString getDeviceName();
// headerSafeValue(getDeviceDisplayName()): the "X-Device-Name" header.
QString getDeviceNameHeader();
// "linux_" + the machine id; none when the platform reports none.
std::optional<QString> getStableDeviceId();
// The device type sent to the service ("linux"; the platform's value).
QString getDeviceType();
