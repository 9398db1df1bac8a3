/*
 * Builds the inputs of self-update tests in memory, with libsodium for Ed25519 signatures and
 * libarchive for the archives. A test describes an archive as a list of Entry values, turns it
 * into bytes with makeTarGz, and can sign those bytes with a KeyPair whose public half goes to the
 * verifying side. Names and link targets are passed on as given, with no check here. The file
 * helpers move such bytes to and from disk: writeFile throws when it cannot write, while readFile
 * answers an unreadable file with an empty array.
 */
#pragma once

// Shared helpers of the self-update tests: a key pair made at run time,
// signatures, and .tar.gz archives built entry by entry (so that the tests
// can make archives no honest release tool would).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace UpdateFixture {

struct KeyPair {
    QByteArray publicKey;  // 32 bytes
    QByteArray secretKey;  // 64 bytes

    static KeyPair generate()
    {
        // sodium_init returns 1 when the library is already running, so only a negative result is
        // an error and generate() can be called repeatedly.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium did not start");
        KeyPair pair;
        // libsodium writes through bare pointers, so both arrays must have their full size before
        // the call.
        pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<uchar *>(pair.publicKey.data()),
                            reinterpret_cast<uchar *>(pair.secretKey.data()));
        return pair;
    }

    // Needs a pair from generate(): libsodium reads 64 bytes from secretKey without being told its
    // length. The signature is detached, so `data` itself stays unchanged.
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<uchar *>(signature.data()), nullptr,
                             reinterpret_cast<const uchar *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const uchar *>(secretKey.constData()));
        return signature;
    }
};

// One entry of a test archive.
struct Entry {
    // CharDevice and Fifo have no factory below; a test sets `kind` on an Entry itself.
    enum Kind { File, Dir, Symlink, Hardlink, CharDevice, Fifo };
    QString name;
    Kind kind = File;
    QByteArray content;   // File
    QString target;       // Symlink, Hardlink
    int mode = 0644;

    static Entry file(const QString &name, const QByteArray &content, int mode = 0644)
    {
        // Filled by position, so the order of the fields above matters to every factory.
        return {name, File, content, {}, mode};
    }
    static Entry dir(const QString &name) { return {name, Dir, {}, {}, 0755}; }
    static Entry symlink(const QString &name, const QString &target) { return {name, Symlink, {}, target, 0777}; }
    static Entry hardlink(const QString &name, const QString &target) { return {name, Hardlink, {}, target, 0644}; }
};

// A gzip-compressed tar of `entries` (pax format), in memory.
inline QByteArray makeTarGz(const QList<Entry> &entries)
{
    archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // The memory writer cannot grow its buffer, so 64 MiB is the ceiling for the compressed
    // archive.
    QByteArray out(64 << 20, '\0');
    size_t used = 0;
    if (archive_write_open_memory(writer, out.data(), size_t(out.size()), &used) != ARCHIVE_OK)
        throw std::runtime_error("archive_write_open_memory failed");
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        // Keeps the permission, setuid, setgid and sticky bits and drops type bits: 0104755
        // becomes 04755. The type comes from `kind` alone.
        archive_entry_set_perm(entry, mode_t(e.mode & 07777));
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A tar header precedes its data, so the size must be known before the header is
            // written.
            archive_entry_set_size(entry, e.content.size());
            break;
        case Entry::Dir:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.toUtf8().constData());
            break;
        case Entry::Hardlink:
            // In libarchive the link target, not the file type, makes an entry a hard link; it
            // carries no data, hence size 0.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.target.toUtf8().constData());
            archive_entry_set_size(entry, 0);
            break;
        case Entry::CharDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case Entry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        // Anything but ARCHIVE_OK throws, so an entry accepted only with a warning also stops the
        // build.
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer));
        if (e.kind == Entry::File && !e.content.isEmpty())
            archive_write_data(writer, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and the end-of-archive blocks, so `used` is final only after
    // this and the truncation must follow it.
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(qsizetype(used));
    return out;
}

inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure too, since the byte count must match exactly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A missing file and an empty one give the same result.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace UpdateFixture
