/*
 * Takes a journal's changes back on disk: renames first, then symbolic link changes, then
 * rewrites, each kind walked from the journal's last step to its first. Before each step it checks
 * what is on disk now, and only a step whose effect is still there is put back. `undo` opens the
 * site folder and fills the Undoer's `renamedTo` from the rename steps before running the three
 * passes on one Undoer. The passes share its counters, its progress count and the `cancelled`
 * flag; once `cancelled` is set, the later passes do nothing. The journal is marked undone only
 * when the run was not cancelled and no step failed.
 */
#include "undo.h"

#include "fsutil.h"
#include "journal.h"
#include "plan.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::site {

using namespace fsutil;

namespace {

// `now` (a file as a rewrite left it) with every edit taken back; a null
// array when the edits do not fit it.
QByteArray reversed(QByteArrayView now, const QList<ByteEdit> &edits)
{
    // Walks the edits in order, copying the untouched bytes of `now` between them and putting each
    // edit's original bytes in place of its replacement. For example, an edit at offset 10 that
    // replaced "ab" with "xyz" is looked for at 10, and `shift` becomes 1, so a later edit at
    // offset 20 in the old bytes is looked for at 21.
    QByteArray out;
    out.reserve(now.size());
    qint64 at = 0;      // in `now`
    qint64 shift = 0;   // how far the rewrite moved the bytes so far
    qint64 last = 0;    // end of the previous edit, in the bytes before
    for (const ByteEdit &e : edits) {
        const qint64 place = e.offset + shift;
        // Edits must come sorted and must not overlap. Each replacement must lie inside `now` at
        // its shifted place, or the rewritten bytes are not the ones the journal describes.
        if (e.offset < last || place < at || place + e.replacement.size() > now.size()
            || now.sliced(place, e.replacement.size()) != e.replacement)
            return QByteArray();
        out += now.sliced(at, place - at);
        out += e.original;
        at = place + e.replacement.size();
        // The running difference in length between the replacements and the originals, added to
        // every later offset.
        shift += e.replacement.size() - e.original.size();
        last = e.offset + e.original.size();
    }
    out += now.sliced(at);
    return out;
}

// Holds the state of one undo, shared by the three passes: the journal, the callbacks and the
// result it fills. `rootFd` is borrowed from `undo`, which closes it. `total` and `seen` drive
// progress across all passes.
struct Undoer {
    const Journal &j;
    const Callbacks &cb;
    UndoResult &result;
    int rootFd;
    // Filled by `undo` from rename steps with `ownFolder >= 0`. It lets a folder still be reached
    // under its new name when its own rename was not put back.
    QHash<int, QByteArray> renamedTo;   // folder no -> the name the run gave it
    qint64 total = 0;
    qint64 seen = 0;

    // Opens a folder of the journal by the names it had before the run,
    // taking at each level the name the run gave it when the old name is
    // not there (its own undo was left or failed).
    int openFolder(int folder, QByteArray *path)
    {
        // The chain of folders from just below the root down to `folder`; folder 0 is the root, so
        // for it the chain is empty.
        QList<int> way;
        for (int at = folder; at > 0; at = j.folders[at].parent)
            way.prepend(at);
        // A duplicate of the root, so the loop can close each level's descriptor as it goes down
        // without closing `rootFd`.
        int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
        path->clear();
        for (int f : way) {
            QByteArray name = j.folders[f].name;
            int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT && renamedTo.contains(f)) {
                name = renamedTo.value(f);
                next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            // Saved before `close`, which may change errno; callers read errno after a -1 return.
            const int e = errno;
            ::close(fd);
            if (next < 0) {
                errno = e;
                return -1;
            }
            fd = next;
            *path = joined(*path, name);
        }
        return fd;
    }

    void outcome(Op op, Status status, const QByteArray &from, const QByteArray &to, const QString &reason = {})
    {
        if (!cb.outcome)
            return;
        Outcome o;
        o.op = op;
        o.status = status;
        o.from = from;
        o.to = to;
        o.reason = reason;
        cb.outcome(o);
    }

    // Reports progress only every 256 steps (at 256, 512, ...), so large journals do not flood the
    // callback.
    void tick()
    {
        ++seen;
        if (cb.progress && (seen & 255) == 0)
            cb.progress(seen, total);
    }

