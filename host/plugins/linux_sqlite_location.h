#pragma once

#include "platform/sqlite_location.h"

// The application-data folder, $XDG_DATA_HOME/Tallymere (by default
// ~/.local/share/Tallymere); the local database and the update downloads
// live there. The folder is created when asked for.
class LinuxSqliteLocation : public SqliteLocation {
public:
    QString defaultDatabaseFolder() const override;
    QString applicationSupportFolder() const override;
};
