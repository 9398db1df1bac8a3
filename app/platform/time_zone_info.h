#pragma once

#include "platform/platform_plugin.h"

#include <QByteArray>

class TimeZoneInfo : public virtual PlatformPlugin {
public:
    // IANA name of the local time zone, e.g. "Asia/Shanghai".
    virtual QByteArray localTimeZoneName() const = 0;
};