    // Keeps one folder open with its listing while consecutive steps name the same folder, and
    // reopens only when the folder changes. After each rename the listing is updated, so later
    // steps in that folder see the name put back.
    void renames()
    {
        int openFolderNo = -1;
        Fd fd;
        QByteArray folderPath;
        int openErrno = 0;
        Listing listing;
        bool listed = false;
        for (qsizetype i = qsizetype(j.steps.size()) - 1; i >= 0; --i) {
            const JournalStep &s = j.steps[size_t(i)];
            if (s.kind != JournalStep::Rename)
                continue;
            if (cb.cancelled()) {
                result.cancelled = true;
                return;
            }
            tick();
            if (s.folder != openFolderNo) {
                openFolderNo = s.folder;
                fd = Fd(openFolder(s.folder, &folderPath));
                openErrno = errno;
                // `listed` is false when the folder could not be opened or read. `openErrno` keeps
                // whichever error came last.
                listed = fd.valid() && listing.read(fd.get());
                if (fd.valid() && !listed)
                    openErrno = errno;
            }
            // With no path from `openFolder`, the journal's own path for the folder is shown
            // instead.
            const QByteArray from = joined(folderPath.isEmpty() ? j.folderPath(s.folder) : folderPath, s.newName);
            const QByteArray to = joined(folderPath.isEmpty() ? j.folderPath(s.folder) : folderPath, s.name);
            if (!listed) {
                // A missing folder is expected only when the step never ran. A done step, or any
                // other error, means something changed since, so the step is left.
                if (s.state == JournalStep::Done || openErrno != ENOENT) {
                    ++result.left;
                    outcome(Op::Rename, Status::Left, from, to,
                            QStringLiteral("cannot open its folder: ") + errnoText(openErrno));
                } else {
                    ++result.notDone;
                }
                continue;
            }
            const bool hasNew = listing.contains(s.newName);
            const bool hasOld = listing.contains(s.name);
            if (hasOld && !hasNew) {
                ++result.notDone;   // never made, or put back already
                continue;
            }
            // The step is left when both names exist, since putting it back would replace the
            // entry under the old name. It is also left when neither name exists.
            if (!hasNew || hasOld) {
                ++result.left;
                outcome(Op::Rename, Status::Left, from, to,
                        hasOld ? QStringLiteral("both names are there now; nothing is replaced")
                               : QStringLiteral("neither name is there now (renamed again or removed)"));
                continue;
            }
            QString detail;
            const int err = renameEntry(fd.get(), j.site, folderPath, s.newName, s.name, &detail);
            if (err) {
                // EEXIST or ENOENT means the names changed between the listing and the rename, so
                // the step counts as left; any other error counts as failed.
                ++(err == EEXIST || err == ENOENT ? result.left : result.failed);
                outcome(Op::Rename, err == EEXIST || err == ENOENT ? Status::Left : Status::Failed, from, to, detail);
                continue;
            }
            listing.rename(s.newName, s.name);
            ++result.done;
            outcome(Op::Rename, Status::Done, from, to);
        }
    }

    // Each step reopens its own folder. A link is put back only when it still points where the run
    // set it; a link already pointing at its old target needs nothing.
    void relinks()
    {
        for (qsizetype i = qsizetype(j.steps.size()) - 1; i >= 0 && !result.cancelled; --i) {
            const JournalStep &s = j.steps[size_t(i)];
            if (s.kind != JournalStep::Relink)
                continue;
            if (cb.cancelled()) {
                result.cancelled = true;
                return;
            }
            tick();
            QByteArray folderPath;
            Fd fd(openFolder(s.folder, &folderPath));
            const QByteArray path = joined(folderPath, s.name);
            QByteArray target;
            if (!fd.valid() || !readSymlinkAt(fd.get(), s.name, &target)) {
                ++result.left;
                outcome(Op::Relink, Status::Left, path, s.oldTarget, QStringLiteral("the link is gone"));
                continue;
            }
            if (target == s.oldTarget) {
                ++result.notDone;
                continue;
            }
            if (target != s.newTarget) {
                ++result.left;
                outcome(Op::Relink, Status::Left, path, s.oldTarget, QStringLiteral("the link changed since"));
                continue;
            }
            if (const int e = replaceSymlinkAt(fd.get(), s.name, s.oldTarget)) {
                ++result.failed;
                outcome(Op::Relink, Status::Failed, path, s.oldTarget, errnoText(e));
                continue;
            }
            ++result.done;
            outcome(Op::Relink, Status::Done, path, s.oldTarget);
        }
    }

