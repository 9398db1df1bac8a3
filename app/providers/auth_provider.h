#pragma once

#include "models/json.h"
#include "services/http_client.h"
#include "services/token_source.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class LocalDatabase;

// The account state of the program: the bearer token and the signed-in
// user's record, every account operation against the service, the stored
// sign-in and the remembered credentials. One instance for the run, owned by
// the application context; it emits changed() ("notifies its listeners")
// after each change. It is the services' TokenSource: they read its token at
// each request and report a refused one to it.
//
// No operation throws to its caller: results are booleans, returned values
// or error().
class AuthProvider : public QObject, public TokenSource {
    Q_OBJECT

public:
    explicit AuthProvider(QObject *parent = nullptr);
    ~AuthProvider() override;

    // ---- State ------------------------------------------------------------
    std::optional<QString> token() const override { return m_token; }
    std::optional<Json> user() const { return m_user; }
    // The text form of user["id"]; empty without a user.
    QString userId() const override;
    // A service refused the token: forgets the stored sign-in
    // (handleAuthError); the in-memory state stays.
    QCoro::Task<void> tokenRejected() override;
    // Both a token and a user are held.
    bool isLoggedIn() const { return m_token.has_value() && m_user.has_value(); }
    bool isInitialized() const { return m_initialized; }
    std::optional<QString> error() const { return m_error; }
    // The service's id of this computer's device record.
    std::optional<QString> currentDeviceId() const { return m_currentDeviceId; }
    std::optional<QString> deviceId() const { return m_currentDeviceId; }
    // The last successful sign-in created the account.
    bool isNewUser() const { return m_isNewUser; }

    // The service's base address (the configured one unless set).
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &url) { m_baseUrl = url; }
    // The time limit of the password login and of the registration after it
    // (10 s).
    void setLoginTimeout(std::chrono::milliseconds limit) { m_loginTimeout = limit; }

    // ---- Operations -------------------------------------------------------
    // Password login; an unknown login name (401) is registered on the spot.
    QCoro::Task<void> login(QString username, QString password);
    QCoro::Task<void> loginByPhone(QString phone, QString code);
    // Asks the service to send a code; its answer's "code" (a debug aid of
    // test services) or none.
    QCoro::Task<std::optional<QString>> sendSmsCode(QString phone,
                                                    QString purpose = QStringLiteral("login"));
    QCoro::Task<void> refreshToken();
    QCoro::Task<void> fetchUser();
    QCoro::Task<std::optional<Json>> getCurrentUser();
    // Start-up: restores the stored sign-in, refreshes the user and registers
    // the device (loadStoredSignIn(), then confirmSignIn()).
    QCoro::Task<void> loadToken();
    // The stored sign-in only: the token from the secret store and the user
    // record kept in the preferences; no network. Initialised afterwards (a
    // failure leaves no sign-in).
    QCoro::Task<void> loadStoredSignIn();
    // Confirms a restored sign-in with the service: the user record fetched
    // again, then this device registered (a refused token or a deactivated
    // device signs out). Nothing without a token. Safe to run while the
    // screens are up: answers about a token that is no longer ours change
    // nothing.
    QCoro::Task<void> confirmSignIn();
    QCoro::Task<void> logout();
    // On success a remembered password of this account is replaced by the
    // new one.
    QCoro::Task<bool> changePassword(QString newPassword, QString oldPassword,
                                     std::optional<QString> verificationCode = std::nullopt);

    struct ProfileChange {
        std::optional<QString> bio;
        std::optional<QString> nickname;
        std::optional<QString> phone;
        std::optional<QString> username;
        std::optional<QString> verificationCode;
    };
    QCoro::Task<bool> updateProfile(ProfileChange change);
    // On success also removes what this computer keeps of the account (its
    // local rows, guide progress and a remembered login naming it,
    // AccountDataRemoval) before returning true.
    QCoro::Task<bool> deleteAccount(std::optional<QString> verificationCode = std::nullopt);
    // Clears error() and notifies.
    void setError();

    struct RememberedCredentials {
        QString username;
        QString password;
    };
    QCoro::Task<void> saveRememberedCredentials(QString username, QString password);
    QCoro::Task<std::optional<RememberedCredentials>> getRememberedCredentials();
    QCoro::Task<void> clearRememberedCredentials();

    // Removes the stored sign-in ("auth_token", "auth_user",
    // "current_device_id"), ignoring failures; true. The in-memory state is
    // untouched and nobody is notified.
    static QCoro::Task<bool> handleAuthError();

    // The local database whose rows of a deleted account are removed (the
    // application context sets its own; none set: nothing is removed).
    void setLocalDatabase(LocalDatabase *database) { m_database = database; }

    // Work that logout() waits for after clearing the sign-in and before
    // clearing the stored one: stopping the reminder service and cancelling
    // scheduled notifications are connected here at start-up. Failures are
    // logged and ignored.
    void addLogoutHook(std::function<QCoro::Task<void>()> hook);

signals:
    void changed();

private:
    enum class StoreOrder { Login, Registration };

    HttpHeaders deviceHeaders() const;
    QCoro::Task<void> acceptSignIn(Json data, bool isNewUser, StoreOrder order);
    QCoro::Task<void> storeUser();
    QCoro::Task<void> registerDeviceAtStart();
    void fail(const char *operation, std::exception_ptr error);
    QCoro::Task<void> clearStoredSignIn();
    // The user name and phone number of the signed-in user (the names a
    // remembered login may carry).
    QStringList loginNames() const;

    std::optional<QString> m_token;
    std::optional<Json> m_user;
    bool m_initialized = false;
    std::optional<QString> m_error;
    std::optional<QString> m_currentDeviceId;
    bool m_isNewUser = false;

    QString m_baseUrl;
    std::chrono::milliseconds m_loginTimeout{10000};
    std::vector<std::function<QCoro::Task<void>()>> m_logoutHooks;
    LocalDatabase *m_database = nullptr;
};
