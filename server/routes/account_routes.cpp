// The signed-in account: profile, password, avatar, deletion.

#include "routes/routes.h"

#include "auth/password_hash.h"
#include "auth/secrets.h"
#include "http/blocking_pool.h"
#include "http/json_input.h"
#include "http/multipart.h"
#include "routes/auth_session.h"
#include "server_context.h"
#include "store/sms_code_store.h"
#include "store/sql_connection.h"
#include "store/token_store.h"
#include "store/user_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace srv::Routes {

namespace {

using namespace JsonInput;

// Bounds the picture itself. The upload route allows 64 KiB more for the form data around it, so a
// picture of exactly 5 MiB still gets through.
constexpr qint64 kMaxAvatarBytes = 5 * 1024 * 1024;

// Reads the row afresh from the database. It may be gone by the time a handler runs, for example
// when another request has deleted the account, and that ends in 401.
UserRow currentUser(Request &request)
{
    auto user = UserStore(request.database()).byId(request.userId());
    if (!user)
        throw HttpError(401, QStringLiteral("登录状态已失效，请重新登录"));
    return *user;
}

// An empty result means that no code came along: requireCode then refuses the request, while
// changePassword turns to the old password.
QString verificationCode(const Request &request)
{
    return QString::fromUtf8(request.header("X-Verification-Code")).trimmed();
}

// The SMS code sent to `phone` for one of `purposes` must come with the request.
void requireCode(Request &request, const QString &phone, const QStringList &purposes)
{
    const QString code = verificationCode(request);
    if (code.isEmpty())
        throw HttpError(400, QStringLiteral("请输入短信验证码"));
    if (!SmsCodeStore(request.database()).consume(phone, code, purposes))
        throw HttpError(400, QStringLiteral("验证码错误或已过期"));
}

Response getMe(Request &request)
{
    return Response::json(UserStore::toJson(currentUser(request)));
}

// Collects the checked members in `changes` first and writes them together at the end, so one bad
// member refuses the whole request and nothing is stored.
Response patchMe(Request &request)
{
    const Json body = request.jsonObject();
    const UserRow user = currentUser(request);
    UserStore::Changes changes;
    if (const auto nickname = optText(body, "nickname")) {
        checkLength(nickname->trimmed(), 50, QStringLiteral("昵称"));
        changes.nickname = nickname->trimmed();
    }
    if (const auto bio = optText(body, "bio")) {
        checkLength(bio->trimmed(), 200, QStringLiteral("个性签名"));
        changes.bio = bio->trimmed();
    }
    if (const auto username = optText(body, "username")) {
        changes.username = AuthSession::checkedUsername(*username);
        const auto sameName = UserStore(request.database()).byUsername(*changes.username);
        // Ids are compared because a form may send the user's own unchanged name back, which is no
        // clash.
        if (sameName && sameName->id != user.id)
            throw HttpError(400, QStringLiteral("用户名已存在"));
    }
    if (const auto phone = optText(body, "phone")) {
        const QString newPhone = AuthSession::checkedPhone(*phone);
        if (newPhone != user.phone) {
            // Changing or binding a number proves the new number with a
            // code sent for that purpose.
            const auto other = UserStore(request.database()).byPhone(newPhone);
            if (other && other->id != user.id)
                throw HttpError(400, QStringLiteral("该手机号已被其他账号绑定"));
            // Comes after the format and ownership checks, so a number refused by those never
            // reaches the code store.
            requireCode(request, newPhone, SmsPurpose::forBinding());
            changes.phone = newPhone;
        }
    }
    // Only the members sent are written, inside the transaction, so a
    // password change or avatar upload running meanwhile keeps its value.
    SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
    UserStore users(request.database());
    // Another request may have taken the name between the first check and this transaction, so it
    // is looked up again right before the write.
    if (changes.username) {
        const auto sameName = users.byUsername(*changes.username);
        if (sameName && sameName->id != user.id)
            throw HttpError(400, QStringLiteral("用户名已存在"));
    }
    users.update(user.id, changes);
    // Read back before the commit, so the answer shows the row as this write left it. No row means
    // the account went away after currentUser had read it.
    const auto updated = users.byId(user.id);
    transaction.commit();
    if (!updated)
        throw HttpError(401, QStringLiteral("登录状态已失效，请重新登录"));
    Json answer = Json::object();
    answer["user"] = UserStore::toJson(*updated);
    return Response::json(answer);
}

// Turns a stored path into a file in the avatar folder: "/avatars/x.png" becomes x.png there. An
// empty path, or one with another beginning, is left alone, and a file that is already gone is no
// error.
void removeAvatarFile(const ServerContext &context, const QString &avatarPath)
{
    static const QString prefix = QStringLiteral("/avatars/");
    if (avatarPath.startsWith(prefix))
        QFile::remove(QDir(context.avatarDir).filePath(avatarPath.mid(prefix.size())));
}

Response deleteMe(Request &request)
{
    const UserRow user = currentUser(request);
    if (!user.phone.isEmpty())
        requireCode(request, user.phone, SmsPurpose::forDeletion());
    SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
    UserStore(request.database()).removeWithAllData(user.id);
    transaction.commit();
    // Must follow the commit: a removed file cannot be rolled back, so if the transaction fails
    // the account still has its picture.
    removeAvatarFile(*request.context, user.avatar);
    Json answer = Json::object();
    answer["deleted"] = true;
    return Response::json(answer);
}

// Works in two stages. The checks that need no hashing run here and can refuse at once; then
// Response::after has the pool verify and hash, and its last callback stores the result. That
// callback gets a Request of its own, so what it needs from this one is captured by value.
Response changePassword(Request &request)
{
    const Json body = request.jsonObject();
    UserRow user = currentUser(request);
    const QString newPassword = optText(body, "new_password").value_or(QString());
    AuthSession::checkPassword(newPassword, QStringLiteral("新密码"));

    // Either a code sent to the bound phone or the old password proves the
    // caller; Argon2 (64 MiB, a good part of a second each) runs on the
    // hashing pool.
    std::optional<QString> oldPassword;
    // Stays empty when a code was sent, which tells the last callback that there is no failure
    // count to reset.
    QString throttleKey;
    if (!verificationCode(request).isEmpty()) {
        if (user.phone.isEmpty())
            throw HttpError(400, QStringLiteral("该账号未绑定手机号，请使用原密码修改"));
        requireCode(request, user.phone, SmsPurpose::forPasswordChange());
    } else {
        oldPassword = optText(body, "old_password").value_or(QString());
        if (oldPassword->isEmpty())
            throw HttpError(400, QStringLiteral("请输入原密码"));
        if (user.passwordHash.isEmpty())
            throw HttpError(400, QStringLiteral("该账号未设置密码，请使用短信验证码修改"));
        // Failures are counted per account, whichever session they come from; the prefix keeps
        // them apart from other keys in the shared throttle.
        throttleKey = QStringLiteral("password:") + user.id;
        if (request.context->loginThrottle.blockedFor(throttleKey))
            throw HttpError(429, QStringLiteral("尝试次数过多，请稍后再试"));
    }
    struct Hashing
    {
        bool oldPasswordWrong = false;
        QString newHash;
    };
    // Shared by both callbacks, which run after this function has returned: the pool's work fills
    // it and the last callback reads it.
    auto hashing = std::make_shared<Hashing>();
    return Response::after(
        request.context->hashing.get(),
        [hashing, oldPassword, storedHash = user.passwordHash, newPassword] {
            // An old password over kMaxLength counts as wrong without the cost of a verification.
            // With a code, `oldPassword` holds nothing and the whole test is skipped.
            if (oldPassword
                && (oldPassword->size() > PasswordHash::kMaxLength || !PasswordHash::verify(storedHash, *oldPassword))) {
                hashing->oldPasswordWrong = true;
                // Leaves `newHash` empty; the last callback throws on the flag before it could
                // store that.
                return;
            }
            hashing->newHash = PasswordHash::hash(newPassword);
        },
        [hashing, throttleKey, userId = user.id](Request &request) {
            LoginThrottle &throttle = request.context->loginThrottle;
            if (hashing->oldPasswordWrong) {
                throttle.recordFailure(throttleKey);
                // Not 401: the caller's sign-in is still valid.
                throw HttpError(400, QStringLiteral("原密码错误"));
            }
            if (!throttleKey.isEmpty())
                throttle.reset(throttleKey);
            UserStore::Changes changes;
            changes.passwordHash = hashing->newHash;
            // The new hash and the end of the old sessions share one transaction, so neither takes
            // effect without the other.
            SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
            UserStore(request.database()).update(userId, changes);
            // Every session signs in again with the new password.
            TokenStore(request.database()).revokeAllOfUser(userId);
            transaction.commit();
            Json answer = Json::object();
            answer["success"] = true;
            return Response::json(answer);
        });
}

// Judges the type by the leading bytes alone, not by the file name or the type the client states.
// A WebP file has "RIFF", four bytes of length that are not looked at, then "WEBP" at offset 8,
// hence the minimum of 12 bytes. An empty result means none of the three types.
QString imageExtension(const QByteArray &data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (data.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return {};
}

// The order matters: write the new file, point the row at it, and only then remove the old file.
// Removing first would leave the row naming a missing picture if a later step failed.
Response uploadAvatar(Request &request)
{
    const auto parts = parseMultipart(request.header("Content-Type"), request.body);
    if (!parts)
        throw HttpError(400, QStringLiteral("请以表单方式上传图片"));
    const MultipartPart *file = nullptr;
    for (const MultipartPart &part : *parts) {
        // With several parts of this name the last one counts. The pointer reaches into `parts`,
        // which must stay unchanged while it is used.
        if (part.name == u"file")
            file = &part;
    }
    if (!file || file->data.isEmpty())
        throw HttpError(400, QStringLiteral("未选择图片"));
    if (file->data.size() > kMaxAvatarBytes)
        throw HttpError(413, QStringLiteral("图片不能超过 5MB"));
    const QString extension = imageExtension(file->data);
    if (extension.isEmpty())
        throw HttpError(400, QStringLiteral("仅支持 JPG / PNG / WebP 图片"));

    const UserRow user = currentUser(request);
    // The name has to fit the pattern in serveAvatar, or the picture could be stored but not
    // fetched. A fresh name for each upload is also what allows the long caching there.
    const QString fileName = Secrets::randomHex(16) + u'.' + extension;
    QSaveFile out(QDir(request.context->avatarDir).filePath(fileName));
    // QSaveFile puts the file under its final name only on commit, so a short or failed write
    // leaves no partial picture to be served.
    if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size() || !out.commit())
        throw std::runtime_error("cannot write the avatar file");

    UserStore::Changes changes;
    changes.avatar = QStringLiteral("/avatars/") + fileName;
    QString previous;
    std::optional<UserRow> updated;
    {
        SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
        UserStore users(request.database());
        // The file to remove is the one stored when this write happens.
        if (const auto current = users.byId(user.id))
            previous = current->avatar;
        users.update(user.id, changes);
        updated = users.byId(user.id);
        transaction.commit();
    }
    removeAvatarFile(*request.context, previous);
    if (!updated)
        throw HttpError(401, QStringLiteral("登录状态已失效，请重新登录"));
    Json answer = Json::object();
    answer["avatar_url"] = changes.avatar->toStdString();
    answer["avatar"] = changes.avatar->toStdString();
    answer["user"] = UserStore::toJson(*updated);
    return Response::json(answer);
}

// The name must match in full before the disk is touched. The pattern admits no slash, so the
// joined path names an entry directly in the avatar folder; other names get the same 404 as a
// missing file.
Response serveAvatar(Request &request)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}\\.(png|jpg|webp)$"));
    const QString name = request.param(0);
    const auto match = pattern.match(name);
    if (!match.hasMatch())
        throw HttpError(404, QStringLiteral("图片不存在"));
    QFile file(QDir(request.context->avatarDir).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(404, QStringLiteral("图片不存在"));
    Response response;
    response.body = file.readAll();
    const QString ext = match.captured(1);
    response.contentType = ext == u"png" ? "image/png" : ext == u"jpg" ? "image/jpeg" : "image/webp";
    // 31536000 seconds are 365 days. Clients may keep a picture that long because a changed one
    // comes under a new name, not as new bytes under the old one.
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=31536000, immutable")));
    return response;
}

} // namespace

void addAccountRoutes(Router &router)
{
    router.get(QStringLiteral("/auth/me"), getMe);
    router.patch(QStringLiteral("/auth/me"), patchMe);
    router.del(QStringLiteral("/auth/me"), deleteMe);
    router.patch(QStringLiteral("/auth/password"), changePassword);
    router.post(QStringLiteral("/auth/avatar"), uploadAvatar,
                {Access::User, kMaxAvatarBytes + 64 * 1024, QStringLiteral("图片不能超过 5MB")});
    router.get(QStringLiteral("/avatars/{name}"), serveAvatar, {Access::Public, kSignInBodyLimit, {}});
}

} // namespace srv::Routes
