/*
 * Sends HTTP requests and waits for each answer, so a test can be written as plain steps. The verb
 * methods turn their JSON into bytes and pass through send(), which runs a local event loop and
 * fills an ApiReply with status, body and parsed JSON. The helpers for users, persons and
 * relations are built on post() and report failure as empty values, without a test assertion of
 * their own. Callers therefore have to check the status or the id they get.
 */
#include "api_test_client.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

// A "detail" that is not text, such as a list of errors, also gives an empty string.
QString ApiReply::detail() const
{
    if (json.is_object() && json.contains("detail") && json["detail"].is_string())
        return QString::fromStdString(json["detail"].get<std::string>());
    return {};
}

ApiReply ApiTestClient::send(const QByteArray &method, const QString &path, const QByteArray &body,
                             const QString &token, Headers headers, const QByteArray &contentType)
{
    QNetworkRequest request(QUrl(_base + path));
    request.setTransferTimeout(30000);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // setRawHeader replaces a header of the same name, so the caller's headers win over the
    // content type and token set above.
    for (const auto &[key, value] : headers)
        request.setRawHeader(key, value);
    QNetworkReply *reply = _network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait if the transfer timeout of 30 seconds has not finished the reply by then.
    QTimer::singleShot(35000, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit finished again, and the loop would run
    // until the timer.
    if (!reply->isFinished())
        loop.exec();
    ApiReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    // Qt also reports an error for answers such as 404. Those have a status, so the error text
    // stays empty for them.
    if (reply->error() != QNetworkReply::NoError && out.status == 0)
        out.error = reply->errorString();
    // The last argument turns exceptions off: a body that is not JSON gives a discarded value.
    out.json = Json::parse(out.body.begin(), out.body.end(), nullptr, false);
    reply->deleteLater();
    return out;
}

namespace {

// A null Json becomes the four letters "null", not an empty body.
QByteArray dump(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

} // namespace

ApiReply ApiTestClient::get(const QString &path, const QString &token, Headers headers)
{
    // The empty content type keeps send() from setting that header on a request without a body.
    return send("GET", path, {}, token, headers, {});
}

ApiReply ApiTestClient::del(const QString &path, const QString &token, Headers headers)
{
    return send("DELETE", path, {}, token, headers, {});
}

ApiReply ApiTestClient::post(const QString &path, const Json &body, const QString &token, Headers headers)
{
    return send("POST", path, dump(body), token, headers);
}

ApiReply ApiTestClient::put(const QString &path, const Json &body, const QString &token, Headers headers)
{
    return send("PUT", path, dump(body), token, headers);
}

ApiReply ApiTestClient::patch(const QString &path, const Json &body, const QString &token, Headers headers)
{
    return send("PATCH", path, dump(body), token, headers);
}

// Joins the prefix, the clock in milliseconds modulo 100000000 and a counter, for example
// user_12345678_0. The counter keeps two names apart that are made within the same millisecond.
QString ApiTestClient::uniqueName(const QString &prefix)
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("%1_%2_%3")
        .arg(prefix)
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
        .arg(counter.fetchAndAddRelaxed(1));
}

ApiTestClient::Session ApiTestClient::registerUser(const QString &prefix, const QString &password)
{
    Json body = {{"username", uniqueName(prefix).toStdString()}, {"password", password.toStdString()}};
    const ApiReply reply = post(QStringLiteral("/auth/register"), body);
    Session session;
    // After any other status the session stays empty, and later calls with its token go out
    // without an Authorization header.
    if (reply.status == 200 && reply.json.is_object()) {
        session.token = QString::fromStdString(reply.json.value("token", std::string()));
        session.user = reply.json.value("user", Json::object());
        session.userId = QString::fromStdString(session.user.value("id", std::string()));
    }
    return session;
}

QString ApiTestClient::createPerson(const Session &session, const Json &fields)
{
    const ApiReply reply = post(QStringLiteral("/persons/"), fields, session.token);
    if (reply.status != 200 || !reply.json.is_object())
        return {};
    return QString::fromStdString(reply.json.value("id", std::string()));
}

// Links two existing persons by id, with an empty label and importance 0. Any status but 200 gives
// an empty id.
QString ApiTestClient::createRelation(const Session &session, const QString &from, const QString &to,
                                      const QString &type)
{
    Json body = {{"person_id", from.toStdString()},
                 {"related_person_id", to.toStdString()},
                 {"relation_type", type.toStdString()},
                 {"relation_label", ""},
                 {"importance", 0}};
    const ApiReply reply = post(QStringLiteral("/person-relations/"), body, session.token);
    if (reply.status != 200 || !reply.json.is_object())
        return {};
    return QString::fromStdString(reply.json.value("id", std::string()));
}
