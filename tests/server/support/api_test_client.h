#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>

using Json = nlohmann::ordered_json;

struct ApiReply
{
    int status = 0;              // 0 when no HTTP answer came
    QByteArray body;
    Json json;                   // discarded value when the body is not JSON
    QString error;               // transport error text, if any

    QString detail() const;      // the "detail" member, or empty
};

// A blocking HTTP client for the server tests: runs the event loop until the
// answer is in (or 30 seconds pass).
class ApiTestClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit ApiTestClient(QString baseUrl = {}) : _base(std::move(baseUrl)) {}
    void setBaseUrl(const QString &base) { _base = base; }
    QString baseUrl() const { return _base; }

    ApiReply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                  const QString &token = {}, Headers headers = {},
                  const QByteArray &contentType = "application/json");

    ApiReply get(const QString &path, const QString &token = {}, Headers headers = {});
    ApiReply del(const QString &path, const QString &token = {}, Headers headers = {});
    ApiReply post(const QString &path, const Json &body, const QString &token = {}, Headers headers = {});
    ApiReply put(const QString &path, const Json &body, const QString &token = {}, Headers headers = {});
    ApiReply patch(const QString &path, const Json &body, const QString &token = {}, Headers headers = {});

    struct Session
    {
        QString token;
        QString userId;
        Json user;
    };
    // Registers a new user (names get a unique suffix) and returns its session.
    Session registerUser(const QString &prefix = QStringLiteral("user"),
                         const QString &password = QStringLiteral("secret123"));
    static QString uniqueName(const QString &prefix);

    // Creates a person and returns its id (empty on failure).
    QString createPerson(const Session &session, const Json &fields);
    QString createRelation(const Session &session, const QString &from, const QString &to,
                           const QString &type = QStringLiteral("friend"));

private:
    QString _base;
    QNetworkAccessManager _network;
};
