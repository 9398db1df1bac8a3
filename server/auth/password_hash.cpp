/*
 * Turns passwords into self-describing hash strings and checks passwords against them. Both
 * directions encode the password as UTF-8, which must stay the same or stored hashes stop
 * matching.
 */
#include "auth/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace srv::PasswordHash {

namespace {

void ensureSodium()
{
    // The static runs sodium_init once, even with several threads calling; a failed result is
    // kept, so every later call throws too.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString hash(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool verify(const QString &encoded, const QString &password)
{
    ensureSodium();
    if (encoded.isEmpty())
        return false;
    const QByteArray stored = encoded.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // Salt and cost limits are read from the stored text, so hashes made with other limits still
    // verify.
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

} // namespace srv::PasswordHash
