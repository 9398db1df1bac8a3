/*
 * Fills the set of platform services from the host's registry and keeps one process-wide copy.
 * fromRegistry() only builds a set; install() makes it the one current() returns.
 */
#include "platform/platform.h"

namespace {
Platform &storage()
{
    // Created on first use, with all pointers null until install() is called.
    static Platform instance;
    return instance;
}
} // namespace

Platform Platform::fromRegistry(const PluginRegistry &registry)
{
    Platform p;
    p.preferences = registry.find<PreferencesStore>(PluginNames::Preferences);
    // The desktop's preferences plug-in also holds the keychain-backed
    // credential store, so both are found under the same name.
    p.credentials = registry.find<CredentialStore>(PluginNames::Preferences);
    p.connectivity = registry.find<ConnectivityMonitor>(PluginNames::Connectivity);
    p.deviceInfo = registry.find<DeviceInfo>(PluginNames::DeviceInfo);
    // The picture picker is looked up under the file selector's name, not under FilePicker.
    p.imagePicker = registry.find<ImagePicker>(PluginNames::FileSelector);
    p.contacts = registry.find<ContactsStore>(PluginNames::Contacts);
    p.notifications = registry.find<LocalNotifications>(PluginNames::LocalNotifications);
    p.timeZone = registry.find<TimeZoneInfo>(PluginNames::TimeZone);
    p.linkOpener = registry.find<LinkOpener>(PluginNames::UrlLauncher);
    p.sqlite = registry.find<SqliteLocation>(PluginNames::Sqlite);
    return p;
}

Platform &Platform::current()
{
    return storage();
}

void Platform::install(const Platform &platform)
{
    // Copies the pointers into the existing object, so references from current() stay valid and
    // see the new services.
    storage() = platform;
}
