#pragma once

#include "platform/time_zone_info.h"

// The system's time zone by its IANA name (QTimeZone); "UTC" when the
// system names none.
class LinuxTimeZone : public TimeZoneInfo {
public:
    QByteArray localTimeZoneName() const override;
};
