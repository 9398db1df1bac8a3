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

} // namespace srv
