#pragma once

#include <QString>

#include <optional>

class DeviceInfo;

// How this computer is named and identified towards the service, computed
// from the platform's device-information service. The routines the rest of
// the program calls (initDeviceInfo, getDeviceDisplayName, ...) are in
// services/api_client.h; these are the rules behind them.
namespace DeviceInfoNative {

// "<computer name> - <platform name> <release>", e.g. "studio - Linux
// 6.1.0-18-amd64". None without a service or when it reports no computer
// name (a name made only of the separator would identify nothing).
std::optional<QString> displayNameFrom(const DeviceInfo *info);

// The configured static host name, trimmed; the empty text without a service,
// when it is empty, or when it is a tool's complaint beginning with "Could not".
QString deviceNameFrom(const DeviceInfo *info);

// "<device type>_<system id>", e.g. "linux_0123abcd"; none without a service or
// when it reports no system id.
std::optional<QString> stableIdFrom(const DeviceInfo *info);

// The display name computed at start-up (empty until then or on failure).
QString cachedDisplayName();
void setCachedDisplayName(const QString &name);

} // namespace DeviceInfoNative
