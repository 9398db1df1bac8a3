/*
 * Appends JSON tokens to one growing string. Value writers and key writers call separate() first,
 * which decides on a comma from two shared flags; a key sets _afterKey so that the value after it
 * gets none. An object member is therefore one key call followed by one value call.
 */
#include "http/json_writer.h"

#include <QLocale>

#include <cmath>

namespace srv {

// Copies runs of plain bytes in one append instead of byte by byte. start marks the first byte not
// yet written; a byte that needs an escape flushes the run before it. For a"b this writes a, then
// \", and the final append after the loop adds b.
void JsonWriter::appendEscaped(std::string &out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const char *data = utf8.data();
    const qsizetype size = utf8.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up compare above 0x20 and pass through unchanged
        // instead of looking like control characters.
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(data + start, std::size_t(i - start));
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escape, 6);
        }
        }
        start = i + 1;
    }
    out.append(data + start, std::size_t(size - start));
    out += '"';
}

void JsonWriter::key(const char *name)
{
    separate();
    _out += '"';
    _out += name;
    _out += "\":";
    _afterKey = true;
}

void JsonWriter::keyToken(QByteArrayView token)
{
    separate();
    _out.append(token.data(), std::size_t(token.size()));
    _afterKey = true;
}

void JsonWriter::string(const QString &value)
{
    separate();
    appendEscaped(_out, value.toUtf8());
}

void JsonWriter::string(QByteArrayView utf8)
{
    separate();
    appendEscaped(_out, utf8);
}

void JsonWriter::number(qint64 value)
{
    separate();
    _out += std::to_string(value);
}

void JsonWriter::number(double value)
{
    separate();
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) {
        _out += "null";
        return;
    }
    // Shortest text that reads back as the same double.
    const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    _out.append(text.constData(), std::size_t(text.size()));
}

void JsonWriter::boolean(bool value)
{
    separate();
    _out += value ? "true" : "false";
}

void JsonWriter::null()
{
    separate();
    _out += "null";
}

void JsonWriter::raw(QByteArrayView json)
{
    separate();
    _out.append(json.data(), std::size_t(json.size()));
}

} // namespace srv
