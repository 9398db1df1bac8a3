/*
 * Issues, checks and ends sign-in tokens in auth_tokens, where a token is found by its digest.
 * issue() returns the plain token, and resolve() turns one sent back into an AuthUser carrying the
 * digest and session start. Expiry is compared as text, so Timestamp::format must sort in time
 * order.
 */
#include "store/token_store.h"

#include "auth/secrets.h"
#include "util/timestamp.h"

#include <algorithm>

namespace srv {

IssuedToken TokenStore::issue(const QString &userId, const QString &deviceId, const QString &sessionStartedAt)
{
    IssuedToken issued;
    issued.token = Secrets::newToken();
    const qint64 now = Timestamp::nowMicros();
    const qint64 started = Timestamp::parse(sessionStartedAt).value_or(now);
    // The earlier end wins: for a session begun 70 days ago, the 90-day limit leaves 20 days, so
    // the token gets 20 instead of 30. An empty or unreadable session start counts as now.
    const qint64 expires = std::min(now + kLifetimeSeconds * 1000000, started + kSessionLifetimeSeconds * 1000000);
    issued.expiresAt = Timestamp::format(expires);
    _db.exec(QStringLiteral("INSERT INTO auth_tokens (token_hash, user_id, device_id, created_at, expires_at, "
                            "session_started_at) VALUES (?, ?, ?, ?, ?, ?)"),
             {Secrets::tokenDigest(issued.token), userId,
              deviceId.isEmpty() ? nullText() : QVariant(deviceId), Timestamp::format(now),
              issued.expiresAt, Timestamp::format(started)});
    return issued;
}

std::optional<AuthUser> TokenStore::resolve(const QString &token)
{
    if (token.isEmpty() || token.size() > 256)
        return std::nullopt;
    const QString digest = Secrets::tokenDigest(token);
    // The inner join drops tokens whose user is gone. The left join keeps those whose device row
    // is missing, with is_active null.
    const SqlResult result = _db.exec(
        QStringLiteral("SELECT t.user_id, t.device_id, t.expires_at, COALESCE(t.session_started_at, t.created_at), "
                       "d.is_active FROM auth_tokens t JOIN users u ON u.id = t.user_id "
                       "LEFT JOIN devices d ON d.id = t.device_id AND d.user_id = t.user_id "
                       "WHERE t.token_hash = ?"),
        {digest});
    if (result.empty())
        return std::nullopt;
    const QVariantList &row = result.rows.front();
    const qint64 now = Timestamp::nowMicros();
    if (row.at(2).toString() <= Timestamp::format(now)
        || row.at(3).toString() <= Timestamp::format(now - kSessionLifetimeSeconds * 1000000))
        return std::nullopt;
    // A token of a device that was deactivated or removed ends with it.
    // (Tokens issued before every sign-in had a device carry none.)
    if (!row.at(1).isNull() && !row.at(1).toString().isEmpty() && row.at(4).toLongLong() != 1)
        return std::nullopt;
    return AuthUser{row.at(0).toString(), row.at(1).toString(), digest, row.at(3).toString()};
}

void TokenStore::expireSoon(const QString &tokenHash)
{
    const QString soon = Timestamp::format(Timestamp::nowMicros() + kRefreshGraceSeconds * 1000000);
    // The last condition only ever shortens a lifetime: a token with 4 minutes left keeps them and
    // is not stretched to 10.
    _db.exec(QStringLiteral("UPDATE auth_tokens SET expires_at = ? WHERE token_hash = ? AND expires_at > ?"),
             {soon, tokenHash, soon});
}

void TokenStore::revoke(const QString &tokenHash)
{
    _db.exec(QStringLiteral("DELETE FROM auth_tokens WHERE token_hash = ?"), {tokenHash});
}

void TokenStore::revokeAllOfUser(const QString &userId)
{
    _db.exec(QStringLiteral("DELETE FROM auth_tokens WHERE user_id = ?"), {userId});
}

void TokenStore::revokeDevice(const QString &userId, const QString &deviceId)
{
    _db.exec(QStringLiteral("DELETE FROM auth_tokens WHERE user_id = ? AND device_id = ?"),
             {userId, deviceId});
}

} // namespace srv
