#pragma once

#include "store/sql_connection.h"

#include <QString>

#include <optional>

namespace srv {

// One pending SMS code per phone number: 6 digits, valid 5 minutes, at most
// one new code per phone every 60 seconds (an operator setting), at most 5
// wrong tries. Only a
// digest of the code is stored.
class SmsCodeStore
{
public:
    static constexpr int kValidSeconds = 5 * 60;
    static constexpr int kMaxAttempts = 5;

    explicit SmsCodeStore(SqlConnection &db, int resendSeconds = 60)
        : _db(db), _resendSeconds(resendSeconds)
    {
    }

    // Seconds to wait before another code may be sent (0 = may send now).
    int secondsUntilResend(const QString &phone);
    // Stores a fresh code for the phone and returns it (the caller sends it).
    QString create(const QString &phone, const QString &purpose);
    void discard(const QString &phone);
    // True when `code` is the phone's current code; the code is used up then.
    // A wrong code counts as a try. Runs its own write transaction.
    bool consume(const QString &phone, const QString &code);

private:
    SqlConnection &_db;
    int _resendSeconds;
};

} // namespace srv
