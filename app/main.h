#pragma once

#include <QtGlobal>

class PluginRegistry;
class QMainWindow;

// Entry point of the app library, called by the host once its window exists
// and its plug-ins are registered. Returns 0 when the app started.
extern "C" Q_DECL_EXPORT int tallymere_app_main(PluginRegistry *registry, QMainWindow *window);
