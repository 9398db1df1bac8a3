/*
 * Interface through which the app hands a URL to the platform.
 */
#pragma once

#include "platform/platform_plugin.h"

#include <QUrl>

class LinkOpener : public virtual PlatformPlugin {
public:
    virtual bool canOpen(const QUrl &url) const = 0;
    virtual bool open(const QUrl &url) = 0;
};
