// Signing in: password login, registration, SMS codes, token refresh.

#include "routes/routes.h"

#include "auth/password_hash.h"
#include "auth/secrets.h"
#include "http/json_input.h"
#include "routes/auth_session.h"
#include "server_context.h"
#include "store/sms_code_store.h"
#include "store/sql_connection.h"
#include "store/token_store.h"
#include "store/user_store.h"

#include <QDebug>

namespace srv::Routes {

namespace {

using namespace JsonInput;

Response login(Request &request)
{
    const Json body = request.jsonObject();
    const QString username = optText(body, "username").value_or(QString()).trimmed();
    const QString password = optText(body, "password").value_or(QString());
    if (username.isEmpty())
        throw HttpError(400, QStringLiteral("请输入用户名"));
    if (password.isEmpty())
        throw HttpError(400, QStringLiteral("请输入密码"));

    LoginThrottle &throttle = request.context->loginThrottle;
    const QString key = UserStore::usernameKey(username);
    if (const int wait = throttle.blockedFor(key))
        throw HttpError(429, QStringLiteral("登录尝试过于频繁，请 %1 分钟后再试").arg((wait + 59) / 60));

    const auto user = UserStore(request.database()).byUsername(username);
    if (!user || password.size() > PasswordHash::kMaxLength
        || !PasswordHash::verify(user->passwordHash, password)) {
        throttle.recordFailure(key);
        // Unknown names get the same answer; the program then registers them.
        throw HttpError(401, QStringLiteral("用户名或密码错误"));
    }
    throttle.reset(key);
    return Response::json(AuthSession::signIn(request, *user));
}

Response registerUser(Request &request)
{
    const Json body = request.jsonObject();
    const QString username = AuthSession::checkedUsername(optText(body, "username").value_or(QString()));
    const QString password = optText(body, "password").value_or(QString());
    AuthSession::checkPassword(password, QStringLiteral("密码"));

    UserStore users(request.database());
    if (users.byUsername(username))
        throw HttpError(400, QStringLiteral("用户名已存在"));
    const QString hash = PasswordHash::hash(password);
    UserRow user;
    {
        SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
        user = users.create(username, hash, QString());
        transaction.commit();
    }
    Json answer = AuthSession::signIn(request, user);
    answer["is_new_user"] = true;
    return Response::json(answer);
}

Response sendSmsCode(Request &request)
{
    const Json body = request.jsonObject();
    const QString phone = AuthSession::checkedPhone(optText(body, "phone").value_or(QString()));
    const QString purpose = optText(body, "purpose").value_or(QStringLiteral("login")).trimmed();
    static const QStringList purposes = {QStringLiteral("login"), QStringLiteral("bind"),
                                         QStringLiteral("register"), QStringLiteral("reset"),
                                         QStringLiteral("delete")};
    if (!purposes.contains(purpose))
        throw HttpError(400, QStringLiteral("验证码用途不正确"));

    const ServerContext &context = *request.context;
    if (!context.devMode() && !context.sms.configured())
        throw HttpError(503, QStringLiteral("短信服务未配置，暂时无法发送验证码"));

    SmsCodeStore codes(request.database(), context.options.smsResendSeconds);
    QString code;
    {
        SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
        if (const int wait = codes.secondsUntilResend(phone))
            throw HttpError(429, QStringLiteral("验证码发送过于频繁，请 %1 秒后再试").arg(wait));
        code = codes.create(phone, purpose);
        transaction.commit();
    }
    if (context.sms.configured()) {
        QString failure;
        if (!context.sms.deliver(phone, code, purpose, &failure)) {
            qWarning().noquote() << "SMS delivery failed:" << failure;
            SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
            codes.discard(phone);
            transaction.commit();
            throw HttpError(502, QStringLiteral("短信发送失败，请稍后重试"));
        }
    }
    Json answer = Json::object();
    answer["success"] = true;
    answer["expires_in"] = SmsCodeStore::kValidSeconds;
    answer["retry_after"] = context.options.smsResendSeconds;
    // Development mode hands the code back so the login screen can show it.
    if (context.devMode())
        answer["code"] = code.toStdString();
    return Response::json(answer);
}

Response smsLogin(Request &request)
{
    const Json body = request.jsonObject();
    const QString phone = AuthSession::checkedPhone(optText(body, "phone").value_or(QString()));
    const QString code = optText(body, "code").value_or(QString()).trimmed();
    if (code.isEmpty())
        throw HttpError(400, QStringLiteral("请输入验证码"));
    if (!SmsCodeStore(request.database()).consume(phone, code))
        throw HttpError(400, QStringLiteral("验证码错误或已过期"));

    UserStore users(request.database());
    bool created = false;
    std::optional<UserRow> user = users.byPhone(phone);
    if (!user) {
        SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
        user = users.byPhone(phone);
        for (int attempt = 0; !user && attempt < 5; ++attempt) {
            const QString name = QStringLiteral("user_") + Secrets::randomHex(4);
            if (!users.byUsername(name)) {
                user = users.create(name, QString(), phone);
                created = true;
            }
        }
        if (!user)
            throw HttpError(500, QStringLiteral("注册失败，请稍后重试"));
        transaction.commit();
    }
    Json answer = AuthSession::signIn(request, *user);
    answer["is_new_user"] = created;
    return Response::json(answer);
}

Response refresh(Request &request)
{
    const AuthUser &caller = request.user();
    SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
    TokenStore tokens(request.database());
    const IssuedToken issued = tokens.issue(caller.userId, caller.deviceId);
    tokens.expireSoon(caller.tokenHash);
    transaction.commit();
    Json answer = Json::object();
    answer["token"] = issued.token.toStdString();
    answer["token_type"] = "bearer";
    answer["expires_at"] = issued.expiresAt.toStdString();
    return Response::json(answer);
}

} // namespace

void addAuthRoutes(Router &router)
{
    const RouteOptions open{Access::Public, kDefaultBodyLimit, {}};
    router.post(QStringLiteral("/auth/login"), login, open);
    router.post(QStringLiteral("/auth/register"), registerUser, open);
    router.post(QStringLiteral("/auth/sms/send"), sendSmsCode, open);
    router.post(QStringLiteral("/auth/sms/login"), smsLogin, open);
    router.post(QStringLiteral("/auth/refresh"), refresh);
}

} // namespace srv::Routes
