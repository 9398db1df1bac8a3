/*
 * Reports Qt's system zone identifier, or UTC when it is empty or unknown to Qt.
 */
#include "linux_time_zone.h"

#include <QTimeZone>

QByteArray LinuxTimeZone::localTimeZoneName() const
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id))
        return QByteArrayLiteral("UTC");
    return id;
}
