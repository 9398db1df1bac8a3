#pragma once

#include "platform/link_opener.h"

#include <QString>

// Opens links with the desktop's handler (QDesktopServices). A link can be
// opened when its scheme is http or https, or when some installed
// application is registered for "x-scheme-handler/<scheme>" in the
// freedesktop MIME associations (mimeapps.list, mimeinfo.cache).
class DesktopLinkOpener : public LinkOpener {
public:
    bool canOpen(const QUrl &url) const override;
    bool open(const QUrl &url) override;

    // Whether an installed application handles the scheme, by the MIME
    // association files in the XDG config and data folders.
    static bool hasSchemeHandler(const QString &scheme);
};
