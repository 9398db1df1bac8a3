/*
 * Clears what is kept locally of a deleted account. removeLocalAccountData() takes the parts in
 * turn, database rows, guide preferences and remembered login, and uses the two helpers to build
 * the keys and to compare the names.
 */
#include "services/account_data_removal.h"

#include "services/auth_storage.h"
#include "services/local_database.h"
#include "services/onboarding_service.h"
#include "utils/log_categories.h"

#include <QDebug>

namespace AccountDataRemoval {

QStringList guideKeys(const QString &userId)
{
    return {OnboardingService::identityKey(userId), OnboardingService::stepKey(userId),
            OnboardingService::doneKey(userId)};
}

// Both sides are trimmed and case counts: " user1 " matches "user1", "User1" does not.
bool namesAccount(const QString &rememberedName, const QStringList &loginNames)
{
    const QString name = rememberedName.trimmed();
    if (name.isEmpty())
        return false;
    for (const QString &login : loginNames) {
        if (!login.trimmed().isEmpty() && login.trimmed() == name)
            return true;
    }
    return false;
}

QCoro::Task<void> removeLocalAccountData(LocalDatabase &database, QString userId, QStringList loginNames)
{
    if (!userId.isEmpty()) {
        // Caught here, so that a failed delete still lets the guide keys and the remembered login
        // go.
        try {
            const int removed = co_await database.removeUserRows(userId);
            qCDebug(lcAuth) << "AccountDataRemoval: removed" << removed << "local rows";
        } catch (const std::exception &error) {
            qCDebug(lcAuth) << "AccountDataRemoval: local rows stay:" << error.what();
        }
        for (const QString &key : guideKeys(userId))
            AuthStorage::removePref(key);
    }
    try {
        const std::optional<QString> name = AuthStorage::prefString(AuthStorage::kRememberUsername);
        // The remembered login may belong to another account, which has to stay remembered.
        if (name && namesAccount(*name, loginNames)) {
            auto clearing = AuthStorage::clearRemembered();
            co_await std::move(clearing);
        }
    } catch (const std::exception &error) {
        qCDebug(lcAuth) << "AccountDataRemoval: remembered login stays:" << error.what();
    }
}

} // namespace AccountDataRemoval
