/*
 * Splits a multipart/form-data body into its parts. The boundary comes from the Content-Type
 * value; a cursor then moves from delimiter to delimiter, reading a header block and the data
 * behind it at each stop. Only the closing delimiter ends the walk with a result: a structural
 * mismatch on the way drops the parts gathered so far and returns nothing.
 */
#include "http/multipart.h"

#include <QList>

namespace srv {

namespace {

QByteArray boundaryOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    if (parts.isEmpty() || parts.first().trimmed().toLower() != "multipart/form-data")
        return {};
    for (const QByteArray &part : parts.mid(1)) {
        const QByteArray item = part.trimmed();
        if (item.toLower().startsWith("boundary=")) {
            // Cut from the original item, not the lowercased copy, because the boundary is later
            // matched byte for byte in the body. 9 is the length of "boundary=".
            QByteArray value = item.mid(9).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            if (value.isEmpty() || value.size() > 200)
                return {};
            return value;
        }
    }
    return {};
}

QString dispositionParam(const QByteArray &header, const QByteArray &key)
{
    // Content-Disposition: form-data; name="file"; filename="avatar.png"
    for (const QByteArray &raw : header.split(';')) {
        const QByteArray item = raw.trimmed();
        const int eq = item.indexOf('=');
        // Skips items without a name before the "=", such as the leading form-data. The whole name
        // is compared, so a search for name does not stop at filename.
        if (eq <= 0 || item.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray value = item.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return {};
}

} // namespace

std::optional<std::vector<MultipartPart>> parseMultipart(const QByteArray &contentType,
                                                         const QByteArray &body)
{
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    std::vector<MultipartPart> parts;

    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    while (true) {
        pos += delimiter.size();
        // pos stands just behind a delimiter here. At the end of a cut-off body mid() returns
        // fewer than two bytes, which match neither test, so the body is refused.
        if (body.mid(pos, 2) == "--")
            return parts;   // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return std::nullopt;
        MultipartPart part;
        // Splitting at \n leaves a \r at the end of a line; trimmed() removes it.
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray header = line.trimmed();
            const int colon = header.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = header.left(colon).trimmed().toLower();
            const QByteArray value = header.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = dispositionParam(value, "name");
                part.fileName = dispositionParam(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headerEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data: with
        // boundary X, "abc\r\n--X" yields "abc". Line breaks inside the data are kept.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        parts.push_back(std::move(part));
        // Steps over the line break only, so pos is on the delimiter's first dash again, as the
        // top of the loop expects.
        pos = next + 2;
    }
}

} // namespace srv
