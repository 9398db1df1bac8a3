#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace srv {

struct MultipartPart
{
    QString name;        // form field name
    QString fileName;    // empty for plain fields
    QByteArray contentType;
    QByteArray data;
};

// Parses a multipart/form-data body. Nothing when the content type has no
// boundary or the body is not well formed.
std::optional<std::vector<MultipartPart>> parseMultipart(const QByteArray &contentType,
                                                         const QByteArray &body);

} // namespace srv
