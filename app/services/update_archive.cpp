/*
 * Unpacks a gzip-compressed tar held in memory into a folder through libarchive, one entry at a
 * time. extract() reads each header, has safeRelativePath() and linkStaysInside() judge the names
 * as plain text, rewrites the accepted entry to a path under the destination and hands it to a
 * disk writer. Name, type and link checks come before an entry is written, but entries before a
 * refused one stay on disk. The entry and byte counts run over the whole archive.
 */
#include "services/update_archive.h"

#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <sys/stat.h>

namespace UpdateArchive {

namespace {

using ReadHandle = std::unique_ptr<archive, int (*)(archive *)>;
using WriteHandle = std::unique_ptr<archive, int (*)(archive *)>;

// Returns false so that a check can store its reason and leave in one statement; a null `problem`
// drops the reason.
bool refuse(QString *problem, const QString &why)
{
    if (problem)
        *problem = why;
    return false;
}

QString errorOf(archive *handle)
{
    // libarchive gives a null pointer when the handle holds no message.
    const char *text = archive_error_string(handle);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
}

} // namespace

// Works on the text alone, without touching the disk. "./a//b/" becomes "a/b", while "" and "./"
// both become an empty string, which callers must tell from none. A ".." is refused even where it
// would resolve inside, as in "a/../b".
std::optional<QString> safeRelativePath(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

bool linkStaysInside(const QString &entry, const QString &target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    // `path` is the folder reached so far. For the link "lib/x/a" with target "../../b" it goes
    // from [lib, x] to [lib] to [] and ends at [b], which is inside; one more ".." would find it
    // empty. Climbing above the root fails at once, even if later parts would lead back in.
    QStringList path = entry.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!path.isEmpty())
        path.removeLast(); // the link's own folder
    for (const QString &part : target.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (path.isEmpty())
                return false;
            path.removeLast();
            continue;
        }
        path.append(part);
    }
    return true;
}

bool extract(const uchar *data, qint64 size, const QString &destination, const Limits &limits,
             QString *problem)
{
    if (!data || size <= 0)
        return refuse(problem, QStringLiteral("the archive is empty"));

    ReadHandle reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), data, size_t(size)) != ARCHIVE_OK)
        return refuse(problem, QStringLiteral("not a .tar.gz archive: ") + errorOf(reader.get()));

    // SECURE_SYMLINKS makes the writer refuse to write through a symbolic link that an earlier
    // entry created, which the text checks cannot see. libarchive's flag against absolute paths
    // cannot be added while the destination is absolute, because entry paths are prefixed with it
    // below.
    WriteHandle writer(archive_write_disk_new(), archive_write_free);
    // Owners are never restored (no ARCHIVE_EXTRACT_OWNER); modes are
    // cleaned below before they are applied.
    archive_write_disk_set_options(writer.get(),
                                   ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                       | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                       | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    const QString root = destination.endsWith(QLatin1Char('/')) ? destination.chopped(1) : destination;
    qint64 entries = 0;
    qint64 unpacked = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
            return refuse(problem, QStringLiteral("unreadable archive: ") + errorOf(reader.get()));
        // Entries skipped later count too; with a limit of 2 the third header is refused.
        if (++entries > limits.maxEntries)
            return refuse(problem, QStringLiteral("more than %1 entries").arg(limits.maxEntries));

        const char *rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        const std::optional<QString> relative = safeRelativePath(name);
        // An empty name needs its own test, since safeRelativePath() gives the same empty string
        // for it as for "./".
        if (name.isEmpty() || !relative)
            return refuse(problem, QStringLiteral("unsafe entry name \"%1\"").arg(name));

        const mode_t mode = archive_entry_mode(entry);
        if (mode & (S_ISUID | S_ISGID))
            return refuse(problem, QStringLiteral("setuid/setgid entry \"%1\"").arg(name));

        const char *hardlink = archive_entry_hardlink(entry);
        const mode_t type = archive_entry_filetype(entry);
        // A hard link names its target from the archive's root, not from the link's own folder, so
        // the target takes the same check and prefix as an entry name. Without the prefix it would
        // be looked up from the process's working directory.
        if (hardlink) {
            const std::optional<QString> target = safeRelativePath(QString::fromUtf8(hardlink));
            if (!target || target->isEmpty())
                return refuse(problem, QStringLiteral("hard link \"%1\" leaves the folder").arg(name));
            archive_entry_set_hardlink(entry, (root + QLatin1Char('/') + *target).toUtf8().constData());
        } else if (type == AE_IFLNK) {
            const char *rawTarget = archive_entry_symlink(entry);
            const QString target = rawTarget ? QString::fromUtf8(rawTarget) : QString();
            if (!linkStaysInside(*relative, target))
                return refuse(problem, QStringLiteral("link \"%1\" -> \"%2\" leaves the folder").arg(name, target));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return refuse(problem, QStringLiteral("entry \"%1\" is not a file, folder or link").arg(name));
        }
        if (relative->isEmpty()) {
            if (type == AE_IFDIR)
                continue; // "./": the staging folder itself
            return refuse(problem, QStringLiteral("unsafe entry name \"%1\"").arg(name));
        }

        if (type == AE_IFREG && !hardlink) {
            const qint64 declared = archive_entry_size(entry);
            // Comparing with the remainder avoids a sum that could overflow: with a limit of 100
            // and 70 unpacked, 30 passes and 31 is refused.
            if (declared < 0 || declared > limits.maxBytes - unpacked)
                return refuse(problem, QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxBytes));
        }
        archive_entry_set_pathname(entry, (root + QLatin1Char('/') + *relative).toUtf8().constData());
        // No setuid/setgid/sticky bits, nothing writable by others.
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : ((mode & 0755) | 0644));

        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return refuse(problem, QStringLiteral("cannot unpack \"%1\": %2").arg(name, errorOf(writer.get())));
        if (type == AE_IFREG && !hardlink && archive_entry_size(entry) > 0) {
            const void *block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &length, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return refuse(problem, QStringLiteral("unreadable archive: ") + errorOf(reader.get()));
                // Counts the bytes really delivered, before they are written, rather than the size
                // the header claims.
                unpacked += qint64(length);
                if (unpacked > limits.maxBytes)
                    return refuse(problem, QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxBytes));
                if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK)
                    return refuse(problem, QStringLiteral("cannot write \"%1\": %2").arg(name, errorOf(writer.get())));
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return refuse(problem, QStringLiteral("cannot finish \"%1\": %2").arg(name, errorOf(writer.get())));
    }
    // Closing applies folder permissions and times that libarchive holds back until the entries
    // are written, so success is known only after it.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return refuse(problem, QStringLiteral("cannot finish unpacking: ") + errorOf(writer.get()));
    return true;
}

} // namespace UpdateArchive
