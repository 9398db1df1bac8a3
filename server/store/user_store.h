#pragma once

#include "http/json.h"
#include "store/sql_connection.h"

#include <QString>

#include <optional>

namespace srv {

struct UserRow
{
    QString id;
    QString username;
    QString passwordHash;   // empty for accounts made by SMS login
    QString phone;
    QString nickname;
    QString bio;
    QString avatar;         // path on the service, "/avatars/<file>", or empty
    QString createdAt;
    QString updatedAt;
};

// The users table. Names are unique regardless of letter case.
class UserStore
{
public:
    explicit UserStore(SqlConnection &db) : _db(db) {}

    static QString usernameKey(const QString &username);

    std::optional<UserRow> byId(const QString &id);
    std::optional<UserRow> byUsername(const QString &username);
    std::optional<UserRow> byPhone(const QString &phone);

    // 400 "用户名已存在" when the name is taken (also under a race).
    UserRow create(const QString &username, const QString &passwordHash, const QString &phone);
    // The columns a change writes; members left empty keep their stored
    // value, so two requests that change different columns never undo each
    // other. An empty text stores NULL.
    struct Changes
    {
        std::optional<QString> username;
        std::optional<QString> passwordHash;
        std::optional<QString> phone;
        std::optional<QString> nickname;
        std::optional<QString> bio;
        std::optional<QString> avatar;
    };
    // Writes the given columns (and updated_at); 400 when the name or phone
    // is taken. Call inside a write transaction.
    void update(const QString &userId, const Changes &changes);
    // Removes the account and every row it owns, in all tables.
    void removeWithAllData(const QString &userId);

    // What the program reads of a user: id, username, nickname, phone, bio,
    // avatar and avatar_url (the same path), plus dates.
    static Json toJson(const UserRow &row);

private:
    std::optional<UserRow> one(const QString &where, const QVariant &value);
    SqlConnection &_db;
};

} // namespace srv
