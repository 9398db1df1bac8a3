#pragma once

#include "platform/connectivity_monitor.h"
#include "platform/contacts_store.h"
#include "platform/credential_store.h"
#include "platform/device_info.h"
#include "platform/image_picker.h"
#include "platform/link_opener.h"
#include "platform/local_notifications.h"
#include "platform/plugin_registry.h"
#include "platform/preferences_store.h"
#include "platform/sqlite_location.h"
#include "platform/time_zone_info.h"

// The platform services the app uses, resolved once at start-up from the
// host's registry (or set directly by tests with in-memory doubles). A
// pointer is null when the host registered nothing usable under that name.
struct Platform {
    PreferencesStore *preferences = nullptr;
    CredentialStore *credentials = nullptr;
    ConnectivityMonitor *connectivity = nullptr;
    DeviceInfo *deviceInfo = nullptr;
    ImagePicker *imagePicker = nullptr;
    ContactsStore *contacts = nullptr;
    LocalNotifications *notifications = nullptr;
    TimeZoneInfo *timeZone = nullptr;
    LinkOpener *linkOpener = nullptr;
    SqliteLocation *sqlite = nullptr;

    // Resolves every interface from the registry by its registration name.
    static Platform fromRegistry(const PluginRegistry &registry);

    // The process-wide set the app uses.
    static Platform &current();
    static void install(const Platform &platform);
};
