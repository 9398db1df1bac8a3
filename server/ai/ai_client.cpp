/*
 * Works out which AI endpoint to use and puts one chat question to it. Settings from the
 * environment come first, and ai.json is opened only when they give none. Whichever source wins
 * passes the same check before a caller gets it. The question then runs on a short-lived thread
 * while the caller blocks, and the outcome is a text or nothing. Failures are logged here, so
 * callers see only an empty optional and can fall back to the rules.
 */
#include "ai/ai_client.h"

#include "http/json.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <memory>

namespace srv {

namespace {

// Remembers each distinct text for the life of the process. The settings are read on every call,
// so without this a bad ai.json would fill the log. A changed text, such as another problem, is
// logged again.
void warnOnce(const QString &message)
{
    // Function statics shared by all calling threads, so the lock covers both the lookup and the
    // insert.
    static QMutex mutex;
    static QSet<QString> said;
    QMutexLocker lock(&mutex);
    if (said.contains(message))
        return;
    said.insert(message);
    qWarning().noquote() << message;
}

} // namespace

std::optional<logic::AiEndpointConfig> configuredAiEndpoint(const QString &dataDir)
{
    std::optional<logic::AiEndpointConfig> config = logic::aiConfigFromEnvironment();
    if (!config) {
        QFile file(QDir(dataDir).filePath(QStringLiteral("ai.json")));
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // It holds the key: only the service's own user should read it.
        if (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
            warnOnce(QStringLiteral("ai.json can be read by other users of this machine; "
                                    "restrict it (chmod 600) since it holds the AI key"));
        const Json json = parseJson(file.readAll().toStdString());
        if (json.is_discarded() || !json.is_object()) {
            warnOnce(QStringLiteral("ai.json is not a JSON object; the rules answer instead"));
            return std::nullopt;
        }
        config = logic::aiConfigFromJson(json);
        if (!config) {
            warnOnce(QStringLiteral("ai.json lacks url or model; the rules answer instead"));
            return std::nullopt;
        }
    }
    // Checked for both sources, so environment settings are held to the same rules as the file.
    const QString problem = logic::aiConfigProblem(*config);
    if (!problem.isEmpty()) {
        warnOnce(QStringLiteral("AI endpoint not used (%1): %2").arg(logic::describeAiConfig(*config), problem));
        return std::nullopt;
    }
    return config;
}

std::optional<QString> askAi(const logic::AiEndpointConfig &config, const QString &systemPrompt,
                             const QString &userPrompt)
{
    std::optional<QString> answer;
    QString failure;
    // A user with years of records must not turn into a prompt of megabytes.
    const QString boundedPrompt = userPrompt.size() > kMaxPromptChars ? userPrompt.left(kMaxPromptChars) : userPrompt;
    // At least one second: a configured 0 or a negative number becomes 1000 ms.
    const int timeoutMs = std::max(1, config.timeoutSeconds) * 1000;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QNetworkAccessManager network;
        QNetworkRequest request(logic::chatCompletionsUrl(config));
        for (const auto &[name, value] : logic::chatRequestHeaders(config))
            request.setRawHeader(name, value);
        // This limit concerns a transfer that stalls; the timer below bounds the whole wait, even
        // when bytes keep trickling in.
        request.setTransferTimeout(timeoutMs);
        const Json body = logic::chatRequestBody(config, systemPrompt, boundedPrompt);
        std::unique_ptr<QNetworkReply> reply(network.post(request, dumpJson(body)));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        // A reply that has already finished would not emit the signal again, so the loop is
        // entered only while one is pending.
        if (!reply->isFinished())
            loop.exec();
        if (!reply->isFinished()) {
            reply->abort();
            failure = QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000);
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP response came, so the network error is the reason. An HTTP error
        // such as 500 also sets error(), but falls through to be reported by its status.
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            failure = reply->errorString();
            return;
        }
        if (status != 200) {
            failure = QStringLiteral("status %1").arg(status);
            return;
        }
        answer = logic::chatReplyContent(reply->readAll());
        if (!answer)
            failure = QStringLiteral("a reply without text");
    }));
    // The lambda captures locals by reference; waiting here keeps them alive and lets answer and
    // failure be read without a lock.
    thread->start();
    thread->wait();
    if (!answer)
        qWarning().noquote() << "AI endpoint" << logic::describeAiConfig(config) << "failed:" << failure
                             << "- the rules answer instead";
    return answer;
}

} // namespace srv
