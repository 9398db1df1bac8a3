#pragma once

#include "platform/platform_plugin.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Secrets (the bearer token, remembered passwords). Implementations never
// write a secret in clear; when the system store is unavailable they keep it
// in memory for the run only.
//
// The desktop's preferences plug-in implements this interface too (see
// platform.cpp). PreferencesStore also has a remove(key): a class
// implementing both overrides each one in a separate base class.
class CredentialStore : public virtual PlatformPlugin {
public:
    // nullopt when nothing is stored under the key (or it cannot be read).
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    // true when the secret is held (persistently or, as fallback, in memory).
    virtual QCoro::Task<bool> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<bool> remove(const QString &key) = 0;
    // true while secrets reach the system's credential store (not memory only).
    virtual bool isPersistent() const = 0;
};
