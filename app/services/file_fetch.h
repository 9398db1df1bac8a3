#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// Streams the body of a GET into a file, block by block.
//
// The file at `path` is replaced (a transfer always starts from zero). The
// transfer fails with std::runtime_error (the reason as its text, the
// partial file deleted) when: the address is neither https nor http on a
// loopback host; the status is not 200 or 206 ("HTTP <status>"); no byte
// arrives for `stallLimit`; the body grows past `limit` bytes (the caller's
// cap) or past the reply's content length; the connection fails; the file
// cannot be written.
struct FileFetch {
    QUrl url;
    QString path;
    qint64 limit = 0;
    std::chrono::milliseconds stallLimit{60000};
    // Sees the bytes written so far and the reply's content length (none
    // when the reply gives none), after each block.
    std::function<void(qint64 received, std::optional<qint64> contentLength)> onProgress;
};

// The number of bytes written.
QCoro::Task<qint64> fetchToFile(QNetworkAccessManager &network, FileFetch fetch);