    // A page whose record was written but which was never replaced: a run
    // cut short there may have left its new bytes, whole or in part, in a
    // temporary file beside it. A file named as the run's temporaries whose
    // bytes begin the page's new bytes is that file, and is removed.
    void removeLeftNewBytes(int folderFd, const JournalStep &s, QByteArrayView before)
    {
        // Version 1 journals keep no edits, so they give no new bytes to compare with.
        if (j.version < 2)
            return;
        QByteArray editBytes, after;
        // Rebuilds the exact bytes the run would have written, and checks them against the
        // journal's digest, before anything is removed.
        if (!editedBytes(before, s.edits(&editBytes), after) || rewriteDigest(after, j.version) != s.digestAfter)
            return;
        // Opens "." again so that `closedir` closes this new descriptor and leaves `folderFd`
        // open.
        DIR *dir = ::fdopendir(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir)
            return;
        QList<QByteArray> candidates;
        while (const struct dirent *d = ::readdir(dir)) {
            // Names are collected first and the folder is closed before any removal, so the
            // listing is not read while entries go away.
            if (std::strncmp(d->d_name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0
                && (d->d_type == DT_REG || d->d_type == DT_UNKNOWN))
                candidates.append(QByteArray(d->d_name));
        }
        ::closedir(dir);
        for (const QByteArray &name : candidates) {
            QByteArray bytes;
            struct stat st;
            // A temporary is removed when its bytes are a prefix of the new bytes. For example,
            // 400 bytes equal to the first 400 of 1000 match; an empty temporary always matches.
            if (readFileAt(folderFd, name, &bytes, &st) && bytes.size() <= after.size()
                && QByteArrayView(after).first(bytes.size()) == bytes)
                ::unlinkat(folderFd, name.constData(), 0);
        }
    }

    void rewrites()
    {
        for (qsizetype i = qsizetype(j.steps.size()) - 1; i >= 0 && !result.cancelled; --i) {
            const JournalStep &s = j.steps[size_t(i)];
            if (s.kind != JournalStep::Rewrite)
                continue;
            if (cb.cancelled()) {
                result.cancelled = true;
                return;
            }
            tick();
            // An empty `digestAfter` means the file was never replaced, so there is nothing to put
            // back.
            if (s.digestAfter.isEmpty()) {   // the file was never replaced
                ++result.notDone;
                continue;
            }
            QByteArray folderPath;
            Fd fd(openFolder(s.folder, &folderPath));
            const QByteArray path = joined(folderPath, s.name);
            QByteArray bytes;
            struct stat st;
            if (!fd.valid() || !readFileAt(fd.get(), s.name, &bytes, &st)) {
                ++result.left;
                outcome(Op::Edit, Status::Left, path, path, QStringLiteral("the file is gone: ") + errnoText(errno));
                continue;
            }
            const QByteArray digest = rewriteDigest(bytes, j.version);
            // The bytes are as they were before the run, either never replaced or already put
            // back. Only a temporary the run may have left needs removing.
            if (digest == s.digestBefore) {
                removeLeftNewBytes(fd.get(), s, bytes);
                ++result.notDone;
                continue;
            }
            if (digest != s.digestAfter) {
                ++result.left;
                outcome(Op::Edit, Status::Left, path, path, QStringLiteral("the file changed since it was rewritten"));
                continue;
            }
            QByteArray original;
            // Journals of version 2 and later rebuild the original from the kept edits. Older ones
            // read a copy of the original stored at the step's backup path.
            if (j.version >= 2) {
                // Each edit taken back, at its place in the rewritten bytes.
                QByteArray editBytes;
                original = reversed(bytes, s.edits(&editBytes));
            } else {
                QFile backup(QFile::decodeName(j.backupPath(i)));
                if (backup.open(QIODevice::ReadOnly))
                    original = backup.readAll();
            }
            // The rebuilt bytes must give the digest taken before the run, so a damaged record or
            // copy is never written over the file.
            if (original.isNull() || rewriteDigest(original, j.version) != s.digestBefore) {
                ++result.failed;
                outcome(Op::Edit, Status::Failed, path, path,
                        j.version >= 2 ? QStringLiteral("the edits kept in the journal do not give back its bytes")
                                       : QStringLiteral("the original bytes kept beside the journal are missing or damaged"));
                continue;
            }
            if (const int e = replaceFileAt(fd.get(), s.name, original, st)) {
                ++result.failed;
                outcome(Op::Edit, Status::Failed, path, path, errnoText(e));
                continue;
            }
            ++result.done;
            outcome(Op::Edit, Status::Done, path, path);
        }
    }
};

} // namespace

// Returns without touching the disk when the journal is already marked undone.
UndoResult undo(const Journal &journal, const Callbacks &callbacks)
{
    UndoResult result;
    if (journal.undone) {
        result.alreadyUndone = true;
        return result;
    }
    const int rootFd = ::open(journal.site.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        result.error = QStringLiteral("cannot open the site folder %1: %2").arg(shownPath(journal.site), errnoText(errno));
        return result;
    }
    Fd rootCloser(rootFd);
    // `renamedTo` starts empty and is filled just below, before any pass opens a folder.
    Undoer u{journal, callbacks, result, rootFd, {}};
    u.total = qint64(journal.steps.size());
    // Without a complete plan no step was carried out, so every step counts as not done and the
    // disk is left as it is.
    if (journal.planComplete) {   // without its end no change was made
        for (const JournalStep &s : journal.steps) {
            if (s.kind == JournalStep::Rename && s.ownFolder >= 0)
                u.renamedTo.insert(s.ownFolder, s.newName);
        }
        u.renames();
        u.relinks();
        u.rewrites();
    } else {
        result.notDone = qint64(journal.steps.size());
    }
    // One last progress call, so the final count is shown even when it is not a multiple of 256.
    if (callbacks.progress)
        callbacks.progress(u.seen, u.total);
    // Steps that were left do not stop the marking; only a cancel or a failure does. An error from
    // `markUndone` is kept in `error`, which makes `ok()` false.
    if (!result.cancelled && result.failed == 0) {
        QString error;
        if (!markUndone(journal.file, &error))
            result.error = error;
    }
    return result;
}

} // namespace tw::site
