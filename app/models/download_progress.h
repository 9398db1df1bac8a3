#pragma once

#include "models/enums.h"

#include <QMetaType>
#include <QString>

#include <optional>

// One progress record of an update download (immutable once made).
//
// `id` is "http_" + the start time in milliseconds since the epoch, or
// "pending:" + version for an update found ready on disk.
struct DownloadProgress {
    QString id;
    DownloadStatus status = DownloadStatus::downloading;
    int percent = 0;              // 0 … 100
    qint64 received = 0;          // bytes written so far
    std::optional<qint64> total;  // bytes expected, when known

    bool isDownloading() const { return status == DownloadStatus::downloading; }
    bool isCompleted() const { return status == DownloadStatus::completed; }
    // `cancelled` reads as a failure.
    bool isFailed() const
    {
        return status == DownloadStatus::failed || status == DownloadStatus::cancelled;
    }
};

Q_DECLARE_METATYPE(DownloadProgress)
