/*
 * Reads and writes rows of the users table and turns them into the JSON sent to clients. Lookups
 * share one(), which selects a fixed column list that fromRow() unpacks by position. create() and
 * update() store empty optional texts as NULL and translate unique violations into HttpError 400,
 * asking byPhone() which value clashed. None of the methods opens a transaction, so a caller that
 * needs several steps to hold together has to provide one.
 */
#include "store/user_store.h"

#include "auth/secrets.h"
#include "http/http_response.h"
#include "store/record_tables.h"
#include "util/timestamp.h"

namespace srv {

namespace {

// fromRow() reads these by index, so a change of order or a new column has to be made in both
// places.
const QString kColumns = QStringLiteral(
    "id, username, password_hash, phone, nickname, bio, avatar, created_at, updated_at");

UserRow fromRow(const QVariantList &v)
{
    UserRow row;
    row.id = v.at(0).toString();
    row.username = v.at(1).toString();
    row.passwordHash = v.at(2).toString();
    row.phone = v.at(3).toString();
    row.nickname = v.at(4).toString();
    row.bio = v.at(5).toString();
    row.avatar = v.at(6).toString();
    row.createdAt = v.at(7).toString();
    row.updatedAt = v.at(8).toString();
    return row;
}

// An empty phone has to become NULL: in a unique column NULLs do not clash, whereas two empty
// texts would.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? nullText() : QVariant(text);
}

Json textOrNullJson(const QString &text)
{
    return text.isEmpty() ? Json(nullptr) : Json(text.toStdString());
}

} // namespace

QString UserStore::usernameKey(const QString &username)
{
    // Makes names that differ only in case or outer spaces equal: " Anna " and "ANNA" both give
    // "anna". Lookups and writes must use the same key.
    return username.trimmed().toCaseFolded();
}

// `where` goes into the SQL text, so it must be a fixed column name, as the callers here pass;
// only `value` is bound.
std::optional<UserRow> UserStore::one(const QString &where, const QVariant &value)
{
    const SqlResult result =
        _db.exec(QStringLiteral("SELECT %1 FROM users WHERE %2 = ?").arg(kColumns, where), {value});
    if (result.empty())
        return std::nullopt;
    return fromRow(result.rows.front());
}

std::optional<UserRow> UserStore::byId(const QString &id)
{
    return one(QStringLiteral("id"), id);
}

std::optional<UserRow> UserStore::byUsername(const QString &username)
{
    return one(QStringLiteral("username_key"), usernameKey(username));
}

std::optional<UserRow> UserStore::byPhone(const QString &phone)
{
    // Accounts without a phone are stored with NULL, so an empty number must not be looked up as
    // if it named someone.
    if (phone.isEmpty())
        return std::nullopt;
    return one(QStringLiteral("phone"), phone);
}

UserRow UserStore::create(const QString &username, const QString &passwordHash, const QString &phone)
{
    UserRow row;
    row.id = Secrets::newId();
    row.username = username.trimmed();
    row.passwordHash = passwordHash;
    row.phone = phone;
    row.createdAt = row.updatedAt = Timestamp::now();
    // Answers the usual clash early. Another request can still insert the same name between this
    // check and the INSERT, and the unique violation below covers that case.
    if (byUsername(row.username))
        throw HttpError(400, QStringLiteral("用户名已存在"));
    try {
        _db.exec(QStringLiteral("INSERT INTO users (id, username, username_key, password_hash, phone, "
                                "nickname, bio, avatar, created_at, updated_at) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {row.id, row.username, usernameKey(row.username), textOrNull(passwordHash),
                  textOrNull(phone), nullText(), nullText(), nullText(), row.createdAt, row.updatedAt});
    } catch (const SqlError &error) {
        if (error.kind() == SqlError::Kind::UniqueViolation) {
            if (!phone.isEmpty() && byPhone(phone))
                throw HttpError(400, QStringLiteral("该手机号已被其他账号绑定"));
            throw HttpError(400, QStringLiteral("用户名已存在"));
        }
        throw;
    }
    return row;
}

// An unset field leaves its column alone, while a set but empty one writes NULL: an empty nickname
// clears it. Names and values are appended in step, so each "?" meets its own argument.
void UserStore::update(const QString &userId, const Changes &changes)
{
    QStringList set;
    QVariantList args;
    const auto column = [&](const char *name, const std::optional<QString> &value) {
        if (!value)
            return;
        set << QString::fromLatin1(name) + QStringLiteral(" = ?");
        args << textOrNull(*value);
    };
    if (changes.username) {
        set << QStringLiteral("username = ?") << QStringLiteral("username_key = ?");
        args << changes.username->trimmed() << usernameKey(*changes.username);
    }
    column("password_hash", changes.passwordHash);
    column("phone", changes.phone);
    column("nickname", changes.nickname);
    column("bio", changes.bio);
    column("avatar", changes.avatar);
    // Added on every call, so the SET list is never empty. The user id goes last because its
    // placeholder stands in the WHERE clause.
    set << QStringLiteral("updated_at = ?");
    args << Timestamp::now() << userId;
    try {
        _db.exec(QStringLiteral("UPDATE users SET %1 WHERE id = ?").arg(set.join(QStringLiteral(", "))), args);
    } catch (const SqlError &error) {
        if (error.kind() == SqlError::Kind::UniqueViolation) {
            const auto other = changes.phone ? byPhone(*changes.phone) : std::nullopt;
            // The phone is to blame only if another account holds it; finding the user's own row
            // means the name clashed.
            if (other && other->id != userId)
                throw HttpError(400, QStringLiteral("该手机号已被其他账号绑定"));
            throw HttpError(400, QStringLiteral("用户名已存在"));
        }
        throw;
    }
}

void UserStore::removeWithAllData(const QString &userId)
{
    for (const TableSpec &table : RecordTables::all())
        _db.exec(QStringLiteral("DELETE FROM %1 WHERE user_id = ?").arg(table.name), {userId});
    _db.exec(QStringLiteral("DELETE FROM auth_tokens WHERE user_id = ?"), {userId});
    _db.exec(QStringLiteral("DELETE FROM devices WHERE user_id = ?"), {userId});
    _db.exec(QStringLiteral("DELETE FROM feedback WHERE user_id = ?"), {userId});
    _db.exec(QStringLiteral("DELETE FROM reminder_acks WHERE user_id = ?"), {userId});
    // The phone is read from the user row, so this has to come before that row is deleted.
    if (const auto user = byId(userId); user && !user->phone.isEmpty())
        _db.exec(QStringLiteral("DELETE FROM sms_codes WHERE phone = ?"), {user->phone});
    _db.exec(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId});
}

Json UserStore::toJson(const UserRow &row)
{
    Json user = Json::object();
    user["id"] = row.id.toStdString();
    user["username"] = row.username.toStdString();
    user["nickname"] = textOrNullJson(row.nickname);
    user["phone"] = textOrNullJson(row.phone);
    user["bio"] = textOrNullJson(row.bio);
    user["avatar"] = textOrNullJson(row.avatar);
    user["avatar_url"] = textOrNullJson(row.avatar);
    // The client learns only whether a password is set; the hash stays out of the object.
    user["has_password"] = !row.passwordHash.isEmpty();
    user["created_at"] = row.createdAt.toStdString();
    user["updated_at"] = row.updatedAt.toStdString();
    return user;
}

} // namespace srv
