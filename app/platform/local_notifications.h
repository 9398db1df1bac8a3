#pragma once

#include "platform/platform_plugin.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

// System notifications scheduled by integer id.
class LocalNotifications : public virtual PlatformPlugin {
public:
    virtual QCoro::Task<bool> initialize() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Shows the notification at `when` (a zoned date and time); a later
    // schedule with the same id replaces the earlier one.
    virtual void schedule(int id, const QString &title, const QString &body, const QDateTime &when) = 0;
    virtual void cancel(int id) = 0;
    virtual void cancelAll() = 0;
};
