/*
 * Answers questions about the computer from QSysInfo, and reads the static host name from a file
 * whose path is given at construction.
 */
#include "linux_device_info.h"

#include <QFile>
#include <QSysInfo>

LinuxDeviceInfo::LinuxDeviceInfo(const QString &hostnameFile)
    : m_hostnameFile(hostnameFile)
{
}

QString LinuxDeviceInfo::computerName() const
{
    return QSysInfo::machineHostName();
}

QString LinuxDeviceInfo::osRelease() const
{
    return QSysInfo::kernelVersion();
}

QString LinuxDeviceInfo::systemGuid() const
{
    return QString::fromLatin1(QSysInfo::machineUniqueId()).trimmed();
}

QString LinuxDeviceInfo::staticHostName() const
{
    QFile file(m_hostnameFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // A host name is short; do not read a huge or endless file whole.
    const QByteArray head = file.read(4096);
    // Example: a file holding a "# name" line, a blank line and " alpha " gives "alpha"; one with
    // only comments gives an empty text.
    for (const QByteArray &rawLine : head.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        return line;
    }
    return {};
}
