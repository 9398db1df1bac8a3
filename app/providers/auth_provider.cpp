/*
 * Signs accounts in and out with the service and holds the resulting state: token, user record,
 * device id and last error. Both ways of signing in end in acceptSignIn(), which fills the members
 * and AuthStorage. At start-up loadStoredSignIn() restores the saved state and confirmSignIn()
 * then checks it with the service. Requests suspend the coroutine, so the refresh and start-up
 * paths remember the token they sent and compare it with m_token before they act on an answer.
 * State changes are announced with changed().
 */
#include "providers/auth_provider.h"

#include "services/account_data_removal.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/auth_storage.h"
#include "services/fire_and_forget.h"
#include "services/local_database.h"
#include "utils/api_error.h"
#include "utils/http_header_safe.h"
#include "utils/log_categories.h"


namespace {

QByteArray encode(const Json &body)
{
    return QByteArray::fromStdString(dumpJson(body));
}

// The body of a successful answer: null when empty, FormatError when not JSON.
Json successBody(const HttpResponse &response)
{
    return response.body.isEmpty() ? Json() : ApiClient::parseBody(response.body);
}

// The service's own error text of an unsuccessful answer, if any.
std::optional<QString> detailOf(const HttpResponse &response)
{
    // A body that does not parse, such as an HTML error page, simply gives no detail; the caller
    // then reports the status alone.
    const auto parsed = ApiClient::tryParseBody(response.body);
    return parsed ? AppError::detail(*parsed) : std::nullopt;
}

QString statusMessage(const HttpResponse &response)
{
    return AppError::httpStatus(response.statusCode, detailOf(response));
}

// Asks the service to end `token` at once. Best effort: signing out never
// waits for it and works offline; a token the service never hears about
// ends with its lifetime.
QCoro::Task<void> revokeOnService(QUrl url, QString token)
{
    // The address and token are parameters by value because logout() starts this detached and then
    // resets m_token; references would dangle. Errors are caught here since no caller awaits the
    // result.
    try {
        auto request = HttpClient::post(std::move(url), ApiClient::headersFor(token), {},
                                        std::chrono::milliseconds(10000));
        const HttpResponse response = co_await std::move(request);
        if (response.statusCode != 200)
            qCDebug(lcAuth) << "logout: the service answered" << response.statusCode;
    } catch (const std::exception &error) {
        qCDebug(lcAuth) << "logout: could not tell the service:" << error.what();
    }
}

// Looks a key up without throwing: a value that is no object, or a missing key, gives the shared
// null. Calls can therefore be chained, as for "device" and then "id". The result refers into
// `object`, which must outlive it.
const Json &member(const Json &object, const char *key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// A non-empty token text in the answer, if any.
std::optional<QString> tokenIn(const Json &data)
{
    const Json &value = member(data, "token");
    if (value.is_null())
        return std::nullopt;
    const QString text = jStr(value);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// An absent or empty code adds no header at all, so the service does not receive an empty one.
void withCode(HttpHeaders &headers, const std::optional<QString> &code)
{
    if (code && !code->isEmpty())
        headers.insert(QStringLiteral("X-Verification-Code"), *code);
}

// Rethrowing is how the exception behind the pointer is reached; the handlers keep it from leaving
// this function. The pointer must not be null.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

AuthProvider::AuthProvider(QObject *parent)
    : QObject(parent)
    , m_baseUrl(ApiClient::baseUrl())
{
}

AuthProvider::~AuthProvider() = default;

QCoro::Task<void> AuthProvider::tokenRejected()
{
    auto handling = handleAuthError();
    co_await std::move(handling);
}

// Empty when nobody is signed in and also when the user record has no "id".
QString AuthProvider::userId() const
{
    return m_user ? jStr(member(*m_user, "id")) : QString();
}

// The names the account can be known by, username first and then phone, without empty ones. It
// reads m_user, so it must be called before a sign-out resets the record.
QStringList AuthProvider::loginNames() const
{
    QStringList names;
    if (m_user) {
        for (const char *key : {"username", "phone"}) {
            const QString name = jStr(member(*m_user, key));
            if (!name.isEmpty())
                names << name;
        }
    }
    return names;
}

// Hooks run in the order they were added and stay registered after a sign-out, so what a hook
// captures must remain valid for later ones.
void AuthProvider::addLogoutHook(std::function<QCoro::Task<void>()> hook)
{
    m_logoutHooks.push_back(std::move(hook));
}

void AuthProvider::setError()
{
    m_error.reset();
    emit changed();
}

void AuthProvider::fail(const char *operation, std::exception_ptr error)
{
    // Error texts of the HTTP layer name addresses, never headers or bodies.
    qCWarning(lcAuth).noquote() << operation << "error:" << describe(error);
    // Only stores the error; the caller emits changed() afterwards, so observers learn of the
    // failure and the end of the operation together.
    m_error = AppError::from(error);
}

// Starts from headers built without a token, as these requests are made to obtain one. Header
// values are limited in the characters they may hold, which is why the device id passes through
// headerSafeValue() and the name has its own header form; registerDeviceAtStart() sends the
// display name in a JSON body instead.
HttpHeaders AuthProvider::deviceHeaders() const
{
    HttpHeaders headers = ApiClient::headersFor();
    headers.insert(QStringLiteral("X-Device-Id"), headerSafeValue(AuthService::resolveDeviceId()));
    headers.insert(QStringLiteral("X-Device-Type"), getDeviceType());
    headers.insert(QStringLiteral("X-Device-Name"), getDeviceNameHeader());
    return headers;
}

QCoro::Task<void> AuthProvider::storeUser()
{
    // Without a user the stored record is left as it is, not removed.
    if (m_user)
        AuthStorage::setPrefString(AuthStorage::kUser, toQString(dumpJson(*m_user)));
    co_return;
}

QCoro::Task<void> AuthProvider::acceptSignIn(Json data, bool isNewUser, StoreOrder order)
{
    // The caller must have checked that tokenIn(data) holds a value; dereferencing an empty
    // optional is undefined.
    const QString token = *tokenIn(data);
    // These references point into `data`. It is a by-value parameter and lives in the coroutine
    // frame, so they stay valid across the awaits below.
    const Json &user = member(data, "user");
    const Json &device = member(data, "device");
    const Json &deviceId = member(device, "id");

    // The members are set before the first await, so code that runs while the token is being
    // written already sees the new account.
    m_token = token;
    // An answer without "user" is itself taken as the user record.
    m_user = user.is_null() ? data : user;
    m_currentDeviceId = deviceId.is_null() ? std::nullopt : std::optional<QString>(jStr(deviceId));
    m_isNewUser = isNewUser;
    m_error.reset();

    // A new account writes its token first. If the run ends before the user record is written, the
    // next start finds a token and fetchUser() can supply the record.
    if (order == StoreOrder::Registration) {
        auto writing = AuthStorage::writeToken(token);
        co_await std::move(writing);
    }
    AuthStorage::setPrefString(AuthStorage::kUser, toQString(dumpJson(*m_user)));
    if (m_currentDeviceId)
        AuthStorage::setPrefString(AuthStorage::kCurrentDeviceId, *m_currentDeviceId);
    // A login writes the token last. If the run ends before that on a device with no earlier
    // token, the next start ignores the user record, because loadStoredSignIn() reads it only
    // together with a token.
    if (order == StoreOrder::Login) {
        auto writing = AuthStorage::writeToken(token);
        co_await std::move(writing);
    }
}

// ---- Sign-in -------------------------------------------------------------

QCoro::Task<void> AuthProvider::login(QString username, QString password)
{
    // Signs in with name and password, and registers the name when the login is refused with 401.
    // The old error is cleared and announced first, so observers do not show it during the new
    // attempt.
    m_error.reset();
    emit changed();
    std::exception_ptr failure;
    try {
        // Built inside the try so that a failure while collecting device data also ends as
        // m_error. The same headers and body serve the registration below.
        const HttpHeaders headers = deviceHeaders();
        const Json body = {{"username", username.toStdString()}, {"password", password.toStdString()}};
        const QByteArray bytes = encode(body);
        auto loggingIn = HttpClient::post(ApiClient::url(m_baseUrl, QStringLiteral("/auth/login")),
                                          headers, bytes, m_loginTimeout);
        const HttpResponse response = co_await std::move(loggingIn);
        if (response.isSuccess()) {
            const Json data = successBody(response);
            if (tokenIn(data)) {
                auto accepting = acceptSignIn(data, false, StoreOrder::Login);
                co_await std::move(accepting);
            } else {
                // A success status without a token does not sign in; the service's own text is
                // shown if it sent one.
                m_error = AppError::detail(data).value_or(QStringLiteral("登录失败"));
            }
        } else if (response.statusCode == 401) {
            // A 401 leaves open whether the name is unknown or the password is wrong. Registering
            // the same pair settles it: success means the name was free and the user is new, while
            // a refusal because the name exists means the password was wrong.
            auto registering = HttpClient::post(
                ApiClient::url(m_baseUrl, QStringLiteral("/auth/register")), headers, bytes,
                m_loginTimeout);
            const HttpResponse registration = co_await std::move(registering);
            if (registration.isSuccess()) {
                const Json data = successBody(registration);
                if (tokenIn(data)) {
                    auto accepting = acceptSignIn(data, true, StoreOrder::Registration);
                    co_await std::move(accepting);
                } else {
                    m_error = AppError::detail(data).value_or(QStringLiteral("注册失败"));
                }
            } else {
                const std::optional<QString> detail = detailOf(registration);
                const QString text = detail.value_or(QString());
                // The taken name is recognised by the wording of the answer, in English or
                // Chinese. If the service changes that wording, the user sees the plain
                // registration error instead of the one about a wrong name or password.
                if (text.contains(QLatin1String("already exists")) || text.contains(QStringLiteral("已存在")))
                    m_error = QStringLiteral("用户名或密码错误");
                else
                    m_error = AppError::httpStatus(registration.statusCode, detail);
            }
        } else {
            m_error = statusMessage(response);
        }
    } catch (...) {
        // The exception is only kept here and handled after the block, so success, refusal and
        // exception all reach the one changed() at the end.
        failure = std::current_exception();
    }
    if (failure)
        fail("login", failure);
    emit changed();
}

QCoro::Task<void> AuthProvider::loginByPhone(QString phone, QString code)
{
    // Signs in with a phone number and a texted code. There is no registration step as in login():
    // the service reports through "is_new_user" whether the account was just made.
    m_error.reset();
    emit changed();
    std::exception_ptr failure;
    try {
        const Json body = {{"phone", phone.toStdString()}, {"code", code.toStdString()}};
        const QByteArray bytes = encode(body);
        auto request = HttpClient::post(ApiClient::url(m_baseUrl, QStringLiteral("/auth/sms/login")),
                                        deviceHeaders(), bytes);
        const HttpResponse response = co_await std::move(request);
        if (response.isSuccess()) {
            const Json data = successBody(response);
            if (tokenIn(data)) {
                const Json &fresh = member(data, "is_new_user");
                // Only the JSON value true counts; a missing key, null or the text "true" means an
                // existing account.
                const bool isNew = fresh.is_boolean() && fresh.get<bool>();
                auto accepting = acceptSignIn(data, isNew, StoreOrder::Login);
                co_await std::move(accepting);
            } else {
                m_error = AppError::detail(data).value_or(QStringLiteral("登录失败"));
            }
        } else {
            m_error = statusMessage(response);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail("loginByPhone", failure);
    emit changed();
}

QCoro::Task<std::optional<QString>> AuthProvider::sendSmsCode(QString phone, QString purpose)
{
    // Returns the "code" from the answer if it has one. nullopt is ambiguous: it comes back after
    // a failure, and also after a success whose body is empty or names no code. m_error tells the
    // two apart.
    m_error.reset();
    emit changed();
    std::exception_ptr failure;
    try {
        const Json body = {{"phone", phone.toStdString()}, {"purpose", purpose.toStdString()}};
        const QByteArray bytes = encode(body);
        // The request needs no signed-in user, so it carries neither a token nor device headers.
        HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        auto request = HttpClient::post(ApiClient::url(m_baseUrl, QStringLiteral("/auth/sms/send")),
                                        headers, bytes);
        const HttpResponse response = co_await std::move(request);
        if (response.isSuccess()) {
            const Json data = successBody(response);
            m_error.reset();
            co_return jStrOrNull(member(data, "code"));
        }
        m_error = statusMessage(response);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail("sendSmsCode", failure);
    emit changed();
    co_return std::nullopt;
}

// ---- Token and user refresh ------------------------------------------------

QCoro::Task<void> AuthProvider::refreshToken()
{
    if (!m_token)
        co_return;
    // A copy, because m_token can change while the request is under way. An empty m_token also
    // compares unequal to it, so the later check covers a sign-out as well as a new sign-in.
    const QString sent = *m_token;
    try {
        auto request = HttpClient::post(ApiClient::url(m_baseUrl, QStringLiteral("/auth/refresh")),
                                        ApiClient::headersFor(sent));
        const HttpResponse response = co_await std::move(request);
        // A refused refresh keeps the present token; deciding that a token is invalid is left to
        // fetchUser().
        if (response.statusCode != 200)
            co_return;
        const std::optional<QString> fresh = tokenIn(successBody(response));
        // A refresh that finishes after a new sign-in must not replace its token.
        if (!fresh || m_token != sent)
            co_return;
        // Replaced in memory before the write is awaited, so requests started meanwhile already
        // use the fresh token.
        m_token = *fresh;
        auto writing = AuthStorage::writeToken(*fresh);
        co_await std::move(writing);
        emit changed();
    } catch (const std::exception &error) {
        // Failures are logged without touching m_error, since the refresh is not an action whose
        // result is reported to its caller.
        qCWarning(lcAuth) << "refreshToken error:" << error.what();
    }
}

// Brings the user record up to date and drops the sign-in when the service answers 401. Other
// statuses and connection errors keep token and user, so a start without a network leaves the user
// signed in.
QCoro::Task<void> AuthProvider::fetchUser()
{
    if (!m_token)
        co_return;
    const QString sent = *m_token;
    try {
        auto request = HttpClient::get(ApiClient::url(m_baseUrl, QStringLiteral("/auth/me")),
                                       ApiClient::headersFor(sent));
        const HttpResponse response = co_await std::move(request);
        // An answer about a token that is no longer ours changes nothing.
        if (m_token != sent)
            co_return;
        if (response.statusCode == 200) {
            const Json data = successBody(response);
            // An object without "username" is not taken as a user record, and the known one stays.
            if (data.is_object() && data.contains("username")) {
                m_user = data;
                auto storing = storeUser();
                co_await std::move(storing);
                emit changed();
            }
        } else if (response.statusCode == 401) {
            qCWarning(lcAuth) << "fetchUser: token invalid (401), clearing";
            // Memory is cleared before the stored token, so nothing that runs during the await can
            // send the refused token from here.
            m_token.reset();
            m_user.reset();
            auto removing = AuthStorage::removeToken();
            co_await std::move(removing);
            AuthStorage::removePref(AuthStorage::kUser);
            emit changed();
        } else {
            qCWarning(lcAuth) << "fetchUser: unexpected status" << response.statusCode;
        }
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "fetchUser error:" << error.what();
    }
}

QCoro::Task<std::optional<Json>> AuthProvider::getCurrentUser()
{
    // Since fetchUser() absorbs request errors, the result may be the record known before the
    // call. It is nullopt when no user is held, for example after a 401.
    auto fetching = fetchUser();
    co_await std::move(fetching);
    // A copy: QCoro moves from a non-const lvalue handed to co_return, which
    // would empty the signed-in user.
    const std::optional<Json> user = m_user;
    co_return user;
}

// ---- Start-up --------------------------------------------------------------

QCoro::Task<void> AuthProvider::loadToken()
{
    // The order matters: the first step makes the saved sign-in available without a request and
    // sets m_initialized, and the second may then wait for the service.
    auto loading = loadStoredSignIn();
    co_await std::move(loading);
    auto confirming = confirmSignIn();
    co_await std::move(confirming);
}

QCoro::Task<void> AuthProvider::loadStoredSignIn()
{
    emit changed();
    initDeviceInfo();
    std::exception_ptr failure;
    try {
        AuthStorage::removeOfflineVerifier();
        auto reading = AuthStorage::readToken();
        m_token = co_await std::move(reading);
        m_currentDeviceId = AuthStorage::prefString(AuthStorage::kCurrentDeviceId);
        // A user record without a token is not loaded, so m_user is not restored for someone who
        // is signed out.
        if (m_token) {
            if (const auto stored = AuthStorage::prefString(AuthStorage::kUser)) {
                // An unreadable record costs only the record: the token stays, and fetchUser() can
                // fetch the user again.
                const auto decoded = ApiClient::tryParseBody(stored->toUtf8());
                if (decoded && !decoded->is_null())
                    m_user = *decoded;
                else
                    qCWarning(lcAuth) << "loadToken: failed to decode user JSON: not a JSON value";
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcAuth).noquote() << "loadToken error:" << describe(failure);
        // Drops a partly restored sign-in from memory only; the stored values are not removed
        // here.
        m_token.reset();
        m_user.reset();
    }
    // Set after a failure too, so whoever waits for initialisation is not left waiting.
    m_initialized = true;
    emit changed();
}

QCoro::Task<void> AuthProvider::confirmSignIn()
{
    if (!m_token)
        co_return;
    const QString restored = *m_token;
    std::exception_ptr failure;
    try {
        auto fetching = fetchUser();
        co_await std::move(fetching);
        // Unequal when fetchUser() dropped the token after a 401 or when another sign-in took its
        // place; in both cases the device must not be registered with the old token.
        if (m_token == restored) {
            auto registering = registerDeviceAtStart();
            co_await std::move(registering);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure forgets the sign-in it was about, not one made since.
    if (failure && m_token == restored) {
        qCWarning(lcAuth).noquote() << "loadToken error:" << describe(failure);
        m_token.reset();
        m_user.reset();
        emit changed();
    }
}

QCoro::Task<void> AuthProvider::registerDeviceAtStart()
{
    // Requires a token; confirmSignIn() calls this only after comparing m_token with the restored
    // one.
    const QString sent = *m_token;
    bool deactivated = false;
    try {
        const Json body = {{"device_id", AuthService::resolveDeviceId().toStdString()},
                           {"device_type", getDeviceType().toStdString()},
                           {"device_name", getDeviceDisplayName().toStdString()}};
        const QByteArray bytes = encode(body);
        auto request = HttpClient::post(ApiClient::url(m_baseUrl, QStringLiteral("/auth/devices/register")),
                                        ApiClient::headersFor(sent), bytes);
        const HttpResponse response = co_await std::move(request);
        // An answer to a token no longer in use must neither overwrite the device id nor sign the
        // new user out.
        if (response.statusCode != 200 || m_token != sent)
            co_return;
        const Json data = successBody(response);
        const Json &id = member(data, "id");
        if (!id.is_null()) {
            m_currentDeviceId = jStr(id);
            AuthStorage::setPrefString(AuthStorage::kCurrentDeviceId, *m_currentDeviceId);
        }
        const Json &active = member(data, "is_active");
        // Only an explicit false signs out. A missing or null "is_active" leaves the user signed
        // in.
        deactivated = active.is_boolean() && !active.get<bool>();
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "registerDevice error:" << error.what();
    }
    // Acted on outside the try, so an error from logout() is not logged as a registration error.
    if (deactivated) {
        qCWarning(lcAuth) << "registerDevice: this device was deactivated elsewhere, signing out";
        auto loggingOut = logout();
        co_await std::move(loggingOut);
    }
}

// ---- Sign-out --------------------------------------------------------------

QCoro::Task<void> AuthProvider::clearStoredSignIn()
{
    // Errors are logged and not passed on, which lets logout() go on to its closing changed(). The
    // stored current device id is not among the values removed here.
    try {
        auto removing = AuthStorage::removeToken();
        co_await std::move(removing);
        AuthStorage::removePref(AuthStorage::kUser);
        AuthStorage::removeOfflineVerifier();
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "logout: failed to clear prefs:" << error.what();
    }
}

QCoro::Task<void> AuthProvider::logout()
{
    // Must come before the reset, because the request needs a copy of the token. Without a token
    // there is nothing to revoke and no request is sent; deleteAccount() relies on this.
    if (m_token && !m_token->isEmpty())
        startDetached(revokeOnService(ApiClient::url(m_baseUrl, QStringLiteral("/auth/logout")), *m_token),
                      "AuthProvider.logout revoke");
    // Reset before the hooks are awaited, so hooks and any code running between them already see a
    // signed-out provider.
    m_token.reset();
    m_user.reset();
    for (const auto &hook : m_logoutHooks) {
        // Each hook has its own try, so one that fails with a standard exception does not keep the
        // later hooks or the clearing of storage from running.
        try {
            auto running = hook();
            co_await std::move(running);
        } catch (const std::exception &error) {
            qCWarning(lcAuth) << "logout: stopping reminders failed:" << error.what();
        }
    }
    auto clearing = clearStoredSignIn();
    co_await std::move(clearing);
    emit changed();
}

QCoro::Task<bool> AuthProvider::handleAuthError()
{
    auto handling = AuthStorage::handleAuthError();
    co_return co_await std::move(handling);
}

// ---- Account changes -------------------------------------------------------

QCoro::Task<bool> AuthProvider::changePassword(QString newPassword, QString oldPassword,
                                               std::optional<QString> verificationCode)
{
    // Without a sign-in this returns false at once, leaving m_error alone and emitting nothing.
    if (!m_token)
        co_return false;
    m_error.reset();
    emit changed();
    bool ok = false;
    std::exception_ptr failure;
    try {
        HttpHeaders headers = ApiClient::headersFor(m_token);
        withCode(headers, verificationCode);
        const Json body = {{"old_password", oldPassword.toStdString()},
                           {"new_password", newPassword.toStdString()}};
        const QByteArray bytes = encode(body);
        auto request = HttpClient::patch(ApiClient::url(m_baseUrl, QStringLiteral("/auth/password")),
                                         headers, bytes);
        const HttpResponse response = co_await std::move(request);
        ok = response.isSuccess();
        if (ok) {
            // A remembered pair naming this account would sign in with the
            // old password from now on.
            const std::optional<QString> remembered = AuthStorage::prefString(AuthStorage::kRememberUsername);
            if (remembered && AccountDataRemoval::namesAccount(*remembered, loginNames())) {
                // Saved under the name that was remembered, so a user who signs in by phone number
                // keeps seeing that number. Standard exceptions from saving are logged inside the
                // call and do not turn the changed password into a failure.
                auto saving = saveRememberedCredentials(*remembered, newPassword);
                co_await std::move(saving);
            }
        } else {
            m_error = statusMessage(response);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail("changePassword", failure);
    emit changed();
    co_return ok;
}

QCoro::Task<bool> AuthProvider::updateProfile(ProfileChange change)
{
    if (!m_token)
        co_return false;
    m_error.reset();
    emit changed();
    bool ok = false;
    std::exception_ptr failure;
    try {
        HttpHeaders headers = ApiClient::headersFor(m_token);
        withCode(headers, change.verificationCode);
        // Starts as an object because a default Json is null: with no field set the body is {} and
        // not null. Only fields that hold a value are sent, so one that is absent is not
        // mentioned, while an empty text is sent as "", for example to clear the bio.
        Json body = Json::object();
        if (change.nickname)
            body["nickname"] = change.nickname->toStdString();
        if (change.username)
            body["username"] = change.username->toStdString();
        if (change.phone)
            body["phone"] = change.phone->toStdString();
        if (change.bio)
            body["bio"] = change.bio->toStdString();
        const QByteArray bytes = encode(body);
        auto request = HttpClient::patch(ApiClient::url(m_baseUrl, QStringLiteral("/auth/me")),
                                         headers, bytes);
        const HttpResponse response = co_await std::move(request);
        if (response.isSuccess()) {
            const Json data = successBody(response);
            const Json &nested = member(data, "user");
            // The record may come nested under "user" or be the answer itself. The reference
            // points into `data`, which stays alive until the copy into m_user is made.
            const Json &user = nested.is_object() ? nested : data;
            if (user.is_object()) {
                m_user = user;
                // The answer may bring a new token along with the profile. It replaces the old one
                // in memory first and then in storage.
                if (const auto fresh = tokenIn(data)) {
                    m_token = *fresh;
                    auto writing = AuthStorage::writeToken(*fresh);
                    co_await std::move(writing);
                }
                auto storing = storeUser();
                co_await std::move(storing);
                ok = true;
            }
        } else {
            m_error = statusMessage(response);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail("updateProfile", failure);
    emit changed();
    co_return ok;
}

QCoro::Task<bool> AuthProvider::deleteAccount(std::optional<QString> verificationCode)
{
    if (!m_token)
        co_return false;
    m_error.reset();
    emit changed();
    bool ok = false;
    std::exception_ptr failure;
    try {
        HttpHeaders headers = ApiClient::headersFor(m_token);
        withCode(headers, verificationCode);
        auto request = HttpClient::deleteResource(ApiClient::url(m_baseUrl, QStringLiteral("/auth/me")),
                                                  headers);
        const HttpResponse response = co_await std::move(request);
        ok = response.isSuccess();
        if (ok) {
            // Both are read from m_user, so they must be taken before it is reset; the removal of
            // local data needs them afterwards.
            const QString userId = this->userId();
            const QStringList names = loginNames();
            // The account is gone, so its token has nothing left to revoke. Resetting it first
            // makes the logout() below skip that request and only run the hooks and clear storage.
            m_token.reset();
            m_user.reset();
            m_isNewUser = false;
            m_error.reset();
            // Started detached, so removing the local data does not wait for the hooks to finish.
            startDetached(logout(), "AuthProvider.logout after deleteAccount");
            // Without a database the removal of local account data is skipped.
            if (m_database) {
                auto removing = AccountDataRemoval::removeLocalAccountData(*m_database, userId, names);
                co_await std::move(removing);
            }
        } else {
            m_error = statusMessage(response);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail("deleteAccount", failure);
    emit changed();
    co_return ok;
}

// ---- Remembered credentials ------------------------------------------------

QCoro::Task<void> AuthProvider::saveRememberedCredentials(QString username, QString password)
{
    // Remembering is a convenience, so a standard exception is logged and the caller, such as
    // changePassword(), carries on.
    try {
        auto saving = AuthStorage::saveRemembered(username, password);
        co_await std::move(saving);
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "saveRememberedCredentials error:" << error.what();
    }
}

QCoro::Task<std::optional<AuthProvider::RememberedCredentials>> AuthProvider::getRememberedCredentials()
{
    try {
        auto reading = AuthStorage::readRemembered();
        const auto remembered = co_await std::move(reading);
        // Nothing remembered and a failed read both come back as nullopt; only the failure leaves
        // a line in the log.
        if (!remembered)
            co_return std::nullopt;
        co_return RememberedCredentials{remembered->username, remembered->password};
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "getRememberedCredentials error:" << error.what();
    }
    co_return std::nullopt;
}

QCoro::Task<void> AuthProvider::clearRememberedCredentials()
{
    // A standard exception while clearing is logged and not reported, so callers cannot tell from
    // the return that the pair was removed.
    try {
        auto clearing = AuthStorage::clearRemembered();
        co_await std::move(clearing);
    } catch (const std::exception &error) {
        qCWarning(lcAuth) << "clearRememberedCredentials error:" << error.what();
    }
}
