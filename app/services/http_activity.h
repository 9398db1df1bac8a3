#pragma once

#include <QObject>
#include <QUrl>

// What the program's requests meet, for those that follow whether the
// service can be reached (the synchronisation's retries, the offline state
// the screens show). HttpClient reports every request here: when it has
// been handed to the network, then an answer with its status, or a failure
// to reach the other side (refused, unreachable, reset, no answer within the
// time limit). The signals are emitted on the
// thread that made the request; connect with the default connection type.
class HttpActivity : public QObject {
    Q_OBJECT
public:
    // The process-wide reporter (created on first use, never destroyed).
    static HttpActivity &instance();

    void reportSent(const QUrl &url) { emit sent(url); }
    void reportAnswer(const QUrl &url, int status) { emit answered(url, status); }
    void reportUnreachable(const QUrl &url) { emit unreachable(url); }

signals:
    void sent(const QUrl &url);
    void answered(const QUrl &url, int status);
    void unreachable(const QUrl &url);

private:
    HttpActivity() = default;
};
