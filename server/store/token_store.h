#pragma once

#include "http/http_request.h"
#include "store/sql_connection.h"

#include <QString>

#include <optional>

namespace srv {

struct IssuedToken
{
    QString token;       // given to the client once, never stored
    QString expiresAt;
};

// Bearer tokens, stored only as SHA-256 digests with an expiry.
class TokenStore
{
public:
    static constexpr qint64 kLifetimeSeconds = 30LL * 24 * 3600;
    // After a refresh the old token keeps working this long, so requests the
    // program sent with it meanwhile do not end its sign-in.
    static constexpr qint64 kRefreshGraceSeconds = 10LL * 60;
    // However often it is refreshed, a session ends this long after its
    // sign-in.
    static constexpr qint64 kSessionLifetimeSeconds = 90LL * 24 * 3600;

    explicit TokenStore(SqlConnection &db) : _db(db) {}

    // A token for the device row `deviceId`; `sessionStartedAt` (empty: now)
    // is carried over by a refresh, and the token never outlives the session.
    IssuedToken issue(const QString &userId, const QString &deviceId, const QString &sessionStartedAt = {});
    // The caller of a valid, unexpired token whose device is still active,
    // or nothing.
    std::optional<AuthUser> resolve(const QString &token);
    void expireSoon(const QString &tokenHash);
    void revoke(const QString &tokenHash);
    void revokeAllOfUser(const QString &userId);
    void revokeDevice(const QString &userId, const QString &deviceId);

private:
    SqlConnection &_db;
};

} // namespace srv
