/*
 * Reads fields of an optional user record, treating a missing or non-object record as empty, and
 * turns the avatar path into a full address.
 */
#include "screens/profile/profile_user.h"

namespace ProfileUser {

QString text(const std::optional<Json> &user, const char *key)
{
    if (!user || !user->is_object())
        return {};
    const auto it = user->find(key);
    return it == user->end() ? QString() : jStr(*it);
}

QString avatarPath(const std::optional<Json> &user)
{
    const QString avatar = text(user, "avatar");
    return avatar.isEmpty() ? text(user, "avatar_url") : avatar;
}

QUrl avatarUrl(QString base, const QString &path)
{
    if (path.isEmpty())
        return {};
    // Exactly one slash joins the two parts: "base//" with "a.png" or "/a.png" gives "base/a.png".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + (path.startsWith(QLatin1Char('/')) ? path : QStringLiteral("/") + path));
}

QString letterName(const std::optional<Json> &user)
{
    return text(user, "username");
}

} // namespace ProfileUser
