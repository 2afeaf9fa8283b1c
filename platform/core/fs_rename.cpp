// The rename primitive: one entry of one folder gets a new name, and no
// other entry is ever replaced or lost, whatever the file system does with
// letter case.
//
//  1. renameat2(old, new, RENAME_NOREPLACE); equal names change nothing.
//  2. EEXIST: when the folder holds an entry named exactly like the new
//     name, that entry owns it: fail. Otherwise the file system matched the
//     name without regard to case (or clashed on a short name): move the
//     entry to a unique temporary name and from there to the new name, each
//     step without replacing; put it back when the second step fails.
//  3. EINVAL (no RENAME_NOREPLACE here): link + unlink for a file; for a
//     folder (or where hard links are refused) check that the new name is
//     free, then rename(), accepting that narrow race.

#include "filesystem.h"
#include "fs_internal.h"
#include "unique_fd.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <utility>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tw {

using namespace fsdetail;

int RenameSyscalls::renameNoReplace(int dirfd, const char *oldName, const char *newName)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(dirfd, oldName, dirfd, newName, RENAME_NOREPLACE);
#else
    return int(::syscall(SYS_renameat2, dirfd, oldName, dirfd, newName, RENAME_NOREPLACE));
#endif
}

int RenameSyscalls::renamePlain(int dirfd, const char *oldName, const char *newName)
{
    return ::renameat(dirfd, oldName, dirfd, newName);
}

int RenameSyscalls::link(int dirfd, const char *oldName, const char *newName)
{
    return ::linkat(dirfd, oldName, dirfd, newName, 0);
}

int RenameSyscalls::unlink(int dirfd, const char *name)
{
    return ::unlinkat(dirfd, name, 0);
}

namespace {

// The fallback's own errno-like answer: the file system said the rename
// was done, but the folder does not show the new name.
constexpr int kNameUnchanged = -2;

bool sameNameIgnoringCase(const char *a, const QByteArray &b)
{
    bool usableA = false, usableB = false;
    const QString na = displayName(QByteArray(a), &usableA);
    const QString nb = displayName(b, &usableB);
    return usableA && usableB && na.toCaseFolded() == nb.toCaseFolded();
}

// Reads the folder: does an entry bear `name` exactly, or (withCase false)
// without regard to case? 0 for no, 1 for yes, or -errno.
int folderHolds(int fd, const QByteArray &name, bool ignoreCase)
{
    const UniqueDir dir = reopenDir(fd);
    if (!dir)
        return -errno;
    int found = 0;
    while (const struct dirent *d = ::readdir(dir.get())) {
        if (::strcmp(d->d_name, ".") == 0 || ::strcmp(d->d_name, "..") == 0)
            continue;
        if (name == d->d_name || (ignoreCase && sameNameIgnoringCase(d->d_name, name))) {
            found = 1;
            break;
        }
    }
    return found;
}

// Moves within one folder without replacing; remembers when the file
// system has no RENAME_NOREPLACE so later steps go straight to the fallback.
struct Mover {
    RenameSyscalls &sys;
    int fd;
    bool noReplaceMissing = false;

