#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Where the sign-in and the remembered credentials are kept between runs.
//
// Secrets (the bearer token, the remembered password) live in the platform's
// credential store; the rest in the preferences store. Earlier versions kept
// both secrets as preferences in the clear ("auth_token",
// "remember_password"): a read that finds nothing in the credential store
// uses such a preference, copies it into the store and removes the
// preference once the store holds it persistently. When the store is
// unavailable the preference value is used for the run and left in place, so
// the sign-in is not lost.
//
// Secret values are never written to any log.
namespace AuthStorage {

inline const QString kToken = QStringLiteral("auth_token");
inline const QString kUser = QStringLiteral("auth_user");
inline const QString kCurrentDeviceId = QStringLiteral("current_device_id");
inline const QString kStableDeviceId = QStringLiteral("stable_device_id");
inline const QString kRememberUsername = QStringLiteral("remember_username");
inline const QString kRememberPassword = QStringLiteral("remember_password");
inline const QString kOfflineVerifierKeys[] = {QStringLiteral("offline_verifier_user"),
                                               QStringLiteral("offline_verifier_salt"),
                                               QStringLiteral("offline_verifier_hash")};

// The credential store entry of the remembered password of `username`.
QString rememberedPasswordEntry(const QString &username);

// ---- Token -------------------------------------------------------------
// The stored token (migrating the old preference); none when there is none.
QCoro::Task<std::optional<QString>> readToken();
// Stores the token; true when the credential store holds it persistently
// (an old "auth_token" preference is then removed).
QCoro::Task<bool> writeToken(QString token);
// Forgets the token everywhere (credential store and old preference).
QCoro::Task<void> removeToken();

// ---- Preferences -------------------------------------------------------
std::optional<QString> prefString(const QString &key);
// Failures (no store, refused write) are written to the debug log.
void setPrefString(const QString &key, const QString &value);
void removePref(const QString &key);
void removeOfflineVerifier();

// Removes the stored sign-in: the token, "auth_user" and
// "current_device_id". Failures are ignored; always true. The in-memory
// sign-in of the running program is not touched.
QCoro::Task<bool> handleAuthError();

// ---- Remembered credentials --------------------------------------------
struct Remembered {
    QString username;
    QString password;
};
// Stores the name under "remember_username" and the password in the
// credential store; removes the old "remember_password" preference and the
// entry of a previously remembered other name.
QCoro::Task<void> saveRemembered(QString username, QString password);
// Both parts, or none when either is missing.
QCoro::Task<std::optional<Remembered>> readRemembered();
QCoro::Task<void> clearRemembered();

} // namespace AuthStorage
