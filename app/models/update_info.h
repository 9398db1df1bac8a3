#pragma once

#include "models/json.h"

#include <QMap>
#include <QString>

#include <optional>

// The service's description of the current release (GET /app/version):
//
//   {"latest": "0.7.0", "min": "0.6.0", "force": false, "notes": "...",
//    "url": {"linux": "https://.../Tallymere-0.7.0.tar.gz"},
//    "size": {"linux": 73400320}}          // or "size": 73400320
//
// `size` as a single number applies to every platform named in `url`.
struct UpdateInfo {
    // The platform key of this build in `url` and `size`.
    static constexpr const char *kPlatform = "linux";

    QString latest = QStringLiteral("0.0.0");
    QString min = QStringLiteral("0.0.0");
    // True only when the reply's value is the JSON value true.
    bool force = false;
    QString notes;
    // Platform name -> download address (a null value gives "").
    QMap<QString, QString> urls;
    // Platform name -> size in bytes; none when unreadable or negative.
    QMap<QString, std::optional<qint64>> sizes;

    // Reads a reply object; missing or malformed keys keep their defaults.
    static UpdateInfo fromJson(const Json &reply);

    // `latest` is newer than `running`.
    bool hasUpdate(const QString &running) const;
    // `force`, or `min` is newer than `running`.
    bool isForced(const QString &running) const;
    // The same against the running build (ownVersion()).
    bool hasUpdate() const;
    bool isForced() const;

    // This platform's download address when present and not empty.
    std::optional<QString> urlFor() const;
    // This platform's size in bytes, or none.
    std::optional<qint64> sizeFor() const;
};
