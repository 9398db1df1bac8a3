/*
 * Holds the last step shared by the sign-in routes and the input checks that run before it.
 * signIn() records the device, issues a token bound to that device's row and builds the answer,
 * with both writes in one transaction. The check functions throw a 400 on bad input, and those
 * that return text return it trimmed, so callers must go on with the returned value and not with
 * what the client sent.
 */
#include "routes/auth_session.h"

#include "auth/password_hash.h"
#include "auth/secrets.h"
#include "http/http_response.h"
#include "store/device_store.h"
#include "store/sql_connection.h"
#include "store/token_store.h"

#include <QRegularExpression>

namespace srv::AuthSession {

namespace {

// Trims before cutting, so surrounding spaces do not use up the limit. Longer text is shortened
// silently, not refused.
QString headerText(const Request &request, QByteArrayView name, int maxLength)
{
    return QString::fromUtf8(request.header(name)).trimmed().left(maxLength);
}

} // namespace

Json signIn(Request &request, const UserRow &user)
{
    SqlConnection &db = request.database();
    // Every token belongs to a device row, so deactivating the device (from
    // the device list) ends it; a client that names no device gets one of
    // its own.
    QString deviceId = headerText(request, "X-Device-Id", 128);
    if (deviceId.isEmpty())
        deviceId = QStringLiteral("unnamed-") + Secrets::randomHex(8);
    // Device and token commit together, so a failure while issuing the token leaves no
    // half-finished sign-in.
    SqlTransaction transaction(db, SqlTransaction::Mode::Write);
    const DeviceRow row = DeviceStore(db).signIn(user.id, deviceId, headerText(request, "X-Device-Type", 32),
                                                 headerText(request, "X-Device-Name", 128));
    const Json device = DeviceStore::toJson(row);
    const IssuedToken issued = TokenStore(db).issue(user.id, row.id);
    transaction.commit();

    Json answer = Json::object();
    answer["token"] = issued.token.toStdString();
    answer["token_type"] = "bearer";
    answer["expires_at"] = issued.expiresAt.toStdString();
    answer["user"] = UserStore::toJson(user);
    answer["device"] = device;
    return answer;
}

QString checkedUsername(const QString &username)
{
    const QString name = username.trimmed();
    // Counts UTF-16 units after trimming: "  ab  " counts as 2 and is refused, while an emoji
    // outside the basic plane counts as 2 by itself.
    if (name.size() < 3)
        throw HttpError(400, QStringLiteral("用户名至少 3 位"));
    if (name.size() > 50)
        throw HttpError(400, QStringLiteral("用户名不能超过 50 个字符"));
    for (const QChar c : name) {
        // The line and paragraph separators are named because Unicode does not class them as
        // control characters.
        if (c.category() == QChar::Other_Control || c == u'\u2028' || c == u'\u2029')
            throw HttpError(400, QStringLiteral("用户名包含无效字符"));
    }
    return name;
}

void checkPassword(const QString &password, const QString &label)
{
    // The password is not trimmed, so spaces count towards its length.
    if (password.isEmpty())
        throw HttpError(400, QStringLiteral("请输入%1").arg(label));
    if (password.size() < PasswordHash::kMinLength)
        throw HttpError(400, QStringLiteral("密码至少 6 位"));
    if (password.size() > PasswordHash::kMaxLength)
        throw HttpError(400, QStringLiteral("密码不能超过 128 位"));
}

QString checkedPhone(const QString &phone)
{
    static const QRegularExpression pattern(QStringLiteral("^1[0-9]{10}$"));
    const QString trimmed = phone.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        throw HttpError(400, QStringLiteral("请输入正确的 11 位手机号"));
    return trimmed;
}

} // namespace srv::AuthSession
