#include "register_generated_plugins.h"

#include "platform/plugin_registry.h"

#include <memory>

void RegisterGeneratedPlugins(PluginRegistry &registry)
{
    // Placeholder registration until the Linux plug-ins land.
    const char *names[] = {
        PluginNames::AudioOutputConfig, PluginNames::Connectivity, PluginNames::DeviceInfo,
        PluginNames::FilePicker, PluginNames::FileSelector, PluginNames::Contacts,
        PluginNames::LocalNotifications, PluginNames::TimeZone, PluginNames::AudioPlayer,
        PluginNames::Preferences, PluginNames::Sqlite, PluginNames::UrlLauncher,
    };
    for (const char *name : names)
        registry.registerPlugin(QString::fromLatin1(name), std::make_shared<RegisteredOnlyPlugin>());
}
