/*
 * Checks Ed25519 signatures with libsodium, over bytes in memory or over a mapped file. verify()
 * does the cryptographic work; verifyFile() wraps it with reading the signature and mapping the
 * file. A caller that goes on to use the bytes can map them itself and call verify(), so that what
 * was checked is what gets used.
 */
#include "services/update_signature.h"

#include <QFile>

#include <sodium.h>

namespace UpdateSignature {

namespace {

bool ready()
{
    // Initialised once, even with several threads calling; a failure is remembered and makes each
    // later verify() return false.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

void explain(QString *problem, const QString &why)
{
    if (problem)
        *problem = why;
}

} // namespace

std::optional<QByteArray> parsePublicKey(const QString &hex)
{
    const QString text = hex.trimmed();
    if (text.size() != kPublicKeyBytes * 2)
        return std::nullopt;
    // QByteArray::fromHex() skips characters that are not hexadecimal, so without this test a
    // mistyped key would come out shorter instead of being refused.
    for (QChar c : text) {
        const bool digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
        if (!digit)
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

bool verify(const uchar *data, qint64 size, const QByteArray &signature, const QByteArray &publicKey)
{
    if (!ready() || signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes
        || size < 0 || (size > 0 && !data))
        return false;
    // Gives libsodium a valid address for empty data, where `data` may be null.
    static const uchar empty = 0;
    return crypto_sign_verify_detached(reinterpret_cast<const uchar *>(signature.constData()),
                                       size > 0 ? data : &empty, quint64(size),
                                       reinterpret_cast<const uchar *>(publicKey.constData()))
        == 0;
}

std::optional<QByteArray> readSignatureFile(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        explain(problem, QStringLiteral("cannot read the signature %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // Asks for one byte more than needed to notice a file that is too long: a 65-byte file yields
    // 65 bytes and is refused.
    const QByteArray signature = file.read(kSignatureBytes + 1);
    if (signature.size() != kSignatureBytes) {
        explain(problem, QStringLiteral("the signature %1 is not %2 bytes long").arg(path).arg(kSignatureBytes));
        return std::nullopt;
    }
    return signature;
}

bool verifyFile(const QString &path, const QString &signaturePath, const QByteArray &publicKey,
                QString *problem)
{
    const std::optional<QByteArray> signature = readSignatureFile(signaturePath, problem);
    if (!signature)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0) {
        explain(problem, QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    uchar *data = file.map(0, file.size());
    if (!data) {
        explain(problem, QStringLiteral("cannot map %1: %2").arg(path, file.errorString()));
        return false;
    }
    // The result is taken before unmapping, because `data` is invalid afterwards.
    const bool valid = verify(data, file.size(), *signature, publicKey);
    file.unmap(data);
    if (!valid)
        explain(problem, QStringLiteral("the signature of %1 does not match").arg(path));
    return valid;
}

} // namespace UpdateSignature
