/*
 * Defines the logging category that plugin_log.h declares for the plug-ins.
 */
#include "plugin_log.h"

Q_LOGGING_CATEGORY(lcPlugins, "tallymere.platform")
