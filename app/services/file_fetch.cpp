/*
 * Streams one network reply into a file and returns the number of bytes written, or throws with a
 * reason. The coroutine starts the request and waits, while signal handlers check the status and
 * sizes, write the blocks and restart a stall timer. They share a Transfer, whose failure text
 * decides the outcome after the reply has ended. A failed transfer leaves no partial file.
 */
#include "services/file_fetch.h"

#include "services/service_settings.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Held by shared_ptr by the coroutine and its handlers. A non-empty failure makes the handlers
// ignore further data; contentLength stays unset until a reply header gives it.
struct Transfer {
    QFile file;
    qint64 received = 0;
    std::optional<qint64> contentLength;
    QString failure;
};

// Leaves out user name, password, query and fragment, which may hold credentials that do not
// belong in an error message.
QString shownUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

QCoro::Task<qint64> fetchToFile(QNetworkAccessManager &network, FileFetch fetch)
{
    // Tested before the target is touched, so a refused address leaves an existing file as it was.
    if (!ServiceSettings::isAllowedServiceUrl(fetch.url))
        throw std::runtime_error("refused address " + shownUrl(fetch.url).toStdString()
                                 + ": only https:// (http:// on loopback hosts) is allowed");

    auto state = std::make_shared<Transfer>();
    // Removing first means that a link at this path is itself deleted, instead of its target being
    // overwritten.
    QFile::remove(fetch.path);
    state->file.setFileName(fetch.path);
    if (!state->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + fetch.path.toStdString() + ": "
                                 + state->file.errorString().toStdString());

    QNetworkRequest request(fetch.url);
    // Follows redirects, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // deleteLater() because this coroutine can resume inside one of the reply's own signals, where
    // deleting the sender at once would be an error.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network.get(request), [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();

    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(fetch.stallLimit);
    // Whole seconds, used only for the message: 60000 ms reads "60 s", while 500 ms gives 0 and is
    // shown as "500 ms".
    const qint64 stallSeconds = std::chrono::duration_cast<std::chrono::seconds>(fetch.stallLimit).count();
    QObject::connect(&stall, &QTimer::timeout, raw, [state, raw, stallSeconds, fetch] {
        state->failure = stallSeconds > 0
            ? QStringLiteral("no data for %1 s").arg(stallSeconds)
            : QStringLiteral("no data for %1 ms").arg(fetch.stallLimit.count());
        raw->abort();
    });

    // The first reason is kept. It is set before abort(), which ends the reply, so the waiting
    // code finds it instead of Qt's text for a cancelled operation.
    auto fail = [state, raw](const QString &why) {
        if (state->failure.isEmpty())
            state->failure = why;
        raw->abort();
    };
    auto statusOk = [raw]() {
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status == 200 || status == 206;
    };

    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [state, raw, fail, statusOk, fetch] {
        if (!state->failure.isEmpty())
            return;
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        if (!statusOk()) {
            // The reply ends by itself (its body is read and dropped); Qt
            // reports its own error for it, so it is not aborted here.
            state->failure = QStringLiteral("HTTP %1").arg(status.toInt());
            return;
        }
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            state->contentLength = length.toLongLong();
            // Refuses an oversized body before reading it: with a limit of 4096, an announced 5000
            // bytes fails here.
            if (*state->contentLength > fetch.limit)
                fail(QStringLiteral("the reply announces %1 bytes, more than the %2 expected")
                         .arg(*state->contentLength)
                         .arg(fetch.limit));
        }
    });
    QObject::connect(raw, &QIODevice::readyRead, raw, [state, raw, fail, statusOk, fetch, &stall] {
        if (!state->failure.isEmpty()) {
            raw->readAll();
            return;
        }
        stall.start();
        if (!statusOk()) {
            fail(QStringLiteral("HTTP %1").arg(raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
            return;
        }
        const QByteArray block = raw->readAll();
        if (block.isEmpty())
            return;
        // The smaller bound counts and is tested before writing. With a length of 800 and a limit
        // of 1000 the cap is 800, so after 700 bytes a block of 150 is refused and the file stays
        // at 700.
        const qint64 cap = state->contentLength ? std::min(*state->contentLength, fetch.limit) : fetch.limit;
        if (state->received + block.size() > cap) {
            fail(QStringLiteral("the body is larger than the %1 bytes expected").arg(cap));
            return;
        }
        if (state->file.write(block) != block.size()) {
            fail(QStringLiteral("cannot write %1: %2").arg(fetch.path, state->file.errorString()));
            return;
        }
        state->received += block.size();
        if (fetch.onProgress)
            fetch.onProgress(state->received, state->contentLength);
    });

    // Started before any data arrives, so a connection that never answers times out too. The wait
    // itself has no limit; this timer is what ends a silent transfer.
    stall.start();
    auto waiting = qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
    co_await std::move(waiting);
    stall.stop();
    // Nothing of this transfer runs once the reply is done (the handlers
    // refer to this frame).
    QObject::disconnect(raw, nullptr, nullptr, nullptr);
    QObject::disconnect(&stall, nullptr, nullptr, nullptr);

    QString failure = state->failure;
    if (failure.isEmpty()) {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt's text is used when no status arrived or the status was good; for a bad status the
        // HTTP code is reported instead.
        if (raw->error() != QNetworkReply::NoError && (!status.isValid() || statusOk()))
            failure = raw->errorString();
        else if (!statusOk())
            failure = QStringLiteral("HTTP %1").arg(status.toInt());
        else if (state->contentLength && state->received != *state->contentLength)
            failure = QStringLiteral("the body ended after %1 of %2 bytes")
                          .arg(state->received)
                          .arg(*state->contentLength);
    }
    // QFile buffers writes, so a full disk may show up only at this flush.
    if (failure.isEmpty() && !state->file.flush())
        failure = QStringLiteral("cannot write %1: %2").arg(fetch.path, state->file.errorString());
    state->file.close();
    if (!failure.isEmpty()) {
        QFile::remove(fetch.path);
        throw std::runtime_error(failure.toStdString());
    }
    co_return state->received;
}
