/*
 * Builds pieces of an iCalendar export: escaped text, folded content lines, cleaned lists and UTC
 * time stamps. contentLine does not escape, so text values must pass through escapeText first.
 */
#include "utils/export_text.h"

#include <QTimeZone>

namespace ExportText {

QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            // A CR LF pair counts as one break: "a,b", CR, LF, "c" becomes "a\,b\nc", where \n is
            // a backslash and the letter n.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray contentLine(const QString &nameAndParams, const QString &value)
{
    const QByteArray line = (nameAndParams + QLatin1Char(':') + value).toUtf8();
    constexpr int kFirst = 75;
    constexpr int kNext = 74; // after the leading space
    QByteArray out;
    out.reserve(line.size() + line.size() / kNext * 3 + 2);
    qsizetype start = 0;
    int limit = kFirst;
    while (line.size() - start > limit) {
        // Limits count bytes: 160 ASCII bytes split into 75, 74 and 11. If a three-byte character
        // starts at byte 74, counted from 0, the cut moves from 75 back to 74 and the character
        // goes whole to the next line.
        qsizetype end = start + limit;
        // Back up to the first byte of a UTF-8 sequence.
        while (end > start && (uchar(line.at(end)) & 0xC0) == 0x80)
            --end;
        out += line.mid(start, end - start);
        out += "\r\n ";
        start = end;
        limit = kNext;
    }
    out += line.mid(start);
    out += "\r\n";
    return out;
}

QStringList listField(const Json &value)
{
    QStringList items;
    if (value.is_array()) {
        items = jStrList(value);
    } else if (value.is_string()) {
        const QString text = jStr(value).trimmed();
        // Text opening with "[" must parse as a JSON array or it yields nothing; other text is one
        // item, so "a,b" is not split.
        if (text.startsWith(QLatin1Char('['))) {
            if (const std::optional<Json> parsed = parseJson(text.toStdString()); parsed && parsed->is_array())
                items = jStrList(*parsed);
        } else if (!text.isEmpty()) {
            items << text;
        }
    }
    QStringList out;
    for (const QString &item : items) {
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    }
    return out;
}

QString utcStamp(const Json &value)
{
    const std::optional<QDateTime> at = jDate(value);
    if (!at || !at->isValid())
        return {};
    // Converting to UTC first makes the literal Z true: 14:07:09 at +08:00 on 2024-03-05 gives
    // "20240305T060709Z". Fractions of a second are dropped.
    return at->toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

} // namespace ExportText
