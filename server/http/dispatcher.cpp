/*
 * Takes a request from route match to finished answer. dispatch() matches the route and stores its
 * parameters, run() applies the rate, size and token checks before calling the handler, and
 * guarded() turns what they throw into error answers. resume() sends the later half of a deferred
 * request through the same guarded(), without repeating the checks in run(). The Request carries
 * params, auth and the database connection between these steps.
 */
#include "http/dispatcher.h"

#include "server_context.h"
#include "store/record_codec.h"
#include "store/sql_connection.h"
#include "store/token_store.h"

#include <QDebug>

namespace srv {

// The scheme is matched in any letter case and other schemes give an empty string: "bearer  abc"
// yields "abc", "Basic abc" yields nothing. A bare "Bearer" is empty too, since trimming leaves
// six characters.
QString bearerToken(const QByteArray &authorization)
{
    const QByteArray value = authorization.trimmed();
    if (value.size() < 7 || value.left(7).toLower() != "bearer ")
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

namespace {

Response run(const Router::Route &route, Request &request)
{
    // Cheap refusals first: nothing below runs for a client over its budget
    // or a body over the route's limit, not even the token lookup.
    if (request.context && request.context->rates) {
        int retryAfter = 0;
        if (!request.context->rates->take(route.options.rate, request.client, &retryAfter)) {
            Response refused = Response::error(429, QStringLiteral("请求过于频繁，请稍后再试"));
            refused.headers.append({QByteArray("Retry-After"), QByteArray::number(retryAfter)});
            return refused;
        }
    }
    if (request.body.size() > route.options.maxBody)
        return Response::error(413, route.options.tooLargeDetail.isEmpty()
                                        ? QStringLiteral("请求内容过大")
                                        : route.options.tooLargeDetail);

    if (route.options.access != Access::Public) {
        const QByteArray header = request.header("Authorization");
        const QString token = bearerToken(header);
        // Separates a caller who sent no credentials from one who sent unusable ones. On an
        // OptionalUser route a missing header or bare "Bearer" goes on with auth unset, while
        // "Basic abc" gets 401.
        const bool anonymous = header.trimmed().isEmpty() || header.trimmed().toLower() == "bearer";
        if (token.isEmpty()) {
            if (!(route.options.access == Access::OptionalUser && anonymous))
                return Response::error(401, QStringLiteral("请先登录"));
        } else {
            // A token that was sent must resolve, even on an OptionalUser route; a stale one does
            // not fall back to anonymous.
            request.auth = TokenStore(*request.db).resolve(token);
            if (!request.auth)
                return Response::error(401, QStringLiteral("登录状态已失效，请重新登录"));
        }
    }
    return route.handler(request);
}

} // namespace

namespace {

// The recursive call passes mayRetry as false, so a body runs at most twice. A retry starts the
// body from the beginning, which for dispatch() includes the rate and token checks.
Response guarded(const std::function<Response()> &body, Request &request, bool mayRetry)
{
    try {
        return body();
    } catch (const HttpError &error) {
        // HttpError derives from std::runtime_error, so it must be caught before std::exception or
        // its own status would become 500.
        return Response::error(error.status(), error.detail());
    } catch (const FieldError &error) {
        return Response::error(400, error.detail());
    } catch (const SqlError &error) {
        // The connection outlives this request, so a transaction left open here would carry over
        // into the next one.
        if (request.db && request.db->inTransaction())
            request.db->rollback();
        if (error.kind() == SqlError::Kind::Busy) {
            qWarning().noquote() << "database busy on" << request.method << request.path << "- code" << error.code();
            return Response::error(503, QStringLiteral("服务繁忙，请稍后重试"));
        }
        // The database went away (restarted, connection dropped): open a
        // fresh connection and run the request once more.
        if (request.db && !request.db->alive()) {
            const bool reopened = request.db->reopen();
            qWarning().noquote() << "database connection lost on" << request.method << request.path
                                 << "- code" << error.code() << (reopened ? "- reconnected" : "- reconnect failed");
            if (reopened && mayRetry)
                return guarded(body, request, false);
            return Response::error(503, QStringLiteral("服务繁忙，请稍后重试"));
        }
        qWarning().noquote() << "database error on" << request.method << request.path << "- code"
                             << (error.code().isEmpty() ? QStringLiteral("none") : error.code());
        return Response::error(500, QStringLiteral("服务器内部错误，请稍后重试"));
    } catch (const Json::exception &error) {
        // A JSON value of an unexpected shape met a strict accessor.
        return Response::error(400, QStringLiteral("请求内容格式不正确"));
    } catch (const std::exception &error) {
        qWarning().noquote() << "error on" << request.method << request.path << ":" << error.what();
        return Response::error(500, QStringLiteral("服务器内部错误，请稍后重试"));
    }
}

} // namespace

Response dispatch(const Router &router, Request &request)
{
    const Router::Match match = router.match(request.method, request.segments);
    if (!match.route) {
        if (match.pathKnown)
            return Response::error(405, QStringLiteral("不支持该请求方法"));
        return Response::error(404, QStringLiteral("请求的资源不存在"));
    }
    request.params = match.params;
    const Router::Route &route = *match.route;
    return guarded([&] { return run(route, request); }, request, true);
}

Response resume(Request &request, const std::function<Response(Request &)> &then)
{
    return guarded([&] { return then(request); }, request, true);
}

} // namespace srv
