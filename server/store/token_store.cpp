#include "store/token_store.h"

#include "auth/secrets.h"
#include "util/timestamp.h"

namespace srv {

IssuedToken TokenStore::issue(const QString &userId, const QString &deviceId)
{
    IssuedToken issued;
    issued.token = Secrets::newToken();
    const qint64 now = Timestamp::nowMicros();
    issued.expiresAt = Timestamp::format(now + kLifetimeSeconds * 1000000);
    _db.exec(QStringLiteral("INSERT INTO auth_tokens (token_hash, user_id, device_id, created_at, expires_at) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {Secrets::tokenDigest(issued.token), userId,
              deviceId.isEmpty() ? nullText() : QVariant(deviceId), Timestamp::format(now),
              issued.expiresAt});
    return issued;
}

std::optional<AuthUser> TokenStore::resolve(const QString &token)
{
    if (token.isEmpty() || token.size() > 256)
        return std::nullopt;
    const QString digest = Secrets::tokenDigest(token);
    const SqlResult result = _db.exec(
        QStringLiteral("SELECT t.user_id, t.device_id, t.expires_at FROM auth_tokens t "
                       "JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?"),
        {digest});
    if (result.empty())
        return std::nullopt;
    const QVariantList &row = result.rows.front();
    if (row.at(2).toString() <= Timestamp::now())
        return std::nullopt;
    return AuthUser{row.at(0).toString(), row.at(1).toString(), digest};
}

void TokenStore::expireSoon(const QString &tokenHash)
{
    const QString soon = Timestamp::format(Timestamp::nowMicros() + kRefreshGraceSeconds * 1000000);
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
