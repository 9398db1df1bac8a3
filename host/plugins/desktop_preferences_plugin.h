#pragma once

#include "keychain_credential_store.h"
#include "linux_preferences_store.h"

// The "preferences" plug-in: the INI preferences and the keychain-backed
// credential store in one object, so the app finds both under one name.
// Each interface's remove(key) is overridden in its own base class.
class DesktopPreferencesPlugin : public LinuxPreferencesStore, public KeychainCredentialStore {
public:
    explicit DesktopPreferencesPlugin(const QString &preferencesFile = LinuxPreferencesStore::defaultFilePath())
        : LinuxPreferencesStore(preferencesFile)
    {
    }
};
