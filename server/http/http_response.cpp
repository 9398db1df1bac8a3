/*
 * Builds the answers handlers return: finished JSON ones, errors shaped through json(), and
 * placeholders for work still to run.
 */
#include "http/http_response.h"

namespace srv {

Response Response::json(const Json &value, int status)
{
    Response response;
    response.status = status;
    response.body = dumpJson(value);
    return response;
}

Response Response::error(int status, const QString &detail)
{
    Json body = Json::object();
    body["detail"] = detail.toStdString();
    return json(body, status);
}

// Status and body keep their defaults here, so callers must test `later` before sending. `refused`
// starts empty.
Response Response::after(BlockingPool *pool, std::function<void()> work,
                         std::function<Response(Request &)> then)
{
    Response response;
    response.later = std::make_shared<LaterAnswer>();
    response.later->pool = pool;
    response.later->work = std::move(work);
    response.later->then = std::move(then);
    return response;
}

} // namespace srv
