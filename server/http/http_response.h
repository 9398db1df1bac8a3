#pragma once

#include "http/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

namespace srv {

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
