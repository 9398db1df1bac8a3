#include "linux_sqlite_location.h"
#include "plugin_log.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace {
QString dataFolder()
{
    // The generic location plus our own name, so the folder does not depend
    // on the application's organisation name.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Tallymere");
    if (!QDir().mkpath(path))
        qCDebug(lcPlugins).noquote() << "LinuxSqliteLocation: cannot create" << path;
    return path;
}
} // namespace

QString LinuxSqliteLocation::defaultDatabaseFolder() const
{
    return dataFolder();
}

QString LinuxSqliteLocation::applicationSupportFolder() const
{
    return dataFolder();
}
