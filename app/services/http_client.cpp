/*
 * Sends each request through the calling thread's access manager and turns the reply into an
 * HttpResponse or a thrown network error. The verb methods forward to send; send, postMultipart
 * and download each check the address, build the request, start it and pass the reply to finish.
 * There the time limit is applied, HttpActivity is told how the request went, and ownership of the
 * reply ends. A download also hooks the reply's signals before finish starts waiting, so that its
 * body goes to the sink rather than into the answer.
 */
#include "services/http_client.h"

#include "services/http_activity.h"
#include "services/service_settings.h"
#include "utils/network_errors.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <QCoroNetworkReply>

#include <exception>
#include <memory>

namespace {

// Deletion is left to the event loop because the last owner may let go inside one of the reply's
// own signals, where a direct delete would destroy the object still emitting.
struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, DeleteLater>;

// An address for messages: no user information, no query (it may carry
// personal search texts).
QString shownUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Throws inside the calling coroutine, so the caller meets the TransportError when it awaits the
// task. It has to run before the manager is touched, so that nothing is sent to a refused address.
void refuseDisallowed(const QUrl &url)
{
    if (ServiceSettings::isAllowedServiceUrl(url))
        return;
    throw TransportError("refused to send a request to \"" + shownUrl(url).toStdString()
                         + "\": only https:// addresses (http:// on loopback hosts) are allowed");
}

// Copies the headers into a request and picks the redirect policy from them. Map keys differing
// only in case are separate entries, so both name checks ignore case. Without credentials a
// redirect may change host, but not go from https to http.
QNetworkRequest buildRequest(const QUrl &url, const HttpHeaders &headers, bool skipContentType)
{
    QNetworkRequest request(url);
    bool carriesCredentials = false;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (skipContentType && it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
            continue;
        if (it.key().compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0)
            carriesCredentials = true;
        // A line break would end the header early and let a value add headers.
        QString value = it.value();
        // "abc\r\nX: 1" becomes "abcX: 1", which stays one header value.
        value.remove(QLatin1Char('\r'));
        value.remove(QLatin1Char('\n'));
        request.setRawHeader(it.key().toLatin1(), value.toUtf8());
    }
    // The bearer token must never follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         carriesCredentials ? QNetworkRequest::SameOriginRedirectPolicy
                                            : QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// Separates "no usable answer" from "an answer with a failing status". A 404 sets
// ContentNotFoundError, which lies above ContentAccessDenied, so it counts as an answer; a refused
// connection or an abort lies below it and counts as a failure.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // 1-99: connection, TLS, time-outs of the socket; 100-199: proxy.
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Waits for `reply`, enforcing the time limit, and turns it into an answer or
// one of the network errors.
QCoro::Task<HttpResponse> finish(ReplyHandle reply, HttpClient::Timeout timeout,
                                 std::function<void()> rethrowPending = {})
{
    // Taken before the wait, because a redirect changes reply->url(); the reports and messages
    // keep the address first asked for.
    const QUrl url = reply->url();
    HttpActivity::instance().reportSent(url);
    auto awaitable = qCoro(reply.get());
    // Minus one means no limit. The limit covers the time until the reply has finished, body
    // included, so a long download can exceed it while data is still arriving.
    auto waiting = awaitable.waitForFinished(timeout.value_or(std::chrono::milliseconds{-1}));
    const bool finished = co_await std::move(waiting);
    // Reached only when a limit was given, so dereferencing `timeout` is valid here. This exit
    // comes before rethrowPending: a timeout takes precedence over a stored callback exception.
    if (!finished) {
        reply->abort();
        HttpActivity::instance().reportUnreachable(url);
        throw TimeoutError("request to \"" + shownUrl(url).toStdString() + "\" timed out after "
                           + std::to_string(timeout->count()) + " ms");
    }
    // Must come before the error checks: a download stopped by its own callback ends as an aborted
    // reply, which would otherwise be reported as unreachable and hide the callback's exception.
    // Such a request gets no closing report.
    if (rethrowPending)
        rethrowPending();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status alone is not enough: if the connection drops midway through a 200 body, the status
    // is valid but the error is a transport one, and the partial body must not pass as an answer.
    if (!status.isValid() || isTransportFailure(reply->error())) {
        HttpActivity::instance().reportUnreachable(url);
        throw TransportError("request to \"" + shownUrl(url).toStdString()
                             + "\" failed: " + reply->errorString().toStdString());
    }
    HttpResponse response;
    response.statusCode = status.toInt();
    // Takes what is still unread, which is the whole body except after a download, whose handlers
    // have drained it already.
    response.body = reply->readAll();
    const auto pairs = reply->rawHeaderPairs();
    for (const auto &pair : pairs)
        response.headers.append({pair.first, pair.second});
    HttpActivity::instance().reportAnswer(url, response.statusCode);
    co_return response;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

QNetworkAccessManager &HttpClient::manager()
{
    // The QPointer turns null when the manager is deleted, for instance with the application
    // object, so a later call creates a new one instead of using a dangling pointer.
    thread_local QPointer<QNetworkAccessManager> instance;
    if (!instance) {
        // A QObject parent must live on the same thread as its child, so the application can own
        // only the manager of its own thread. Elsewhere, or with no application object, the
        // manager has no parent.
        QCoreApplication *app = QCoreApplication::instance();
        QThread *thread = QThread::currentThread();
        if (app && app->thread() == thread) {
            instance = new QNetworkAccessManager(app);
        } else {
            // Deletion is tied to the thread's finished signal, as no parent would free it.
            instance = new QNetworkAccessManager;
            QObject::connect(thread, &QThread::finished, instance.data(), &QObject::deleteLater);
        }
    }
    return *instance;
}

// A plain function, not a coroutine: it returns the task of send unchanged, as do the other verb
// methods.
QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers, Timeout timeout)
{
    return send(QByteArrayLiteral("GET"), std::move(url), std::move(headers), {}, timeout);
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, HttpHeaders headers, QByteArray body,
                                           Timeout timeout)
{
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(headers), std::move(body), timeout);
}

QCoro::Task<HttpResponse> HttpClient::put(QUrl url, HttpHeaders headers, QByteArray body,
                                          Timeout timeout)
{
    return send(QByteArrayLiteral("PUT"), std::move(url), std::move(headers), std::move(body), timeout);
}

// There is no dedicated manager call for PATCH, so send passes it on as a custom request.
QCoro::Task<HttpResponse> HttpClient::patch(QUrl url, HttpHeaders headers, QByteArray body,
                                            Timeout timeout)
{
    return send(QByteArrayLiteral("PATCH"), std::move(url), std::move(headers), std::move(body), timeout);
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(QUrl url, HttpHeaders headers,
                                                     QByteArray body, Timeout timeout)
{
    return send(QByteArrayLiteral("DELETE"), std::move(url), std::move(headers), std::move(body), timeout);
}

// The method name is compared by case, so "get" would go out as a custom request. GET and DELETE
// use their dedicated calls only with an empty body, since those calls cannot carry one.
QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, HttpHeaders headers,
                                           QByteArray body, Timeout timeout)
{
    refuseDisallowed(url);
    const QNetworkRequest request = buildRequest(url, headers, false);
    QNetworkAccessManager &nam = manager();
    QNetworkReply *raw = nullptr;
    if (method == "GET" && body.isEmpty())
        raw = nam.get(request);
    else if (method == "POST")
        raw = nam.post(request, body);
    else if (method == "PUT")
        raw = nam.put(request, body);
    else if (method == "DELETE" && body.isEmpty())
        raw = nam.deleteResource(request);
    else
        raw = nam.sendCustomRequest(request, method, body);
    ReplyHandle reply(raw);
    // QCoro tasks start at once, so the "sent" report goes out here, before the await.
    auto finishing = finish(std::move(reply), timeout);
    co_return co_await std::move(finishing);
}

QCoro::Task<HttpResponse> HttpClient::postMultipart(QUrl url, HttpHeaders headers,
                                                    QList<MultipartPart> parts, Timeout timeout)
{
    refuseDisallowed(url);
    const QNetworkRequest request = buildRequest(url, headers, true);
    // Allocated on the heap because the manager reads it while the upload runs, long after post
    // has returned.
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const MultipartPart &part : parts) {
        QHttpPart httpPart;
        // A part named "f" with the file name "a.png" gives form-data; name="f"; filename="a.png".
        QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(part.name);
        if (part.fileName)
            disposition += QStringLiteral("; filename=\"%1\"").arg(*part.fileName);
        httpPart.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        httpPart.setHeader(QNetworkRequest::ContentTypeHeader, part.contentType);
        httpPart.setBody(part.data);
        multipart->append(httpPart);
    }
    ReplyHandle reply(manager().post(request, multipart));
    // The reply becomes the owner, so the parts live exactly as long as the upload needs them.
    multipart->setParent(reply.get());
    auto finishing = finish(std::move(reply), timeout);
    co_return co_await std::move(finishing);
}

