#pragma once

#include "platform/link_opener.h"

#include <QString>

// Opens links with the desktop's handler (QDesktopServices). A link can be
// opened when its scheme is http or https, or when xdg-open (which Qt hands
// other links to) is installed and some installed application is registered
// for "x-scheme-handler/<scheme>" in the freedesktop MIME associations
// (mimeapps.list, mimeinfo.cache).
class DesktopLinkOpener : public LinkOpener {
public:
    // `launcher`: the xdg-open to rely on; empty = look it up in PATH.
    explicit DesktopLinkOpener(const QString &launcher = {});

    bool canOpen(const QUrl &url) const override;
    bool open(const QUrl &url) override;

    // Whether an installed application handles the scheme, by the MIME
    // association files in the XDG config and data folders.
    static bool hasSchemeHandler(const QString &scheme);

private:
    bool launcherInstalled() const;

    QString m_launcher;
};
