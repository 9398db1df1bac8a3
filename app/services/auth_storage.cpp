/*
 * Keeps the sign-in and the remembered login across two stores that Platform::current() supplies,
 * either of which may be absent. Secrets are read through readMigrating(), which prefers the
 * credential store and falls back to an old clear-text preference, moving it over when it can.
 * Writers and removers therefore also clear the old preference, or a later read could bring an
 * outdated secret back. The remembered password's entry name contains the login name, so that name
 * must be known before its password can be found or removed.
 */
#include "services/auth_storage.h"

#include "platform/platform.h"
#include "utils/log_categories.h"


#include <stdexcept>

namespace AuthStorage {

namespace {

// May be null, as may secrets(). Both are looked up at each use and not kept, and callers check
// the pointer before using it.
PreferencesStore *prefs()
{
    return Platform::current().preferences;
}

CredentialStore *secrets()
{
    return Platform::current().credentials;
}

// Reads a secret from the credential store; when it has none, falls back to
// the old clear-text preference `legacyKey` and moves it into the store.
QCoro::Task<std::optional<QString>> readMigrating(QString entry, QString legacyKey)
{
    CredentialStore *store = secrets();
    if (store) {
        auto reading = store->read(entry);
        std::optional<QString> stored = co_await std::move(reading);
        // An empty entry counts as none, so the old preference still gets its chance.
        if (stored && !stored->isEmpty())
            co_return stored;
    }
    PreferencesStore *preferences = prefs();
    const std::optional<QString> legacy = preferences ? preferences->getString(legacyKey) : std::nullopt;
    // Only a missing preference ends here. An empty one goes on, is written to the store and is
    // returned, which is why readToken() checks for emptiness itself.
    if (!legacy)
        co_return std::nullopt;
    if (!store) {
        qCWarning(lcAuth).noquote() << "AuthStorage: no credential store; using the old" << legacyKey
                           << "preference for this run";
        co_return legacy;
    }
    auto writing = store->write(entry, *legacy);
    const bool held = co_await std::move(writing);
    // The preference goes only once the store has taken the value and keeps it between runs.
    // Removing it earlier would destroy the only lasting copy and lose the secret at exit.
    if (held && store->isPersistent()) {
        preferences->remove(legacyKey);
        qCInfo(lcAuth).noquote() << "AuthStorage: moved the old" << legacyKey
                           << "preference into the credential store";
    } else {
        qCWarning(lcAuth).noquote() << "AuthStorage: the credential store cannot keep" << legacyKey
                           << "persistently; the old preference stays in place";
    }
    co_return legacy;
}

} // namespace

QString rememberedPasswordEntry(const QString &username)
{
    // For the login name "user1" this gives "remember_password:user1". The part before the colon
    // is also the old preference's key, which carries no name.
    return kRememberPassword + QLatin1Char(':') + username;
}

// ---- Token -------------------------------------------------------------

QCoro::Task<std::optional<QString>> readToken()
{
    auto reading = readMigrating(kToken, kToken);
    std::optional<QString> token = co_await std::move(reading);
    // Turns an empty token into none, so callers need not tell the two apart.
    if (token && token->isEmpty())
        co_return std::nullopt;
    co_return token;
}

QCoro::Task<bool> writeToken(QString token)
{
    CredentialStore *store = secrets();
    if (!store) {
        qCWarning(lcAuth) << "AuthStorage: no credential store; the sign-in is kept for this run only";
        co_return false;
    }
    auto writing = store->write(kToken, token);
    const bool held = co_await std::move(writing);
    // A store that took the token but forgets it at exit also counts as failure here. Returning
    // early leaves an old preference untouched.
    if (!held || !store->isPersistent()) {
        qCWarning(lcAuth) << "AuthStorage: the credential store cannot keep the sign-in persistently";
        co_return false;
    }
    // The new token now lives in the credential store. An older one left here would be picked up
    // by readMigrating() as soon as the store had no entry.
    if (PreferencesStore *preferences = prefs(); preferences && preferences->containsKey(kToken))
        preferences->remove(kToken);
    co_return true;
}

QCoro::Task<void> removeToken()
{
    if (CredentialStore *store = secrets()) {
        auto removing = store->remove(kToken);
        // A refusal is only logged, so that the preference below is still removed. If that one
        // stayed, the next readToken() would return it and move it back into the store.
        if (!co_await std::move(removing))
            qCWarning(lcAuth) << "AuthStorage: the credential store did not remove the token";
    }
    if (PreferencesStore *preferences = prefs(); preferences && preferences->containsKey(kToken))
        preferences->remove(kToken);
}

// ---- Preferences -------------------------------------------------------

std::optional<QString> prefString(const QString &key)
{
    PreferencesStore *preferences = prefs();
    return preferences ? preferences->getString(key) : std::nullopt;
}

void setPrefString(const QString &key, const QString &value)
{
    PreferencesStore *preferences = prefs();
    // A missing store and a refused write share one message. It names the key but not the value.
    if (!preferences || !preferences->setString(key, value))
        qCWarning(lcAuth).noquote() << "AuthStorage: could not store" << key;
}

void removePref(const QString &key)
{
    if (PreferencesStore *preferences = prefs())
        preferences->remove(key);
}

void removeOfflineVerifier()
{
    for (const QString &key : kOfflineVerifierKeys)
        removePref(key);
}

QCoro::Task<bool> handleAuthError()
{
    // Two separate try blocks, so that an exception while removing the token does not keep the
    // user and device preferences from being removed.
    try {
        auto removing = removeToken();
        co_await std::move(removing);
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "handleAuthError: removing the token failed:" << error.what();
    }
    try {
        removePref(kUser);
        removePref(kCurrentDeviceId);
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "handleAuthError: removing preferences failed:" << error.what();
    }
    co_return true;
}

// ---- Remembered credentials --------------------------------------------

QCoro::Task<void> saveRemembered(QString username, QString password)
{
    PreferencesStore *preferences = prefs();
    if (!preferences)
        throw std::runtime_error("no preferences store");
    // Read before the next write replaces it, since the old name is needed below to find the old
    // password entry.
    const std::optional<QString> previous = preferences->getString(kRememberUsername);
    if (!preferences->setString(kRememberUsername, username))
        throw std::runtime_error("the preferences store refused the login name");
    CredentialStore *store = secrets();
    if (!store)
        throw std::runtime_error("no credential store");
    // Changing from "user1" to "user2" removes "remember_password:user1". Once the name preference
    // is overwritten, nothing here would lead back to that entry. Saving the same name again skips
    // this, and the write replaces the password.
    if (previous && !previous->isEmpty() && *previous != username) {
        auto removing = store->remove(rememberedPasswordEntry(*previous));
        co_await std::move(removing);
    }
    auto writing = store->write(rememberedPasswordEntry(username), password);
    const bool held = co_await std::move(writing);
    // Removed even when the write was refused. The old preference is not tied to a name, so
    // readRemembered() would otherwise offer it as the password of the name just stored.
    preferences->remove(kRememberPassword);
    if (!held)
        throw std::runtime_error("the credential store refused the password");
}

QCoro::Task<std::optional<Remembered>> readRemembered()
{
    const std::optional<QString> username = prefString(kRememberUsername);
    if (!username || username->isEmpty())
        co_return std::nullopt;
    // The old preference is taken to belong to the currently remembered name, and a migration
    // stores it under that name's entry.
    auto reading = readMigrating(rememberedPasswordEntry(*username), kRememberPassword);
    const std::optional<QString> password = co_await std::move(reading);
    if (!password)
        co_return std::nullopt;
    co_return Remembered{*username, *password};
}

QCoro::Task<void> clearRemembered()
{
    // Must be read before the preferences are removed: without the name, the password's entry in
    // the credential store cannot be addressed.
    const std::optional<QString> username = prefString(kRememberUsername);
    removePref(kRememberUsername);
    removePref(kRememberPassword);
    CredentialStore *store = secrets();
    if (store && username && !username->isEmpty()) {
        auto removing = store->remove(rememberedPasswordEntry(*username));
        co_await std::move(removing);
    }
}

} // namespace AuthStorage
