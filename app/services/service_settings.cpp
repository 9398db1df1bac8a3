/*
 * Settles the base address that service requests are built on and decides which addresses are
 * acceptable. baseUrl answers from a cached value; on a miss, load takes the override, else the
 * settings file, else the compiled-in default, and passes the choice through checkBaseUrl. reload
 * and overrideBaseUrl only change that shared state, so reading and checking wait for the next
 * baseUrl call.
 */
#include "services/service_settings.h"
#include "utils/log_categories.h"

#include <QDir>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

#ifndef TALLYMERE_DEFAULT_BASE_URL
#define TALLYMERE_DEFAULT_BASE_URL "https://api.tallymere.app"
#endif

namespace ServiceSettings {

namespace {

struct State {
    std::optional<QString> overridden;
    // Unset means not loaded yet. A refused address is cached as an empty text, which still counts
    // as loaded, so the warning is not repeated on each call.
    std::optional<QString> cached;
};

State &state()
{
    static State s;
    return s;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QUrl::host() gives "::1" for "[::1]".
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    return address == QHostAddress(QHostAddress::LocalHost)
        || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

QString load()
{
    auto &s = state();
    QString configured;
    QString source;
    if (s.overridden) {
        configured = *s.overridden;
        source = QStringLiteral("override");
    } else {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        configured = settings.value(QStringLiteral("service/base_url")).toString();
        source = settingsFilePath();
        // A missing key and a blank value both fall back to the default. An override does not come
        // through here: one made only of spaces is refused as empty.
        if (configured.trimmed().isEmpty()) {
            configured = defaultBaseUrl();
            source = QStringLiteral("built-in default");
        }
    }
    const BaseUrlCheck check = checkBaseUrl(configured);
    if (check.accepted)
        return check.url;
    // Never echo user information (it may hold a password).
    const QString shown = QUrl(check.url).toDisplayString(QUrl::RemoveUserInfo);
    qCWarning(lcHttp).noquote() << "ServiceSettings: refusing service address" << shown
                         << "from" << source << "-" << check.reason
                         << "- every request will fail until it is corrected";
    return QString();
}

} // namespace

QString defaultBaseUrl()
{
    return QStringLiteral(TALLYMERE_DEFAULT_BASE_URL);
}

QString settingsFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("Tallymere/settings.ini"));
}

bool isAllowedServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

BaseUrlCheck checkBaseUrl(const QString &text)
{
    BaseUrlCheck check;
    QString trimmed = text.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    check.url = trimmed;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty()) {
        check.reason = QStringLiteral("the address is empty");
    } else if (!url.isValid() || url.host().isEmpty()) {
        check.reason = QStringLiteral("not a valid absolute address");
    } else if (!isAllowedServiceUrl(url)) {
        check.reason = QStringLiteral("only https:// is allowed (http:// only for 127.0.0.1, localhost or [::1])");
    } else if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        check.reason = QStringLiteral("the address must not carry a query, fragment or user information");
    } else {
        check.accepted = true;
    }
    return check;
}

QString baseUrl()
{
    auto &s = state();
    if (!s.cached)
        s.cached = load();
    return *s.cached;
}

void reload()
{
    state().cached.reset();
}

void overrideBaseUrl(const QString &url)
{
    auto &s = state();
    if (url.isEmpty())
        s.overridden.reset();
    else
        s.overridden = url;
    // Without this, baseUrl would go on returning the address loaded before the change.
    s.cached.reset();
}

} // namespace ServiceSettings
