#pragma once

#include "store/sql_connection.h"

#include <QString>
#include <QStringList>

namespace srv {

// What a code was asked for. A code proves only what it was sent for: a
// "bind" code binds a phone and nothing else, and no other code binds one.
// "login" codes (what the program asks for signing in, deleting the account
// and changing the password) serve those three.
namespace SmsPurpose {
inline const QString Login = QStringLiteral("login");
inline const QString Bind = QStringLiteral("bind");
inline const QString Register = QStringLiteral("register");
inline const QString Reset = QStringLiteral("reset");
inline const QString Delete = QStringLiteral("delete");

bool known(const QString &purpose);
// The purposes whose codes may be used for signing in, account deletion,
// a password change and binding a phone.
const QStringList &forSignIn();
const QStringList &forDeletion();
const QStringList &forPasswordChange();
const QStringList &forBinding();
} // namespace SmsPurpose

// One pending SMS code per phone number: 6 digits, valid 5 minutes, at most
// 5 wrong tries, only a digest stored. Sending is limited per phone by its
// send history (not by the pending code, so using a code up does not allow
// the next one sooner): one code per `resendSeconds`, 5 an hour, 10 a day.
// Wrong guesses count per phone across codes: after 10 in an hour no code
// of that phone is accepted until the hour has passed.
class SmsCodeStore
{
public:
    static constexpr int kValidSeconds = 5 * 60;
    static constexpr int kMaxAttempts = 5;
    static constexpr int kMaxSendsPerHour = 5;
    static constexpr int kMaxSendsPerDay = 10;
    static constexpr int kMaxFailuresPerHour = 10;

    explicit SmsCodeStore(SqlConnection &db, int resendSeconds = 60)
        : _db(db), _resendSeconds(resendSeconds)
    {
    }

    // Seconds to wait before another code may be sent (0 = may send now).
    // Call inside the write transaction that then calls create().
    int secondsUntilResend(const QString &phone);
    // Stores a fresh code for the phone, records the send and returns the
    // code (the caller sends it).
    QString create(const QString &phone, const QString &purpose);
    void discard(const QString &phone);
    // True when `code` is the phone's current code and was sent for one of
    // `purposes`; the code is used up then (by exactly one caller, also
    // under concurrent tries). Anything else counts as a wrong try. Runs its
    // own write transaction.
    bool consume(const QString &phone, const QString &code, const QStringList &purposes);

private:
    int countEvents(const QString &phone, const QString &kind, qint64 sinceMicros);
    SqlConnection &_db;
    int _resendSeconds;
};

} // namespace srv