QCoro::Task<HttpResponse> HttpClient::download(QUrl url, HttpHeaders headers, DownloadSink sink,
                                               HttpDownloadProgress progress, Timeout timeout)
{
    refuseDisallowed(url);
    const QNetworkRequest request = buildRequest(url, headers, false);
    ReplyHandle reply(manager().get(request));
    // Stays valid after `reply` is moved into finish, which holds the reply until the wait is
    // over.
    QNetworkReply *raw = reply.get();
    // The body reaches this thread in pieces of about this size (the
    // network thread stops reading while that much is unread): a large body
    // arriving while this thread was busy is not copied here in one go.
    raw->setReadBufferSize(kDownloadPiece);

    // What the sink or the progress callback threw, rethrown once the reply
    // has ended (exceptions must not cross the event loop).
    auto pending = std::make_shared<std::exception_ptr>();
    // Collects the body of a non-2xx answer over several signals. It is shared because both the
    // handler and this coroutine use it.
    auto errorBody = std::make_shared<QByteArray>();
    auto deliver = [raw, sink, pending, errorBody]() {
        if (*pending)
            return;
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) {
            // The bytes have to be taken out even on an error status: a full read buffer would
            // stop the transfer. A missing status reads as 0 and lands here too.
            errorBody->append(raw->readAll());
            return;
        }
        // The read buffer's size is a soft limit (more may have come in
        // meanwhile): the sink gets it piece by piece all the same.
        while (raw->bytesAvailable() > 0) {
            // With 600000 bytes waiting, the sink gets 262144, 262144 and then 75712 bytes.
            const QByteArray chunk = raw->read(kDownloadPiece);
            // Nothing read despite bytes being available means the read failed; leaving avoids an
            // endless loop.
            if (chunk.isEmpty())
                return;
            try {
                if (sink)
                    sink(chunk);
            } catch (...) {
                *pending = std::current_exception();
                // abort() emits finished at once and so re-enters this handler; `pending` is
                // already set by then, which makes the inner call return immediately.
                raw->abort();
                return;
            }
        }
    };
    QObject::connect(raw, &QIODevice::readyRead, raw, deliver);
    if (progress) {
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                         [raw, progress, pending](qint64 received, qint64 total) {
                             if (*pending)
                                 return;
                             try {
                                 progress(received, total);
                             } catch (...) {
                                 *pending = std::current_exception();
                                 raw->abort();
                             }
                         });
    }
    // Whatever is still buffered when the reply finishes.
    QObject::connect(raw, &QNetworkReply::finished, raw, deliver);

    std::function<void()> rethrow = [pending]() {
        if (*pending)
            std::rethrow_exception(*pending);
    };
    // The handlers above are connected before finish begins to wait, so the last buffered bytes
    // reach the sink first. In the opposite order, finish would read them into the answer's body.
    auto finishing = finish(std::move(reply), timeout, rethrow);
    HttpResponse response = co_await std::move(finishing);
    // Collected bytes come first because they arrived first. After a 2xx download both parts are
    // empty.
    response.body = *errorBody + response.body;
    co_return response;
}