    // 0, an errno value, or kNameUnchanged.
    int move(const QByteArray &from, const QByteArray &to)
    {
        if (!noReplaceMissing) {
            if (sys.renameNoReplace(fd, from.constData(), to.constData()) == 0)
                return 0;
            const int e = errno;
            if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP)
                return e;
            noReplaceMissing = true;
        }
        struct stat st;
        if (::fstatat(fd, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISDIR(st.st_mode)) {
            if (sys.link(fd, from.constData(), to.constData()) == 0) {
                if (sys.unlink(fd, from.constData()) == 0)
                    return 0;
                const int e = errno;
                sys.unlink(fd, to.constData());   // our own second name: take it back
                return e;
            }
            const int e = errno;
            // A file system without hard links (FAT through FUSE, some
            // network file systems) refuses with one of these, and EEXIST
            // may come from a name the kernel still remembers; anything
            // else is the answer.
            if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS && e != EMLINK && e != EXDEV && e != EEXIST)
                return e;
        }
        // Is the new name free? The file system's own lookup says so when
        // it finds nothing; when it finds something, the folder's listing
        // decides (a FUSE file system may answer from names remembered from
        // before a rename). A name equal without regard to case counts as
        // taken here: rename() would replace that entry, or do nothing.
        if (::fstatat(fd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            const int held = folderHolds(fd, to, true);
            if (held < 0)
                return -held;
            if (held)
                return EEXIST;
        } else if (errno != ENOENT) {
            return errno;
        }
        if (sys.renamePlain(fd, from.constData(), to.constData()) != 0)
            return errno;
        // rename() on some file systems answers 0 and changes nothing.
        const int now = folderHolds(fd, to, false);
        if (now < 0)
            return -now;
        return now ? 0 : kNameUnchanged;
    }
};

struct Scan {
    bool ok = false;
    bool hasOld = false;   // an entry named exactly like the old name
    bool hasNew = false;   // an entry named exactly like the new name
};

Scan scanFolder(int fd, const QByteArray &oldName, const QByteArray &newName)
{
    Scan s;
    const UniqueDir dir = reopenDir(fd);
    if (!dir)
        return s;
    while (const struct dirent *d = ::readdir(dir.get())) {
        const qsizetype len = qsizetype(::strlen(d->d_name));
        if (len == newName.size() && ::memcmp(d->d_name, newName.constData(), size_t(len)) == 0)
            s.hasNew = true;
        if (len == oldName.size() && ::memcmp(d->d_name, oldName.constData(), size_t(len)) == 0)
            s.hasOld = true;
    }
    s.ok = true;
    return s;
}

QByteArray temporaryName()
{
    static unsigned counter = 0;
    return QByteArray(".tarnwick-") + QByteArray::number(qint64(::getpid()), 16) + '-'
        + QByteArray::number(++counter, 16) + '-'
        + QByteArray::number(QRandomGenerator::global()->generate(), 16);
}

QString reasonFor(RenameError e, int err)
{
    switch (e) {
    case RenameError::None:
        return {};
    case RenameError::NotFound:
        return QStringLiteral("the entry does not exist");
    case RenameError::Exists:
        return QStringLiteral("another entry already bears that name");
    case RenameError::NotReady:
        return QStringLiteral("the drive is not ready");
    case RenameError::BadPath:
        return err ? errnoText(err) : QStringLiteral("the name cannot be used");
    case RenameError::Denied:
    case RenameError::Other:
        return errnoText(err);
    }
    return {};
}

bool validName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

struct Outcome {
    RenameResult result;      // detail left empty
    QString reason;           // why it failed, for the detail line
    QByteArray strandedAs;    // set when the entry was left under a temporary name
};

Outcome failWith(int err)
{
    Outcome o;
    if (err == kNameUnchanged) {
        o.result.error = RenameError::Other;
        o.reason = QStringLiteral("the file system reported the rename as done, but the name did not change");
        return o;
    }
    o.result.error = errorFromErrno(err);
    if (o.result.error == RenameError::None)
        o.result.error = RenameError::Other;
    o.result.sysErrno = err;
    o.reason = reasonFor(o.result.error, err);
    return o;
}

Outcome renameCore(const QByteArray &folder, const QByteArray &oldName, const QByteArray &newName,
                   RenameSyscalls *sysIn)
{
    static RenameSyscalls realCalls;
    RenameSyscalls &sys = sysIn ? *sysIn : realCalls;

    if (!validName(oldName) || !validName(newName)) {
        Outcome o;
        o.result.error = RenameError::BadPath;
        o.reason = QStringLiteral("the name is empty or malformed");
        return o;
    }
    const UniqueFd folderFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) {
        Outcome o = failWith(errno);
        if (o.result.error == RenameError::NotFound)
            o.reason = QStringLiteral("the folder does not exist");
        return o;
    }
    const int fd = folderFd.get();

    if (oldName == newName) {
        struct stat st;
        if (::fstatat(fd, oldName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failWith(errno);
        return {};
    }

    Mover mover{sys, fd};
    const int first = mover.move(oldName, newName);
    if (first == 0)
        return {};
    if (first != EEXIST)
        return failWith(first);

    // The new name "exists": is it another entry's own name?
    const Scan scan = scanFolder(fd, oldName, newName);
    if (!scan.ok)
        return failWith(errno ? errno : EIO);
    if (scan.hasNew) {
        // On a file system that matches without regard to case, an old name
        // found only that way is the entry that already bears the new name.
        const bool sameEntry = !scan.hasOld
            && QString::fromUtf8(oldName).toCaseFolded() == QString::fromUtf8(newName).toCaseFolded();
        if (sameEntry)
            return {};
        return failWith(EEXIST);
    }

    // Two steps through a temporary name.
    QByteArray temp;
    int aside = EEXIST;
    for (int attempt = 0; attempt < 16 && aside == EEXIST; ++attempt) {
        temp = temporaryName();
        aside = mover.move(oldName, temp);
    }
    if (aside != 0)
        return failWith(aside);
    const int second = mover.move(temp, newName);
    if (second == 0)
        return {};
    const int back = mover.move(temp, oldName);
    Outcome o = failWith(second);
    if (back != 0) {
        o.result.error = RenameError::Other;
        o.strandedAs = temp;
        o.reason += QStringLiteral("; putting it back failed too (") + errnoText(back) + QStringLiteral(")");
    }
    return o;
}

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

} // namespace

namespace {

thread_local RenameListener *t_listener = nullptr;

void tellListener(const QByteArray &folder, const QByteArray &oldName, const QByteArray &newName)
{
    if (t_listener && oldName != newName)
        t_listener->renamed(folder, oldName, newName);
}

} // namespace

RenameListener *setRenameListener(RenameListener *listener)
{
    return std::exchange(t_listener, listener);
}

RenameResult renameInFolder(const QByteArray &folder, const QByteArray &oldName,
                            const QByteArray &newName, RenameSyscalls *sys)
{
    fsdetail::forgetListings();
    Outcome o = renameCore(folder, oldName, newName, sys);
    if (o.result.ok())
        tellListener(folder, oldName, newName);
    if (!o.result.ok()) {
        o.result.detail = QStringLiteral("Cannot rename ") + quoted(displayName(oldName)) + QStringLiteral(" to ")
            + quoted(displayName(newName)) + QStringLiteral(" in ") + displayName(folder) + QStringLiteral(": ")
            + o.reason;
        if (!o.strandedAs.isEmpty())
            o.result.detail += QStringLiteral(": the entry is now named ")
                + quoted(displayName(joinHost(folder, o.strandedAs)));
    }
    return o.result;
}

namespace {

// Folder part of a drive path, separator kept ("c:\docs\" of
// "c:\docs\a.txt", "c:" of "c:a.txt", "" of "a.txt"), and the last part.
void splitLast(const QString &path, QString *folder, QString *last)
{
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/')) {
            cut = i;
            break;
        }
    }
    if (cut >= 0) {
        *folder = path.left(cut + 1);
        *last = path.mid(cut + 1);
    } else if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) {
        *folder = path.left(2);
        *last = path.mid(2);
    } else {
        folder->clear();
        *last = path;
    }
}

