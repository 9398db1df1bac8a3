#pragma once

#include <QString>

// Makes a text usable as an HTTP header value: typographic quotes, dashes,
// no-break spaces and full-width brackets and commas become their ASCII
// forms, every other character outside printable ASCII (0x20-0x7E) is
// dropped, and blanks at both ends are trimmed.
QString headerSafeValue(const QString &text);
