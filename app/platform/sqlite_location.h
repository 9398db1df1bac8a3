#pragma once

#include "platform/platform_plugin.h"

#include <QString>

// Where the local database lives. The database itself is opened by the app
// with SQLite on its own thread.
class SqliteLocation : public virtual PlatformPlugin {
public:
    virtual QString defaultDatabaseFolder() const = 0;
    // The application-support folder (update downloads and the like).
    virtual QString applicationSupportFolder() const = 0;
};
