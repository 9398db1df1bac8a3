/*
 * Issues, limits and uses up SMS codes through two tables: sms_codes holds a phone's pending code
 * as a digest, sms_events the history of sends and failed tries. A send goes through
 * secondsUntilResend() and then create(), which replaces the old code and logs the send for the
 * next limit check. consume() tries a typed code against a list of purposes and either deletes the
 * code or records a failure. Times are compared as text in SQL, so Timestamp::format has to sort
 * in time order.
 */
#include "store/sms_code_store.h"

#include "auth/secrets.h"
#include "util/timestamp.h"

#include <algorithm>

namespace srv {

namespace SmsPurpose {

bool known(const QString &purpose)
{
    return purpose == Login || purpose == Bind || purpose == Register || purpose == Reset
        || purpose == Delete;
}

const QStringList &forSignIn()
{
    static const QStringList purposes = {Login, Register};
    return purposes;
}

const QStringList &forDeletion()
{
    static const QStringList purposes = {Login, Delete};
    return purposes;
}

const QStringList &forPasswordChange()
{
    static const QStringList purposes = {Login, Reset};
    return purposes;
}

const QStringList &forBinding()
{
    static const QStringList purposes = {Bind};
    return purposes;
}

} // namespace SmsPurpose

namespace {

// Microseconds, like Timestamp::nowMicros(). The LL matters: 3600 * 1000000 is 3.6 billion, too
// much for a 32-bit int.
constexpr qint64 kHour = 3600LL * 1000000;
constexpr qint64 kDay = 24 * kHour;

// The phone is part of the hashed text, so the same six digits give different digests for
// different phones. create() and consume() must build it identically or no code matches.
QString digest(const QString &phone, const QString &code)
{
    return Secrets::sha256Hex((phone + u':' + code).toUtf8());
}

} // namespace

int SmsCodeStore::countEvents(const QString &phone, const QString &kind, qint64 sinceMicros)
{
    return _db.exec(QStringLiteral("SELECT COUNT(*) FROM sms_events WHERE phone = ? AND kind = ? AND at > ?"),
                    {phone, kind, Timestamp::format(sinceMicros)})
        .scalar()
        .toInt();
}

int SmsCodeStore::secondsUntilResend(const QString &phone)
{
    const qint64 now = Timestamp::nowMicros();
    const SqlResult sends = _db.exec(
        QStringLiteral("SELECT at FROM sms_events WHERE phone = ? AND kind = 'sent' AND at > ? ORDER BY at DESC"),
        {phone, Timestamp::format(now - kDay)});
    if (sends.empty())
        return 0;
    // Rounds up to whole seconds, so a caller who waits that long is not early: 1 microsecond left
    // gives 1, 1500000 give 2. A time that cannot be parsed imposes no wait.
    const auto secondsUntil = [now](const QVariant &at, qint64 window) {
        const auto sent = Timestamp::parse(at.toString());
        if (!sent)
            return 0;
        const qint64 left = *sent + window - now;
        return left <= 0 ? 0 : int((left + 999999) / 1000000);
    };
    int wait = secondsUntil(sends.rows.front().at(0), qint64(_resendSeconds) * 1000000);
    // The oldest send inside the window has to leave it first.
    int inHour = 0;
    for (const QVariantList &row : sends.rows) {
        const auto sent = Timestamp::parse(row.at(0).toString());
        if (sent && *sent > now - kHour)
            ++inHour;
    }
    // Rows are newest first, so index 4 is the fifth newest send; once it is an hour old, only
    // four remain in the window. If it went out 50 minutes ago, the wait is at least 600 seconds.
    if (inHour >= kMaxSendsPerHour)
        wait = std::max(wait, secondsUntil(sends.rows.at(std::size_t(kMaxSendsPerHour - 1)).at(0), kHour));
    if (int(sends.size()) >= kMaxSendsPerDay)
        wait = std::max(wait, secondsUntil(sends.rows.at(std::size_t(kMaxSendsPerDay - 1)).at(0), kDay));
    return wait;
}

QString SmsCodeStore::create(const QString &phone, const QString &purpose)
{
    const QString code = Secrets::randomDigits(6);
    const qint64 now = Timestamp::nowMicros();
    // Removing the old row first keeps a single code per phone, so a resend makes the earlier code
    // useless, whatever its purpose.
    _db.exec(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {phone});
    _db.exec(QStringLiteral("INSERT INTO sms_codes (phone, code_hash, purpose, sent_at, expires_at, attempts) "
                            "VALUES (?, ?, ?, ?, ?, 0)"),
             {phone, digest(phone, code), purpose, Timestamp::format(now),
              Timestamp::format(now + qint64(kValidSeconds) * 1000000)});
    // Events older than a day, sent and failed alike, no longer matter to any limit, the longest
    // window being kDay.
    _db.exec(QStringLiteral("DELETE FROM sms_events WHERE phone = ? AND at < ?"),
             {phone, Timestamp::format(now - kDay)});
    _db.exec(QStringLiteral("INSERT INTO sms_events (phone, kind, at) VALUES (?, 'sent', ?)"),
             {phone, Timestamp::format(now)});
    return code;
}

void SmsCodeStore::discard(const QString &phone)
{
    _db.exec(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {phone});
}

bool SmsCodeStore::consume(const QString &phone, const QString &code, const QStringList &purposes)
{
    if (phone.isEmpty() || purposes.isEmpty())
        return false;
    const qint64 now = Timestamp::nowMicros();
    SqlTransaction transaction(_db, SqlTransaction::Mode::Write);
    // Returning here rolls the transaction back with nothing written, so refused tries do not
    // extend the lockout.
    if (countEvents(phone, QStringLiteral("failed"), now - kHour) >= kMaxFailuresPerHour)
        return false;
    if (code.size() == 6) {
        // One statement decides and uses the code up: of two concurrent
        // correct tries exactly one deletes the row.
        QStringList marks;
        QVariantList args = {phone, digest(phone, code), Timestamp::format(now), kMaxAttempts};
        for (const QString &purpose : purposes) {
            // One placeholder per purpose: two purposes give "IN (?, ?)", and their values follow
            // the four fixed arguments in the same order.
            marks << QStringLiteral("?");
            args << purpose;
        }
        const SqlResult used = _db.exec(
            QStringLiteral("DELETE FROM sms_codes WHERE phone = ? AND code_hash = ? AND expires_at > ? "
                           "AND attempts < ? AND purpose IN (%1)")
                .arg(marks.join(QStringLiteral(", "))),
            args);
        if (used.affected == 1) {
            transaction.commit();
            return true;
        }
    }
    // A wrong try: counted on the code (atomically, in the statement) and on
    // the phone.
    _db.exec(QStringLiteral("UPDATE sms_codes SET attempts = attempts + 1 WHERE phone = ?"), {phone});
    // The fifth wrong try raises attempts from 4 to 5 and removes the code here. With no pending
    // code both statements touch nothing, but the failure below is still logged.
    _db.exec(QStringLiteral("DELETE FROM sms_codes WHERE phone = ? AND (attempts >= ? OR expires_at <= ?)"),
             {phone, kMaxAttempts, Timestamp::format(now)});
    _db.exec(QStringLiteral("INSERT INTO sms_events (phone, kind, at) VALUES (?, 'failed', ?)"),
             {phone, Timestamp::format(now)});
    // The failure has to be committed although the answer is false; otherwise the destructor would
    // roll the counters back.
    transaction.commit();
    return false;
}

} // namespace srv
