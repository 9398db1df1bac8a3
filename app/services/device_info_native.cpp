/*
 * Builds a display name, a host name and a stable id from a DeviceInfo, giving an empty result for
 * a null one, and keeps one display name, set by a caller, for the whole process.
 */
#include "services/device_info_native.h"

#include "platform/device_info.h"

namespace DeviceInfoNative {

namespace {
// Returned by reference so that the setter can assign through it; the text is empty until the
// first set.
QString &cache()
{
    static QString name;
    return name;
}
} // namespace

std::optional<QString> displayNameFrom(const DeviceInfo *info)
{
    if (!info)
        return std::nullopt;
    const QString computer = info->computerName().trimmed();
    if (computer.isEmpty())
        return std::nullopt;
    return computer + QStringLiteral(" - ") + info->platformName() + QLatin1Char(' ')
        + info->osRelease().trimmed();
}

QString deviceNameFrom(const DeviceInfo *info)
{
    if (!info)
        return {};
    const QString name = info->staticHostName().trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1String("Could not")))
        return {};
    return name;
}

std::optional<QString> stableIdFrom(const DeviceInfo *info)
{
    if (!info)
        return std::nullopt;
    const QString guid = info->systemGuid().trimmed();
    if (guid.isEmpty())
        return std::nullopt;
    return info->deviceType() + QLatin1Char('_') + guid;
}

QString cachedDisplayName()
{
    return cache();
}

void setCachedDisplayName(const QString &name)
{
    cache() = name;
}

} // namespace DeviceInfoNative
