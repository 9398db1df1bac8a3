#pragma once

#include <QByteArray>
#include <QString>

// Random secrets and their digests. Tokens are 256 random bits, written as
// URL-safe base64; only their SHA-256 digest is ever stored.
namespace srv::Secrets {

QString newToken();
QString sha256Hex(const QByteArray &data);
QString tokenDigest(const QString &token);
// A random UUID version 4, lower case, without braces.
QString newId();
// n random decimal digits (uniform).
QString randomDigits(int n);
QString randomHex(int bytes);
// Equal-time comparison of two texts.
bool equal(const QString &a, const QString &b);

} // namespace srv::Secrets
