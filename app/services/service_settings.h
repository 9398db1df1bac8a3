#pragma once

#include <QString>
#include <QUrl>

// The program's own settings (not the user's preferences): the address of the
// cloud service. It is read from the key "service/base_url" of
// $XDG_CONFIG_HOME/Tallymere/settings.ini, with the production address
// compiled in as the default.
namespace ServiceSettings {

// The compiled-in production address.
QString defaultBaseUrl();

// The settings file: $XDG_CONFIG_HOME/Tallymere/settings.ini (default
// ~/.config/Tallymere/settings.ini).
QString settingsFilePath();

// Whether a request may be sent to `url`: https to any host, or plain http
// to a loopback host (127.0.0.1, localhost, [::1]) for a local service.
bool isAllowedServiceUrl(const QUrl &url);

struct BaseUrlCheck {
    bool accepted = false;
    // The trimmed address without trailing slashes.
    QString url;
    // Why the address was refused; empty when accepted.
    QString reason;
};

// Checks a configured address: trims it, drops trailing slashes, and accepts
// it when isAllowedServiceUrl holds and it carries no query, fragment or
// user information.
BaseUrlCheck checkBaseUrl(const QString &text);

// The base address in use. Loaded from the settings file on first use. A
// refused address is reported once with a warning and gives the empty text:
// every URL built on it is then relative, which the HTTP layer refuses as a
// transport error.
QString baseUrl();

// Reads the settings file again (after XDG_CONFIG_HOME or the file changed).
void reload();

// Uses `url` instead of the settings file for the rest of the run (checked
// like a configured one); an empty text returns to the settings file.
void overrideBaseUrl(const QString &url);

} // namespace ServiceSettings
