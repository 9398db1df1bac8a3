#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class LocalDatabase;

// What this computer keeps of an account, removed once the service has
// deleted the account: its rows in the local database (unsent ones
// included), its guide progress ("onboarding_identity_", "onboarding_step_",
// "onboarding_done_" + user id) and the remembered login when it names this
// account (one of `loginNames`: the user name, the phone number). Without
// this a later login with the remembered pair would register the name again
// and show the deleted account's rows.
//
// Each part is attempted even when another fails; failures go to the debug
// log only.
namespace AccountDataRemoval {

QStringList guideKeys(const QString &userId);

QCoro::Task<void> removeLocalAccountData(LocalDatabase &database, QString userId, QStringList loginNames);

// Whether a remembered login name belongs to the account known by
// `loginNames` (exact match; empty names never match).
bool namesAccount(const QString &rememberedName, const QStringList &loginNames);

} // namespace AccountDataRemoval
