#pragma once

#include "platform/platform_plugin.h"

#include <QStringList>

#include <functional>

// Connection kinds reported by the monitor.
namespace ConnectivityKind {
inline constexpr const char *None = "none";
inline constexpr const char *Wifi = "wifi";
inline constexpr const char *Ethernet = "ethernet";
inline constexpr const char *Mobile = "mobile";
inline constexpr const char *Other = "other";
} // namespace ConnectivityKind

class ConnectivityMonitor : public virtual PlatformPlugin {
public:
    using Listener = std::function<void(const QStringList &kinds)>;

    // The current connection kinds; ["none"] when disconnected.
    virtual QStringList currentKinds() const = 0;
    // Calls `listener` on the UI thread with every change. Returns an id for
    // unsubscribe().
    virtual int subscribe(Listener listener) = 0;
    virtual void unsubscribe(int id) = 0;
};
