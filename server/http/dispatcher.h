#pragma once

#include "http/http_request.h"
#include "http/http_response.h"
#include "http/router.h"

#include <functional>

namespace srv {

// Runs one request through the router: 404/405 for unknown paths and
// methods, 413 over the route's body limit, 401 without a valid token, and
// every failure thrown by a handler turned into a JSON answer with a
// `detail`. Never throws.
Response dispatch(const Router &router, Request &request);

// Runs the rest of a request whose handler answered Response::after, with
// the same handling of failures as dispatch(). Never throws.
Response resume(Request &request, const std::function<Response(Request &)> &then);

// The bearer token of an "Authorization: Bearer <token>" header, or empty.
QString bearerToken(const QByteArray &authorization);

} // namespace srv
