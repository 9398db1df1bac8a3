/*
 * Reads and writes one user's progress through the guide as three keyed values in a preferences
 * store. Each method asks store() for the store anew and checks it and the user id before building
 * a key, so a missing store is treated like a missing user.
 */
#include "services/onboarding_service.h"

#include "platform/platform.h"

#include <limits>

PreferencesStore *OnboardingService::store() const
{
    // Looked up on each call, so a service built without a store follows the platform's current
    // one.
    return m_store ? m_store : Platform::current().preferences;
}

std::optional<QString> OnboardingService::identity(const QString &uid) const
{
    PreferencesStore *prefs = store();
    if (uid.isEmpty() || !prefs)
        return std::nullopt;
    return prefs->getString(identityKey(uid));
}

bool OnboardingService::setIdentity(const QString &uid, const QString &identity) const
{
    PreferencesStore *prefs = store();
    return !uid.isEmpty() && prefs && prefs->setString(identityKey(uid), identity);
}

int OnboardingService::step(const QString &uid) const
{
    PreferencesStore *prefs = store();
    if (uid.isEmpty() || !prefs)
        return 0;
    // Compared as qint64 before the cast: 2147483648 would not fit an int and gives 0.
    const qint64 stored = prefs->getInt(stepKey(uid)).value_or(0);
    // A value out of the int range (a hand-edited file) is no step at all.
    if (stored < 0 || stored > std::numeric_limits<int>::max())
        return 0;
    return int(stored);
}

bool OnboardingService::setStep(const QString &uid, int index) const
{
    PreferencesStore *prefs = store();
    return !uid.isEmpty() && prefs && prefs->setInt(stepKey(uid), index);
}

bool OnboardingService::isDone(const QString &uid) const
{
    PreferencesStore *prefs = store();
    if (uid.isEmpty() || !prefs)
        return false;
    return prefs->getBool(doneKey(uid)).value_or(false);
}

bool OnboardingService::setDone(const QString &uid, bool done) const
{
    PreferencesStore *prefs = store();
    return !uid.isEmpty() && prefs && prefs->setBool(doneKey(uid), done);
}