QString comparableFolder(const QString &folder)
{
    QString out;
    out.reserve(folder.size());
    for (QChar c : folder) {
        if (c == QLatin1Char('/'))
            c = QLatin1Char('\\');
        if (c == QLatin1Char('\\') && out.endsWith(QLatin1Char('\\')))
            continue;
        out += c;
    }
    // Lowered before folding: lowering may change a text's length ("İ"
    // becomes "i" and a combining dot), so a folder part lowered along with
    // the name must still compare equal to the folder it came from.
    return out.toLower().toCaseFolded();
}

bool namesAnEntry(const QString &last)
{
    return !last.isEmpty() && last != QLatin1String(".") && last != QLatin1String("..");
}

} // namespace

RenameResult FileSystem::rename(const QString &oldPath, const QString &newPath, RenameSyscalls *sys) const
{
    auto fail = [&](RenameError e, const QString &why, int err = 0) {
        RenameResult r;
        r.error = e;
        r.sysErrno = err;
        r.detail = QStringLiteral("Cannot rename ") + quoted(oldPath) + QStringLiteral(" to ") + quoted(newPath)
            + QStringLiteral(": ") + why;
        return r;
    };
    if (oldPath.isEmpty() || newPath.isEmpty())
        return fail(RenameError::BadPath, QStringLiteral("a path is empty"));
    QString oldFolder, oldLast, newFolder, newLast;
    splitLast(oldPath, &oldFolder, &oldLast);
    splitLast(newPath, &newFolder, &newLast);
    if (!namesAnEntry(oldLast) || !namesAnEntry(newLast))
        return fail(RenameError::BadPath, QStringLiteral("a path does not end in a name"));

    const Resolution old = resolveDrivePath(*this, oldPath, true);
    if (!old.ok())
        return fail(old.error, old.problem, old.sysErrno);
    if (old.host.name.isEmpty())
        return fail(RenameError::BadPath, QStringLiteral("a drive root cannot be renamed"));

    // The new path's folder part normally repeats the old one, perhaps in
    // other letter case (it was lowered along with the name): the rename
    // then stays in the folder the old path leads to. Any other folder part
    // must lead to that very folder, since entries are never moved.
    if (comparableFolder(oldFolder) != comparableFolder(newFolder)) {
        const Resolution target = resolveDrivePath(*this, newFolder.isEmpty() ? QStringLiteral(".") : newFolder, true);
        if (!target.ok())
            return fail(target.error, target.problem, target.sysErrno);
        struct stat a, b;
        const bool same = target.isFolder && ::stat(target.host.full().constData(), &a) == 0
            && ::stat(old.host.folder.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        if (!same)
            return fail(RenameError::BadPath, QStringLiteral("the new name lies in another folder; entries are not moved between folders"));
    }

    const QByteArray newName = newLast.contains(QChar(0)) || !newLast.isValidUtf16() ? QByteArray() : newLast.toUtf8();
    if (newName.isEmpty())
        return fail(RenameError::BadPath, QStringLiteral("the new name cannot be used"));

    fsdetail::forgetListings();
    Outcome o = renameCore(old.host.folder, old.host.name, newName, sys);
    if (o.result.ok()) {
        tellListener(old.host.folder, old.host.name, newName);
        return o.result;
    }
    RenameResult r = fail(o.result.error, o.reason, o.result.sysErrno);
    if (!o.strandedAs.isEmpty()) {
        const QByteArray where = joinHost(old.host.folder, o.strandedAs);
        r.detail += QStringLiteral(": the entry is now named ")
            + quoted(toDrivePath(where).value_or(displayName(where)));
    }
    return r;
}

} // namespace tw
