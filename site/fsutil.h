#pragma once
// File-system steps shared by apply and undo. Not part of the engine's
// interface. Every call works relative to an open folder descriptor and
// never follows a symbolic link.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

#include <sys/stat.h>

#include "unique_fd.h"

namespace tw::site::fsutil {

// A descriptor that closes itself.
using Fd = UniqueFd;

// `folder` + "/" + `name`, or `name` alone when `folder` is "" (the site
// folder itself): a path relative to the site.
QByteArray joined(const QByteArray &folder, QByteArrayView name);

// Opens the folder at `relative` (names joined by '/', "" for the root
// itself) below the open folder `rootFd`, one name at a time, refusing
// symbolic links. -1 with errno on failure.
int openFolderAt(int rootFd, QByteArrayView relative);

// The entries of an open folder with their inode numbers and d_type, as
// readdir gives them.
class Listing {
public:
    bool read(int folderFd);   // false with errno
    struct Item { std::uint32_t offset; std::uint16_t length; unsigned char type; std::uint64_t inode; };
    const Item *find(QByteArrayView name) const;
    bool contains(QByteArrayView name) const { return find(name) != nullptr; }
    void rename(QByteArrayView from, QByteArrayView to);   // keeps the listing in step with a rename made
private:
    std::vector<char> m_names;
    std::vector<Item> m_items;
    QHash<QByteArrayView, std::uint32_t> m_index;
    QList<QByteArray> m_extra;   // names added by rename()
};

// Renames `oldName` to `newName` inside the open folder `folderFd` without
// ever replacing another entry: renameat2 with RENAME_NOREPLACE, and where
// that cannot decide (a file system that ignores case, or has no
// RENAME_NOREPLACE) the platform's rename primitive on the folder `folder`
// (relative to the site folder `root`). 0 on success, else an errno value
// (EEXIST: another entry bears the new name) with *detail set to one line.
int renameEntry(int folderFd, const QByteArray &root, const QByteArray &folder, QByteArrayView oldName,
                QByteArrayView newName, QString *detail);

// Reads a regular file (not through a link) whole. false with errno.
bool readFileAt(int folderFd, const QByteArray &name, QByteArray *bytes, struct stat *st);

// The beginning of the names of the files replaceFileAt writes beside the
// file it replaces (hidden; the rest of the name is made unique).
inline constexpr char kTemporaryPrefix[] = ".tarnwick-";

// Replaces the file `name` with `bytes`: written to a new file beside it
// with the same permissions (and owner, where allowed), synced, renamed
// over it, the folder synced (unless `syncFolder` is false: a caller that
// replaces many files in one folder syncs it once, after the last). 0 or an
// errno value. With `inode`, the new file's inode number is stored there.
int replaceFileAt(int folderFd, const QByteArray &name, QByteArrayView bytes, const struct stat &like,
                  std::uint64_t *inode = nullptr, bool syncFolder = true);

// Replaces the symbolic link `name` by one pointing at `target`. 0 or errno.
int replaceSymlinkAt(int folderFd, const QByteArray &name, const QByteArray &target);
// The target of the symbolic link `name`; false with errno.
bool readSymlinkAt(int folderFd, const QByteArray &name, QByteArray *target);

QString errnoText(int e);

} // namespace tw::site::fsutil
