/*
 * Filters the text one UTF-16 unit at a time into a new buffer, then cuts blanks from both ends,
 * so the result holds printable ASCII and may be empty.
 */
#include "utils/http_header_safe.h"

QString headerSafeValue(const QString &text)
{
    QString mapped;
    mapped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x2018: // ‘
        case 0x2019: // ’
            mapped += QLatin1Char('\'');
            break;
        case 0x201C: // “
        case 0x201D: // ”
            mapped += QLatin1Char('"');
            break;
        case 0x2013: // –
        case 0x2014: // —
            mapped += QLatin1Char('-');
            break;
        case 0x00A0: // no-break space
            mapped += QLatin1Char(' ');
            break;
        case 0xFF08: // （
            mapped += QLatin1Char('(');
            break;
        case 0xFF09: // ）
            mapped += QLatin1Char(')');
            break;
        case 0xFF0C: // ，
            mapped += QLatin1Char(',');
            break;
        default:
            // CR and LF fail this range test, which keeps the value on one header line.
            if (c.unicode() >= 0x20 && c.unicode() <= 0x7E)
                mapped += c;
            break;
        }
    }
    // Trim blanks only (not tabs, which are already gone).
    qsizetype start = 0;
    // Trimming comes after the mapping because a no-break space at an end has only now become a
    // blank.
    qsizetype end = mapped.size();
    while (start < end && mapped.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && mapped.at(end - 1) == QLatin1Char(' '))
        --end;
    return mapped.mid(start, end - start);
}
