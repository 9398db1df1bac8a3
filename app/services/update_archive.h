#pragma once

#include <QString>

#include <optional>

// Unpacking a release archive (.tar.gz) into a staging folder, refusing
// anything that could reach outside it or carry privileges:
//   absolute names, ".." anywhere in a name, symbolic links whose target is
//   absolute or leads out of the folder, hard links to names outside it,
//   devices, FIFOs, sockets, setuid/setgid files, and archives past the
//   entry count or the unpacked size. Owners are never restored; modes keep
//   at most rwxr-xr-x.
namespace UpdateArchive {

struct Limits {
    qint64 maxEntries = 20000;
    qint64 maxBytes = qint64(2) << 30;   // unpacked bytes of all files together
};

// The archive held in memory (a mapped file) into `destination`, an existing
// empty folder. False with the reason in `problem`; what was written so far
// stays for the caller to remove with the folder. Blocking.
bool extract(const uchar *data, qint64 size, const QString &destination, const Limits &limits,
             QString *problem);

// An entry name as a clean relative path ("./a//b" -> "a/b"; "" for the
// root itself); none when it is absolute or holds "..".
std::optional<QString> safeRelativePath(const QString &name);
// Whether a symbolic link at `entry` (a clean relative path) pointing to
// `target` stays inside the folder.
bool linkStaysInside(const QString &entry, const QString &target);

} // namespace UpdateArchive
