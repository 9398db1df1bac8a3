#pragma once

#include "models/json.h"

#include <QString>

#include <optional>

// The record of a finished update download, "pending-update.json" in the
// update folder; it survives restarts until the update is installed or found
// stale:
//
//   {"version": "0.7.0", "platform": "Linux",
//    "installPath": "<update folder>/Tallymere-0.7.0.tar.gz",
//    "downloadedAt": 1765790000000}
struct PendingUpdate {
    static constexpr const char *kPlatform = "Linux";

    QString version;
    QString platform = QLatin1String(kPlatform);
    QString installPath;
    qint64 downloadedAt = 0;   // milliseconds since the epoch

    // The record when all four keys are present with these types (texts and
    // a whole number); otherwise none, with the reason in `problem`.
    static std::optional<PendingUpdate> fromJson(const Json &record, QString *problem = nullptr);
    Json toJson() const;
};
