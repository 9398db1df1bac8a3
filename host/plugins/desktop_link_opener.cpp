/*
 * Decides whether the desktop can open a link and passes it to Qt if so. Web links are accepted at
 * once; for other schemes canOpen() needs both a launcher and a registered application. That
 * application is sought by reading the association files afresh on each call, collecting candidate
 * ids and checking that one of their desktop files exists.
 */
#include "desktop_link_opener.h"
#include "plugin_log.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace {

// The sections of one association file: section -> key -> ";"-list.
using IniSections = QHash<QString, QHash<QString, QStringList>>;

// A file that cannot be opened gives no sections, so callers treat it like an empty one. If a key
// appears twice in a section, the later line replaces the earlier.
IniSections readAssociations(const QString &path)
{
    IniSections sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return sections;
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no "=" and lines with an empty key.
        if (eq <= 0)
            continue;
        QStringList ids;
        for (const QString &id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ids << id.trimmed();
        sections[section][line.left(eq).trimmed()] = ids;
    }
    return sections;
}

bool desktopFileExists(const QString &id, const QStringList &applicationDirs)
{
    // "vendor-app.desktop" may also live as "vendor/app.desktop".
    QString nested = id;
    // Every dash becomes a slash, so "a-b-c.desktop" is tried as "a/b/c.desktop" but not as
    // "a/b-c.desktop".
    nested.replace(QLatin1Char('-'), QLatin1Char('/'));
    for (const QString &dir : applicationDirs) {
        if (QFileInfo::exists(dir + QLatin1Char('/') + id) || QFileInfo::exists(dir + QLatin1Char('/') + nested))
            return true;
    }
    return false;
}

} // namespace

bool DesktopLinkOpener::hasSchemeHandler(const QString &scheme)
{
    // The scheme becomes part of a lookup key. An empty one fails here, as the pattern wants a
    // leading letter.
    static const QRegularExpression validScheme(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    const QString lower = scheme.toLower();
    if (!validScheme.match(lower).hasMatch())
        return false;
    const QString mime = QStringLiteral("x-scheme-handler/") + lower;
    const QStringList applicationDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);

    // The order is precedence: config folders come before application folders, and removals found
    // in one file affect that file and the later ones.
    QStringList files;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : applicationDirs)
        files << dir + QStringLiteral("/mimeapps.list") << dir + QStringLiteral("/defaults.list")
              << dir + QStringLiteral("/mimeinfo.cache");

    QStringList candidates;
    // Grows from file to file. If the first file removes x.desktop and a later cache lists it, the
    // cache entry is skipped; an id already among the candidates stays.
    QSet<QString> removed;
    for (const QString &file : std::as_const(files)) {
        const IniSections sections = readAssociations(file);
        for (const QString &id : sections.value(QStringLiteral("Removed Associations")).value(mime))
            removed.insert(id);
        // A default is a default even if a lower file removed it.
        candidates += sections.value(QStringLiteral("Default Applications")).value(mime);
        for (const QString &id : sections.value(QStringLiteral("Added Associations")).value(mime))
            if (!removed.contains(id))
                candidates << id;
        for (const QString &id : sections.value(QStringLiteral("MIME Cache")).value(mime))
            if (!removed.contains(id))
                candidates << id;
    }
    // Associations can outlive an uninstalled application, so an id counts only while its desktop
    // file is present.
    for (const QString &id : std::as_const(candidates))
        if (desktopFileExists(id, applicationDirs))
            return true;
    return false;
}

DesktopLinkOpener::DesktopLinkOpener(const QString &launcher)
    : m_launcher(launcher)
{
}

bool DesktopLinkOpener::launcherInstalled() const
{
    // Only an empty launcher is searched for in PATH; any other value is taken as a file path.
    if (m_launcher.isEmpty())
        return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    const QFileInfo info(m_launcher);
    return info.isFile() && info.isExecutable();
}

bool DesktopLinkOpener::canOpen(const QUrl &url) const
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return true;
    // The launcher test comes first, which spares reading the association files when it fails.
    return launcherInstalled() && hasSchemeHandler(scheme);
}

bool DesktopLinkOpener::open(const QUrl &url)
{
    if (!canOpen(url)) {
        qCDebug(lcPlugins).noquote() << "DesktopLinkOpener: nothing on this computer opens" << url.scheme() << "links";
        return false;
    }
    // Qt chooses the program itself; m_launcher serves only the check in canOpen().
    return QDesktopServices::openUrl(url);
}
