#pragma once

#include "platform/device_info.h"

#include <QString>

// What the system says about this computer (QSysInfo). The static host name
// is read from /etc/hostname: the first line that is not a comment, trimmed;
// empty when the file is missing or unreadable.
class LinuxDeviceInfo : public DeviceInfo {
public:
    explicit LinuxDeviceInfo(const QString &hostnameFile = QStringLiteral("/etc/hostname"));

    QString computerName() const override;
    QString osRelease() const override;
    QString systemGuid() const override;
    QString staticHostName() const override;
    QString deviceType() const override { return QStringLiteral("linux"); }
    QString platformName() const override { return QStringLiteral("Linux"); }

private:
    QString m_hostnameFile;
};
