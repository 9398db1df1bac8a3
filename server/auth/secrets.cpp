/*
 * Produces random tokens, ids, digits and hex, and the digests and comparison that go with them.
 * Randomness comes from libsodium, except for ids, which QUuid makes. tokenDigest is the form to
 * store and look up, since the token itself cannot be recovered from it.
 */
#include "auth/secrets.h"

#include <QUuid>

#include <sodium.h>

#include <stdexcept>

namespace srv::Secrets {

namespace {

void ensureSodium()
{
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString newToken()
{
    ensureSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 32 bytes give 43 characters without padding, plus the terminating zero: 44.
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes, sizeof bytes);
    return QString::fromLatin1(out);
}

QString sha256Hex(const QByteArray &data)
{
    ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(data.constData()),
                       quint64(data.size()));
    // Two hex characters per byte and a terminating zero: 65 for the 32-byte digest.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return QString::fromLatin1(hex);
}

QString tokenDigest(const QString &token)
{
    return sha256Hex(token.toUtf8());
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString randomDigits(int n)
{
    ensureSodium();
    QString out;
    out.reserve(n);
    // Built as text, so leading zeros survive and the length is exactly n.
    for (int i = 0; i < n; ++i)
        out += QChar(u'0' + char16_t(randombytes_uniform(10)));
    return out;
}

// The result has two characters per byte: 8 bytes give 16.
QString randomHex(int bytes)
{
    ensureSodium();
    QByteArray buffer(bytes, Qt::Uninitialized);
    randombytes_buf(buffer.data(), std::size_t(bytes));
    return QString::fromLatin1(buffer.toHex());
}

bool equal(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // sodium_memcmp needs equal lengths; only the length can show through this early return.
    if (x.size() != y.size())
        return false;
    return sodium_memcmp(x.constData(), y.constData(), std::size_t(x.size())) == 0;
}

} // namespace srv::Secrets
