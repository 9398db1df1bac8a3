/*
 * Looks the zone up in the given environment at each call; a blank or unknown id gives the
 * system's zone.
 */
#include "logic/user_time_zone.h"

namespace logic {

QTimeZone userTimeZone(const QProcessEnvironment &env)
{
    const QByteArray id = env.value(QStringLiteral("TALLYMERE_TIME_ZONE")).trimmed().toUtf8();
    if (!id.isEmpty()) {
        const QTimeZone zone(id);
        if (zone.isValid())
            return zone;
    }
    return QTimeZone::systemTimeZone();
}

} // namespace logic
