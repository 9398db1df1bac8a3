#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// Request headers by name. A map, so that adding a header twice keeps one.
using HttpHeaders = QMap<QString, QString>;

// An answer of the service: the status, the body bytes and the headers.
struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    // The value of the first header of that name (case-insensitive), or a
    // null array.
    QByteArray header(const QByteArray &name) const;
};

// One part of a multipart/form-data upload.
struct MultipartPart {
    QString name;
    QByteArray data;
    // A file part when set (sent as the part's filename).
    std::optional<QString> fileName;
    QString contentType = QStringLiteral("application/octet-stream");
};

// Progress of a download: bytes received so far and the content length
// announced by the service (-1 when unknown).
using HttpDownloadProgress = std::function<void(qint64 received, qint64 total)>;
// Receives the body of a successful (2xx) download piece by piece.
using DownloadSink = std::function<void(const QByteArray &chunk)>;

// The program's one HTTP layer, over QNetworkAccessManager.
//
// Every request either gives the service's answer, whatever its status, or
// throws exactly one of the network_errors.h types:
//   TimeoutError    the optional time limit passed (the request is aborted);
//   TransportError  the request could not be sent or the answer not received,
//                   or the address is neither https nor http on a loopback host.
// Decoding the body (and its FormatError) is the caller's business.
//
// A time limit applies only where one is given; without one a request waits
// as long as the connection lives.
class HttpClient {
public:
    using Timeout = std::optional<std::chrono::milliseconds>;

    // The largest piece of a download handed to its sink at once.
    static constexpr qint64 kDownloadPiece = 256 * 1024;

    static QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, Timeout timeout = {});
    static QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QByteArray body = {},
                                          Timeout timeout = {});
    static QCoro::Task<HttpResponse> put(QUrl url, HttpHeaders headers, QByteArray body = {},
                                         Timeout timeout = {});
    static QCoro::Task<HttpResponse> patch(QUrl url, HttpHeaders headers, QByteArray body = {},
                                           Timeout timeout = {});
    static QCoro::Task<HttpResponse> deleteResource(QUrl url, HttpHeaders headers,
                                                    QByteArray body = {}, Timeout timeout = {});
    // Any method; the ones above forward here.
    static QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers,
                                          QByteArray body, Timeout timeout = {});

    // POST of a multipart/form-data body. A "Content-Type" in `headers` is
    // ignored: the multipart boundary sets its own.
    static QCoro::Task<HttpResponse> postMultipart(QUrl url, HttpHeaders headers,
                                                   QList<MultipartPart> parts,
                                                   Timeout timeout = {});

    // GET whose 2xx body is streamed to `sink` as it arrives, in pieces of at
    // most kDownloadPiece bytes (the answer's body then stays empty); any
    // other status keeps its body in the answer. `progress` (optional) sees
    // the received count and the content length.
    static QCoro::Task<HttpResponse> download(QUrl url, HttpHeaders headers, DownloadSink sink,
                                              HttpDownloadProgress progress = {},
                                              Timeout timeout = {});

    // The access manager of the calling thread (created on first use, owned
    // by that thread's application object or deleted with the thread).
    static QNetworkAccessManager &manager();
};
