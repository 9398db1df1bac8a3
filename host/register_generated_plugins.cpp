/*
 * Builds the host's plug-ins and enters them in the registry under the names in PluginNames. They
 * are held by shared pointers, so one plug-in can use another: the preferences plug-in is made
 * first, given to the contacts store, and later registered itself. RegisteredOnlyPlugin is entered
 * under three names, with a separate instance for each.
 */
#include "register_generated_plugins.h"

#include "platform/plugin_registry.h"
#include "plugins/desktop_link_opener.h"
#include "plugins/desktop_preferences_plugin.h"
#include "plugins/file_image_picker.h"
#include "plugins/freedesktop_notifications.h"
#include "plugins/linux_connectivity_monitor.h"
#include "plugins/linux_device_info.h"
#include "plugins/linux_sqlite_location.h"
#include "plugins/linux_time_zone.h"
#include "plugins/vcard_contacts_store.h"

#include <memory>

void RegisterGeneratedPlugins(PluginRegistry &registry)
{
    auto name = [](const char *n) { return QString::fromLatin1(n); };
    // The contacts store remembers its file in the preferences, which are
    // registered later in the order.
    auto preferences = std::make_shared<DesktopPreferencesPlugin>();

    registry.registerPlugin(name(PluginNames::AudioOutputConfig), std::make_shared<RegisteredOnlyPlugin>());
    registry.registerPlugin(name(PluginNames::Connectivity), std::make_shared<LinuxConnectivityMonitor>());
    registry.registerPlugin(name(PluginNames::DeviceInfo), std::make_shared<LinuxDeviceInfo>());
    registry.registerPlugin(name(PluginNames::FilePicker), std::make_shared<RegisteredOnlyPlugin>());
    registry.registerPlugin(name(PluginNames::FileSelector), std::make_shared<FileImagePicker>());
    // No chooser is passed, so the store falls back to its own file dialog.
    registry.registerPlugin(name(PluginNames::Contacts), std::make_shared<VcardContactsStore>(preferences));
    registry.registerPlugin(name(PluginNames::LocalNotifications), std::make_shared<FreedesktopNotifications>());
    registry.registerPlugin(name(PluginNames::TimeZone), std::make_shared<LinuxTimeZone>());
    registry.registerPlugin(name(PluginNames::AudioPlayer), std::make_shared<RegisteredOnlyPlugin>());
    // Must be the object the contacts store was given; a second instance here would leave the
    // store and the app with separate preferences objects.
    registry.registerPlugin(name(PluginNames::Preferences), preferences);
    registry.registerPlugin(name(PluginNames::Sqlite), std::make_shared<LinuxSqliteLocation>());
    registry.registerPlugin(name(PluginNames::UrlLauncher), std::make_shared<DesktopLinkOpener>());
}
