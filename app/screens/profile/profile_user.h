#pragma once

#include "models/json.h"

#include <QString>
#include <QUrl>

// Reading the signed-in user's record the way the profile screens show it.
namespace ProfileUser {

// The member as text; empty when absent or null.
QString text(const std::optional<Json> &user, const char *key);
// The avatar path: `avatar`, else `avatar_url`; empty when neither is set.
QString avatarPath(const std::optional<Json> &user);
// The service base address `base` followed by `path` (empty for an empty
// path).
QUrl avatarUrl(QString base, const QString &path);
// The name the letter avatar is drawn from (`username`).
QString letterName(const std::optional<Json> &user);

} // namespace ProfileUser
