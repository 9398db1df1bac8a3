#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Detached Ed25519 signatures of update archives (libsodium). The release
// tooling signs the whole .tar.gz; the signature travels as a 64-byte file
// beside it (<archive URL path>.sig).
namespace UpdateSignature {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;

// A public key from its 64 hexadecimal digits (blanks around are ignored);
// none when the text is anything else.
std::optional<QByteArray> parsePublicKey(const QString &hex);

// Whether `signature` is a valid signature of `data` by `publicKey`. Wrong
// sizes give false.
bool verify(const uchar *data, qint64 size, const QByteArray &signature,
            const QByteArray &publicKey);

// Reads a signature file: exactly kSignatureBytes bytes, else none (with
// the reason in `problem`).
std::optional<QByteArray> readSignatureFile(const QString &path, QString *problem = nullptr);

// Verifies the file at `path` (memory-mapped, never read into memory as a
// whole) against the signature file. False with the reason in `problem`.
// Blocking: call it off the UI thread.
bool verifyFile(const QString &path, const QString &signaturePath, const QByteArray &publicKey,
                QString *problem = nullptr);

} // namespace UpdateSignature
