#pragma once

#include "http/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace srv {

class BlockingPool;
struct Request;
struct Response;

// The rest of a request whose handler handed slow work to a pool (see
// Response::after).
struct LaterAnswer
{
    BlockingPool *pool = nullptr;
    std::function<void()> work;
    std::function<Response(Request &)> then;
    // Runs on the worker thread instead of `work` and `then` when the pool
    // is full (the request is then answered 503); may be empty.
    std::function<void(Request &)> refused;
};

struct Response
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;

    static Response json(const Json &value, int status = 200);
    // {"detail": detail}: the program shows the detail to the user, so it is
    // a short Chinese sentence.
    static Response error(int status, const QString &detail);

    // Set by after(): this is no answer yet. The HTTP worker runs `work` on
    // `pool` (503 with a detail when the pool is full) and goes on serving
    // other requests; once `work` is done, `then` runs back on the worker
    // thread, with the request and its database connection, and gives the
    // answer. `work` runs on another thread: it must not touch the request's
    // database connection, and what it shares with `then` goes through
    // captured shared state. What `work` throws is handled as if `then` had
    // thrown it (`then` does not run).
    std::shared_ptr<LaterAnswer> later;
    static Response after(BlockingPool *pool, std::function<void()> work,
                          std::function<Response(Request &)> then);
};

// Thrown by handlers and stores for an answer other than success; the
// dispatcher turns it into Response::error.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, const QString &detail)
        : std::runtime_error(detail.toStdString()), _status(status), _detail(detail)
    {
    }
    int status() const { return _status; }
    const QString &detail() const { return _detail; }

private:
    int _status;
    QString _detail;
};

} // namespace srv
