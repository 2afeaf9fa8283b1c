/*
 * Descriptor-relative helpers for walking and rewriting a site folder tree. They open a folder
 * path under a root descriptor, list a folder into one packed name buffer with a name index,
 * rename without replacing, and read or atomically replace files and symlinks. Replacements are
 * written to a randomly named temporary in the same folder and renamed over the target, so the
 * name always points at either the old or the new content. Failures come back as errno values, or
 * as false with errno set. Listing::read must run before find or rename, and Listing::rename
 * changes only the index, never the folder.
 */
#include "fsutil.h"

#include "filesystem.h"
#include "read_file.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tw::site::fsutil {

QByteArray joined(const QByteArray &folder, QByteArrayView name)
{
    // An empty folder means the root itself: joined("", "a.md") is "a.md", joined("docs", "a.md")
    // is "docs/a.md".
    if (folder.isEmpty())
        return name.toByteArray();
    QByteArray out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    out += '/';
    out += name;
    return out;
}

QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

int openFolderAt(int rootFd, QByteArrayView relative)
{
    // Duplicating rootFd leaves the caller's descriptor open and lets each step close its
    // predecessor; an empty relative path returns just this duplicate.
    int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    for (const QByteArray &name : relative.toByteArray().split('/')) {
        // Leading, trailing or doubled slashes yield empty pieces, so "a//b/" opens a, then b.
        if (name.isEmpty())
            continue;
        // Each component is opened alone with O_NOFOLLOW, so a symlink anywhere along the path
        // fails the walk.
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved before close, which may overwrite errno.
        const int e = errno;
        ::close(fd);
        if (next < 0) {
            errno = e;
            return -1;
        }
        fd = next;
    }
    return fd;
}

// ------------------------------------------------------------------ Listing

bool Listing::read(int folderFd)
{
    // Clearing first means a failed read leaves an empty listing, not stale entries.
    m_names.clear();
    m_items.clear();
    m_index.clear();
    m_extra.clear();
    // fdopendir takes ownership of its descriptor and closedir closes it, so a fresh one is opened
    // and folderFd stays the caller's.
    const int dupFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = dupFd >= 0 ? ::fdopendir(dupFd) : nullptr;
    if (!dir) {
        const int e = errno;
        if (dupFd >= 0)
            ::close(dupFd);
        errno = e;
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on error; only a nonzero errno separates the
        // two.
        errno = 0;
        const struct dirent *d = ::readdir(dir);
        if (!d)
            break;
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const size_t len = std::strlen(n);
        // Names are packed back to back without NULs; each item keeps its offset, length, type and
        // inode.
        m_items.push_back({std::uint32_t(m_names.size()), std::uint16_t(len), d->d_type, d->d_ino});
        m_names.insert(m_names.end(), n, n + len);
    }
    const int e = errno;
    ::closedir(dir);
    if (e) {
        errno = e;
        return false;
    }
    // Views are taken only after all names are appended, since growing m_names may move the bytes
    // earlier views would point into.
    m_index.reserve(qsizetype(m_items.size()));
    for (std::uint32_t i = 0; i < m_items.size(); ++i)
        m_index.insert(QByteArrayView(m_names.data() + m_items[i].offset, m_items[i].length), i);
    return true;
}

const Listing::Item *Listing::find(QByteArrayView name) const
{
    auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : &m_items[*it];
}

void Listing::rename(QByteArrayView from, QByteArrayView to)
{
    // Renaming an unknown name does nothing.
    auto it = m_index.constFind(from);
    if (it == m_index.cend())
        return;
    const std::uint32_t item = *it;
    m_index.remove(from);
    // The item's offset still points at the old bytes in m_names; only lookups by name change.
    m_extra.append(to.toByteArray());   // QList of QByteArray: the bytes never move
    m_index.insert(QByteArrayView(m_extra.last()), item);
}

// ------------------------------------------------------------------ rename

namespace {

// A name with its terminating NUL, on the stack for the usual lengths.
class CName {
public:
    explicit CName(QByteArrayView name)
    {
        // Names shorter than NAME_MAX + 2 bytes fit with their NUL; longer ones use a QByteArray,
        // whose data is NUL-terminated.
        if (name.size() < qsizetype(sizeof m_small)) {
            std::memcpy(m_small, name.data(), size_t(name.size()));
            m_small[name.size()] = 0;
            m_ptr = m_small;
        } else {
            m_big = name.toByteArray();
            m_ptr = m_big.constData();
        }
    }
    const char *get() const { return m_ptr; }
private:
    char m_small[NAME_MAX + 2];
    QByteArray m_big;
    const char *m_ptr;
};

} // namespace

