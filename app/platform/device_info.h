#pragma once

#include "platform/platform_plugin.h"

#include <QString>

class DeviceInfo : public virtual PlatformPlugin {
public:
    // The computer's name; may be empty.
    virtual QString computerName() const = 0;
    // The operating system's release (kernel release on Linux).
    virtual QString osRelease() const = 0;
    // A stable machine identifier; empty when the system has none.
    virtual QString systemGuid() const = 0;
    // The configured static host name, trimmed; empty on failure.
    virtual QString staticHostName() const = 0;
    // The platform's device type as sent to the service ("linux").
    virtual QString deviceType() const = 0;
    // The platform's name as shown to people ("Linux").
    virtual QString platformName() const = 0;
};
