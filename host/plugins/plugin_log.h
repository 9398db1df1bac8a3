#pragma once

#include <QLoggingCategory>

// The plug-ins' logging category, "tallymere.platform" as in the app
// library (the host does not link that library, so it has its own copy;
// one logging rule turns both on).
Q_DECLARE_LOGGING_CATEGORY(lcPlugins)
