#pragma once

#include "models/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Pieces shared by the vCard and iCalendar writers (both are "content
// lines" formats, RFC 6350 and RFC 5545).
namespace ExportText {

// A TEXT value escaped: backslash, comma and semicolon get a backslash,
// line breaks become "\n".
QString escapeText(const QString &text);
// One content line "NAME:value" in UTF-8, folded so no line exceeds 75
// octets (continuations start with a space; a character is never split),
// ending with CRLF.
QByteArray contentLine(const QString &nameAndParams, const QString &value);
// A list stored in a record field: a JSON list (or a text holding one) gives
// its texts; any other text is one entry; empty entries are left out.
QStringList listField(const Json &value);
// "2026-12-15T08:30:00.123456Z" (or any ISO-8601 time) as an iCalendar /
// vCard UTC timestamp "20261215T083000Z"; empty when it cannot be read.
QString utcStamp(const Json &value);

} // namespace ExportText
