#include "store/sms_code_store.h"

#include "auth/secrets.h"
#include "util/timestamp.h"

namespace srv {

namespace {

QString digest(const QString &phone, const QString &code)
{
    return Secrets::sha256Hex((phone + u':' + code).toUtf8());
}

} // namespace

int SmsCodeStore::secondsUntilResend(const QString &phone)
{
    const SqlResult result =
        _db.exec(QStringLiteral("SELECT sent_at FROM sms_codes WHERE phone = ?"), {phone});
    if (result.empty())
        return 0;
    const auto sent = Timestamp::parse(result.scalar().toString());
    if (!sent)
        return 0;
    const qint64 elapsed = (Timestamp::nowMicros() - *sent) / 1000000;
    return elapsed >= _resendSeconds ? 0 : int(_resendSeconds - elapsed);
}

QString SmsCodeStore::create(const QString &phone, const QString &purpose)
{
    const QString code = Secrets::randomDigits(6);
    const qint64 now = Timestamp::nowMicros();
    _db.exec(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {phone});
    _db.exec(QStringLiteral("INSERT INTO sms_codes (phone, code_hash, purpose, sent_at, expires_at, attempts) "
                            "VALUES (?, ?, ?, ?, ?, 0)"),
             {phone, digest(phone, code), purpose, Timestamp::format(now),
              Timestamp::format(now + qint64(kValidSeconds) * 1000000)});
    return code;
}

void SmsCodeStore::discard(const QString &phone)
{
    _db.exec(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {phone});
}

bool SmsCodeStore::consume(const QString &phone, const QString &code)
{
    if (phone.isEmpty() || code.size() != 6)
        return false;
    SqlTransaction transaction(_db, SqlTransaction::Mode::Write);
    const SqlResult result = _db.exec(
        QStringLiteral("SELECT code_hash, expires_at, attempts FROM sms_codes WHERE phone = ?"), {phone});
    if (result.empty())
        return false;
    const QVariantList &row = result.rows.front();
    const bool expired = row.at(1).toString() <= Timestamp::now();
    const int attempts = row.at(2).toInt();
    if (expired || attempts >= kMaxAttempts) {
        _db.exec(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {phone});
        transaction.commit();
        return false;
    }
    if (Secrets::equal(row.at(0).toString(), digest(phone, code))) {
        _db.exec(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {phone});
        transaction.commit();
        return true;
    }
    _db.exec(QStringLiteral("UPDATE sms_codes SET attempts = attempts + 1 WHERE phone = ?"), {phone});
    transaction.commit();
    return false;
}

} // namespace srv
