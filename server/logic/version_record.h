#pragma once

#include "logic/record_fields.h"

#include <QByteArray>
#include <QString>

#include <optional>

// GET /app/version: the release record kept as a JSON file in the data
// folder, e.g.
//   {"latest": "0.7.0", "min": "0.6.0", "force": false, "notes": "…",
//    "url": {"linux": "https://…/Tallymere-0.7.0.tar.gz"},
//    "size": {"linux": 73400320}}
namespace logic {

// The record to answer with. Without a file (none), `latest` and `min` are
// `ownVersion`, `force` false, `notes` "", `url` and `size` empty objects.
// With a file, its members replace those defaults where they have the right
// type (texts for latest/min/notes, a boolean for force, an object of texts
// for url, an object or a whole number for size); other members are passed
// on unchanged. A file that is not a JSON object gives the defaults and
// `problem` says why (for the log).
Json versionRecord(const std::optional<QByteArray> &fileContent, const QString &ownVersion,
                   QString *problem = nullptr);

} // namespace logic
