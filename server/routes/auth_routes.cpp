// Signing in: password login, registration, SMS codes, token refresh.

#include "routes/routes.h"

#include "auth/password_hash.h"
#include "auth/secrets.h"
#include "http/blocking_pool.h"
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

// Runs in two stages. Input checks, the throttle and the user lookup happen here, then the hash
// comparison goes to the hashing pool, and the last lambda turns its result into a 401 or a
// signed-in session. The lambdas copy what they need because these locals may be gone when they
// run.
Response login(Request &request)
{
    const Json body = request.jsonObject();
    const QString username = optText(body, "username").value_or(QString()).trimmed();
    const QString password = optText(body, "password").value_or(QString());
    if (username.isEmpty())
        throw HttpError(400, QStringLiteral("请输入用户名"));
    if (password.isEmpty())
        throw HttpError(400, QStringLiteral("请输入密码"));

    // Failures count per name and client: a stranger's wrong guesses lock
    // the name for that stranger only, never for its owner; the client's
    // sign-in budget bounds guesses across names.
    LoginThrottle &throttle = request.context->loginThrottle;
    // The last stage captures this same key, so recordFailure() and reset() act on the entry that
    // blockedFor() reads here.
    const QString key = UserStore::usernameKey(username) + u'|' + request.client;
    // Zero means not blocked. The seconds are rounded up to whole minutes so the message never
    // says 0: 1 gives 60 / 60 = 1, 60 gives 119 / 60 = 1, and 61 gives 120 / 60 = 2.
    if (const int wait = throttle.blockedFor(key))
        throw HttpError(429, QStringLiteral("登录尝试过于频繁，请 %1 分钟后再试").arg((wait + 59) / 60));

    const auto user = UserStore(request.database()).byUsername(username);
    // Argon2 takes 64 MiB and a good part of a second: on the hashing pool.
    auto verified = std::make_shared<bool>(false);
    // The order in the job's condition matters: a missing user must be ruled out before
    // user->passwordHash is read, and an overlong password is turned down before any Argon2 work.
    // Both cases leave verified false and so end as an ordinary failed login.
    return Response::after(
        request.context->hashing.get(),
        [user, password, verified] {
            *verified = user && password.size() <= PasswordHash::kMaxLength
                && PasswordHash::verify(user->passwordHash, password);
        },
        [user, key, verified](Request &request) {
            LoginThrottle &throttle = request.context->loginThrottle;
            if (!*verified) {
                throttle.recordFailure(key);
                // Unknown names get the same answer; the program then registers them.
                throw HttpError(401, QStringLiteral("用户名或密码错误"));
            }
            throttle.reset(key);
            return Response::json(AuthSession::signIn(request, *user));
        });
}

// The name is looked up twice, once before hashing and once inside the write transaction. Only the
// second lookup decides, because the hashing in between leaves time for another registration.
Response registerUser(Request &request)
{
    const Json body = request.jsonObject();
    const QString username = AuthSession::checkedUsername(optText(body, "username").value_or(QString()));
    const QString password = optText(body, "password").value_or(QString());
    AuthSession::checkPassword(password, QStringLiteral("密码"));

    // An early answer for a name already taken, which spares the hashing pool a job.
    if (UserStore(request.database()).byUsername(username))
        throw HttpError(400, QStringLiteral("用户名已存在"));
    auto hash = std::make_shared<QString>();
    return Response::after(
        request.context->hashing.get(), [password, hash] { *hash = PasswordHash::hash(password); },
        [username, hash](Request &request) {
            UserStore users(request.database());
            // Declared outside the block so that the write transaction ends before signIn() opens
            // its own on the same request's connection. The account is therefore already committed
            // if signIn() fails.
            UserRow user;
            {
                // The name may have been taken while the hash was made.
                SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
                if (users.byUsername(username))
                    throw HttpError(400, QStringLiteral("用户名已存在"));
                user = users.create(username, *hash, QString());
                transaction.commit();
            }
            Json answer = AuthSession::signIn(request, user);
            answer["is_new_user"] = true;
            return Response::json(answer);
        });
}

// Used on both paths where a stored code did not reach the phone: a failed delivery and a full
// pool. sendSmsCode() has committed the code by then, so removing it takes a transaction of its
// own.
void discardCode(Request &request, const QString &phone)
{
    SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
    SmsCodeStore(request.database()).discard(phone);
    transaction.commit();
}