int renameEntry(int folderFd, const QByteArray &root, const QByteArray &folder, QByteArrayView oldName,
                QByteArrayView newName, QString *detail)
{
    const CName from(oldName), to(newName);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    // With RENAME_NOREPLACE an existing target makes the call fail with EEXIST instead of being
    // overwritten.
    const int r = ::renameat2(folderFd, from.get(), folderFd, to.get(), RENAME_NOREPLACE);
#else
    const int r = int(::syscall(SYS_renameat2, folderFd, from.get(), folderFd, to.get(), RENAME_NOREPLACE));
#endif
    if (r == 0)
        return 0;
    const int e = errno;
    // Any other error is final; these four fall through to the path-based renameInFolder.
    if (e != EEXIST && e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) {
        if (detail)
            *detail = errnoText(e);
        return e;
    }
    // The platform's primitive tells a case-insensitive match of the same
    // entry from another entry, and renames where NOREPLACE is missing.
    QByteArray folderPath = root;
    // "/srv/site" with "docs" gives "/srv/site/docs"; a root already ending in '/' gets no second
    // slash.
    if (!folder.isEmpty()) {
        if (!folderPath.endsWith('/'))
            folderPath += '/';
        folderPath += folder;
    }
    const RenameResult result = renameInFolder(folderPath, oldName.toByteArray(), newName.toByteArray());
    if (result.ok())
        return 0;
    if (detail)
        *detail = result.detail;
    if (result.error == RenameError::Exists)
        return EEXIST;
    // A failure that carries no errno becomes EIO, so a failure is never reported as 0.
    return result.sysErrno ? result.sysErrno : EIO;
}

// ------------------------------------------------------------------ files

bool readFileAt(int folderFd, const QByteArray &name, QByteArray *bytes, struct stat *st)
{
    // O_NOFOLLOW refuses a symlink, and the S_ISREG check below refuses folders and devices.
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    Fd closer(fd);
    if (::fstat(fd, st) != 0)
        return false;
    if (!S_ISREG(st->st_mode)) {
        errno = EINVAL;
        return false;
    }
    return readToEnd(fd, bytes, qsizetype(st->st_size));
}

namespace {

QByteArray temporaryName()
{
    // Prefix, process id and a 64-bit random number, both in hex, keep concurrent writers apart.
    return kTemporaryPrefix + QByteArray::number(qint64(::getpid()), 16) + '-'
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace

int replaceFileAt(int folderFd, const QByteArray &name, QByteArrayView bytes, const struct stat &like, std::uint64_t *inode,
                  bool syncFolder)
{
    QByteArray temp;
    int fd = -1;
    // O_EXCL turns a taken name into EEXIST, which retries; other errors return at once; sixteen
    // collisions return EEXIST.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporaryName();
        fd = ::openat(folderFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    Fd closer(fd);
    // Owner first (it may clear set-id bits), then the permissions.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
        // Not ours to give away: the file stays ours, with the same mode.
    }
    int e = 0;
    // Only the permission bits of like are copied; the type bits are masked off.
    if (::fchmod(fd, like.st_mode & 07777) != 0)
        e = errno;
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    // Short writes advance p and shrink left; EINTR repeats the same write.
    while (!e && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            e = errno;
            break;
        }
        p += n;
        left -= n;
    }
    // Syncing before the rename keeps the target name from ever pointing at data not yet on disk.
    if (!e && ::fsync(fd) != 0)
        e = errno;
    if (!e && inode) {
        struct stat st;
        *inode = ::fstat(fd, &st) == 0 ? std::uint64_t(st.st_ino) : 0;
    }
    if (!e && ::renameat(folderFd, temp.constData(), folderFd, name.constData()) != 0)
        e = errno;
    if (e) {
        ::unlinkat(folderFd, temp.constData(), 0);
        return e;
    }
    // Syncing the folder makes the rename itself durable; its result is ignored.
    if (syncFolder)
        ::fsync(folderFd);
    return 0;
}

bool readSymlinkAt(int folderFd, const QByteArray &name, QByteArray *target)
{
    QByteArray buf(PATH_MAX, Qt::Uninitialized);
    // readlinkat writes no NUL, so n is the target's length.
    const ssize_t n = ::readlinkat(folderFd, name.constData(), buf.data(), size_t(buf.size()));
    if (n < 0)
        return false;
    buf.truncate(n);
    *target = buf;
    return true;
}

int replaceSymlinkAt(int folderFd, const QByteArray &name, const QByteArray &target)
{
    QByteArray temp;
    int r = -1;
    // Same retry scheme as replaceFileAt: symlinkat fails with EEXIST on a taken name.
    for (int attempt = 0; attempt < 16 && r != 0; ++attempt) {
        temp = temporaryName();
        r = ::symlinkat(target.constData(), folderFd, temp.constData());
        if (r != 0 && errno != EEXIST)
            return errno;
    }
    if (r != 0)
        return EEXIST;
    // The rename swaps the link in over name in one step; on failure the temporary link is
    // removed.
    if (::renameat(folderFd, temp.constData(), folderFd, name.constData()) != 0) {
        const int e = errno;
        ::unlinkat(folderFd, temp.constData(), 0);
        return e;
    }
    return 0;
}

} // namespace tw::site::fsutil