// Stores the code first and sends it afterwards. If sending fails or cannot be queued, the stored
// code is discarded again.
Response sendSmsCode(Request &request)
{
    const Json body = request.jsonObject();
    const QString phone = AuthSession::checkedPhone(optText(body, "phone").value_or(QString()));
    const QString purpose = optText(body, "purpose").value_or(SmsPurpose::Login).trimmed();
    if (!SmsPurpose::known(purpose))
        throw HttpError(400, QStringLiteral("验证码用途不正确"));

    const ServerContext &context = *request.context;
    // Checked before a code is created, so a server that cannot send stores nothing. Development
    // mode may go on without an SMS service.
    if (!context.devMode() && !context.sms.configured())
        throw HttpError(503, QStringLiteral("短信服务未配置，暂时无法发送验证码"));

    SmsCodeStore codes(request.database(), context.options.smsResendSeconds);
    QString code;
    {
        // The resend check and the new code share one write transaction, so two simultaneous
        // requests for a phone cannot both pass the check. It is committed before the SMS goes
        // out, so the slow command does not hold it open.
        SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
        if (const int wait = codes.secondsUntilResend(phone))
            throw HttpError(429, QStringLiteral("验证码发送过于频繁，请 %1 秒后再试").arg(wait));
        code = codes.create(phone, purpose);
        transaction.commit();
    }
    // Builds the success answer for both the immediate and the delayed path. The context is a
    // parameter, so the delayed path can pass the one from its own request.
    auto answer = [code](const ServerContext &context) {
        Json answer = Json::object();
        answer["success"] = true;
        answer["expires_in"] = SmsCodeStore::kValidSeconds;
        answer["retry_after"] = context.options.smsResendSeconds;
        // Development mode hands the code back so the login screen can show it.
        if (context.devMode())
            answer["code"] = code.toStdString();
        return Response::json(answer);
    };
    // Only development mode gets here without an SMS service, since the 503 above stops the other
    // case.
    if (!context.sms.configured())
        return answer(context);

    // The SMS command may take seconds: on the pool for outside calls.
    struct Delivery
    {
        bool delivered = false;
        QString failure;
    };
    auto delivery = std::make_shared<Delivery>();
    // The job writes to the shared Delivery and the next stage reads it. The context is captured
    // by reference and must outlive the queued job, while the other values are copies. The refused
    // handler is attached through the later pointer before the response is returned.
    const Response later = Response::after(
        context.outsideCalls.get(),
        [&context, phone, code, purpose, delivery] {
            delivery->delivered = context.sms.deliver(phone, code, purpose, &delivery->failure);
        },
        [phone, delivery, answer](Request &request) {
            // The reason goes to the log only; the client gets a general message.
            if (!delivery->delivered) {
                qWarning().noquote() << "SMS delivery failed:" << delivery->failure;
                discardCode(request, phone);
                throw HttpError(502, QStringLiteral("短信发送失败，请稍后重试"));
            }
            return answer(*request.context);
        });
    // A full pool: the code was never sent, so it must not count.
    later.later->refused = [phone](Request &request) { discardCode(request, phone); };
    return later;
}

// Signs in by phone and creates the account on first use. The code is checked before the user
// lookup, so a wrong code never reveals whether the phone has an account.
Response smsLogin(Request &request)
{
    const Json body = request.jsonObject();
    const QString phone = AuthSession::checkedPhone(optText(body, "phone").value_or(QString()));
    const QString code = optText(body, "code").value_or(QString()).trimmed();
    if (code.isEmpty())
        throw HttpError(400, QStringLiteral("请输入验证码"));
    if (!SmsCodeStore(request.database()).consume(phone, code, SmsPurpose::forSignIn()))
        throw HttpError(400, QStringLiteral("验证码错误或已过期"));

    UserStore users(request.database());
    bool created = false;
    std::optional<UserRow> user = users.byPhone(phone);
    if (!user) {
        SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
        // Looked up again under the write transaction, because another request may have created
        // the account since the first lookup. If so, the loop is skipped and created stays false.
        user = users.byPhone(phone);
        // A random name may already be taken, so up to five are tried. If none is free, the 500
        // below leaves before the commit.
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

// Swaps the caller's token for a new one on the same device. The session's start time is carried
// over, so refreshing does not make the session look new. Both token changes commit together, so a
// failure in between leaves the old token as it was.
Response refresh(Request &request)
{
    const AuthUser &caller = request.user();
    SqlTransaction transaction(request.database(), SqlTransaction::Mode::Write);
    TokenStore tokens(request.database());
    const IssuedToken issued = tokens.issue(caller.userId, caller.deviceId, caller.sessionStartedAt);
    tokens.expireSoon(caller.tokenHash);
    transaction.commit();
    Json answer = Json::object();
    answer["token"] = issued.token.toStdString();
    answer["token_type"] = "bearer";
    answer["expires_at"] = issued.expiresAt.toStdString();
    return Response::json(answer);
}

// Signing out ends the caller's token at once (other devices stay signed in).
Response logout(Request &request)
{
    const AuthUser &caller = request.user();
    TokenStore(request.database()).revoke(caller.tokenHash);
    Json answer = Json::object();
    answer["success"] = true;
    return Response::json(answer);
}

} // namespace

void addAuthRoutes(Router &router)
{
    // Open to everybody, so small bodies and a per-client budget.
    const RouteOptions signIn{Access::Public, kSignInBodyLimit, {}, RateClass::SignIn};
    router.post(QStringLiteral("/auth/login"), login, signIn);
    router.post(QStringLiteral("/auth/register"), registerUser, signIn);
    router.post(QStringLiteral("/auth/sms/send"), sendSmsCode,
                {Access::Public, kSignInBodyLimit, {}, RateClass::SmsSend});
    router.post(QStringLiteral("/auth/sms/login"), smsLogin, signIn);
    // This route and logout take the router's default options. Their handlers call request.user(),
    // so those defaults must guarantee a signed-in caller.
    router.post(QStringLiteral("/auth/refresh"), refresh);
    router.post(QStringLiteral("/auth/logout"), logout);
}

} // namespace srv::Routes
