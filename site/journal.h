#pragma once
// The journal: the record of one lowering run (an apply, or one command of
// the main window), the source of truth for undo and redirects.
//
// A journal is a text file of lines under
//   $XDG_STATE_HOME/tarnwick/journals/   (default ~/.local/state/tarnwick/journals/)
// never inside the site. Each line ends in " *" and the CRC-32 of what
// precedes it (8 hex digits), so a line cut short by a crash is told from a
// whole one. Names are kept as their exact bytes: bytes outside printable
// ASCII, '%' and the blank are written as %XX.
//
//   TARNWICK-JOURNAL 3 *crc
//   H <site> <time, ms since the epoch> <tool> <options> *crc   header
//   F <parent folder no> <name> *crc          folder table (no. 0: the site; its parent "-")
//   R <folder no> <old name> <new name> <own folder no or -> *crc
//                                             step: rename in that folder (a folder
//                                             renamed has its own number too)
//   W <folder no> <name> *crc                 step: rewrite a file
//   Y <folder no> <name> <old target> <new target> *crc  step: re-point a symbolic link
//   K <folder no> <name> *crc                 a file that keeps its name below a renamed folder (for redirects)
//   P <number of steps> *crc                  end of the plan; synced before the first change
//                                             (R lines after it: renames recorded one
//                                             at a time as they were made, each with its D;
//                                             W lines after it: pages rewritten as they were
//                                             read, each with its B synced before the change)
//   B <step> <digest before> <digest after> [<offset> <old bytes> <new bytes>]... *crc
//                                             a rewrite is about to replace the file: the
//                                             digests of its bytes before and after, and
//                                             every edit (offset into the file as it was),
//                                             which is all undo needs to give it back;
//                                             digests are XXH3-128, in hex (its
//                                             canonical form, high half first)
//   D <step> *crc                             step done
//   X <step> <status> <reason> *crc           step left or failed
//   C <time> *crc                             the run ended
//   U <time> *crc                             undone
//
// Steps are numbered from 0 in the order of their lines (R, W, Y). The
// writer syncs the header and the whole plan before the first change and
// the end of the run; step records in between are written as they happen
// but synced only in batches: undo does not rely on them, because it checks
// for each step which of the old and new name (or content) is on the disk
// now. A journal cut short at its end (a crash while writing) is usable up
// to its last whole line; a bad line followed by whole lines is damage, and
// such a journal is refused.
//
// Version 2 had no W lines after the P line; it is read as version 3.
// Version 1 kept the whole original bytes of each rewritten file in a file
// beside the journal (<journal>.d/<step>), no edits in its B lines, and
// SHA-256 digests; such journals are still read and undone.

#include "plan.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tw::site {

class Plan;

// The folder that holds the journals (created on demand).
QByteArray journalFolder();

// One step of a journal.
struct JournalStep {
    enum Kind : char { Rename = 'R', Rewrite = 'W', Relink = 'Y' } kind = Rename;
    int folder = 0;            // into Journal::folders
    QByteArray name;           // the entry's name before the run
    QByteArray newName;        // Rename: its name after
    int ownFolder = -1;        // Rename of a folder: its own number in Journal::folders
    QByteArray oldTarget, newTarget;   // Relink
    // What the records say happened.
    enum State : char { NotRecorded, Done, Left, Failed } state = NotRecorded;
    QByteArray digestBefore, digestAfter;   // Rewrite: from the B record (hex), empty without one
    QByteArray editRecord;     // Rewrite (version 2 on): the edits of the B record, as written there

    // The edits of a rewrite, read from editRecord (offsets into the file
    // as it was before); their bytes are views into *bytes. Read when undo
    // needs them, one page at a time: a large site's journal holds a
    // million edits.
    QList<ByteEdit> edits(QByteArray *bytes) const;
    QString reason;            // Left / Failed
};

struct JournalFolder {
    int parent = -1;           // -1 for the site folder (no. 0)
    QByteArray name;           // its name before the run ("" for the site)
};

// A journal read back.
class Journal {
public:
    QByteArray file;           // the journal's own path
    int version = 3;           // of its format (1: rewritten files kept whole beside it)
    QByteArray site;           // the site folder (absolute host path)
    QDateTime time;            // when the run started
    QByteArray tool;           // "tarnwick-site", "tarnwick"
    QByteArray options;        // e.g. "folders,links"
    QList<JournalFolder> folders;
    std::vector<JournalStep> steps;
    std::vector<std::pair<int, QByteArray>> kept;   // K lines: folder, name
    bool planComplete = false; // the P line was read (no change can precede it)
    bool complete = false;     // the C line was read
    bool undone = false;       // a U line was read
    bool truncated = false;    // the end was cut short (ignored from there)
    bool cancelled = false;    // the run was stopped by its user (C line says so)
    qint64 wholeLength = 0;    // bytes up to the end of the last whole line

    enum class State { Complete, Interrupted, Undone };
    State state() const { return undone ? State::Undone : complete ? State::Complete : State::Interrupted; }
    qsizetype changeCount() const { return qsizetype(steps.size()); }
    // Relative path of a folder before the run ("" for the site), and after.
    QByteArray folderPath(int folder) const;
    // (after: with the folder renames the records say were done)
    QByteArray folderPathAfter(int folder) const;
    // Where a journal of version 1 kept the original bytes of a rewritten file.
    QByteArray backupPath(qsizetype step) const;

    // Reads a journal. nullopt with *error (one line) when it cannot be read
    // or is damaged before its end.
    static std::optional<Journal> read(const QByteArray &file, QString *error);
};

const char *stateName(Journal::State s);   // "complete", "interrupted", "undone"

// Every journal in the journal folder, oldest first; those that cannot be
// read are named in *problems (one line each). With `site` given, only that
// site's journals.
QList<Journal> listJournals(const QByteArray &site = {}, QStringList *problems = nullptr);
// The latest journal of a site that is not undone (any state when
// `includeUndone`), or nullopt.
std::optional<Journal> latestJournal(const QByteArray &site, bool includeUndone, QString *error);

// An exclusive lock on one site, held while an apply or undo runs, so that
// two runs (a terminal and the window) never interleave. It lives in the
// journal folder, keyed by the site's path.
class SiteLock {
public:
    SiteLock() = default;
    SiteLock(SiteLock &&other) noexcept;
    SiteLock &operator=(SiteLock &&other) noexcept;
    ~SiteLock();
    // nullopt with *error when another run holds it or it cannot be made.
    static std::optional<SiteLock> acquire(const QByteArray &site, QString *error);
private:
    int m_fd = -1;
};

// Writes one journal. The main window's commands use it for single
// renames:
//   auto w = JournalWriter::begin(siteFolder, "tarnwick", "", &error);
//   int step = w->addRename(folderRelativePath, oldName, newName);
//   w->startSteps(&error);          // syncs header and plan
//   ... rename ...; w->done(step);  // or w->left(step, reason)
//   w->finish();
// apply builds it from a whole plan with begin() + addPlan().
class JournalWriter {
public:
    ~JournalWriter();
    static std::unique_ptr<JournalWriter> begin(const QByteArray &site, const QByteArray &tool,
                                                const QByteArray &options, QString *error);
    // Plan lines; only before startSteps(). Folders are given by their path
    // relative to the site before the run ('/' between names). Each returns
    // the step number.
    int addRename(const QByteArray &folder, const QByteArray &oldName, const QByteArray &newName,
                  bool isFolder = false);
    // A rewrite may also be added after startSteps(), for a run that
    // rewrites pages as it reads them: its B record (addRecords) and a
    // sync() must still come before the file is replaced.
    int addRewrite(const QByteArray &folder, const QByteArray &name);
    int addRelink(const QByteArray &folder, const QByteArray &name, const QByteArray &oldTarget,
                  const QByteArray &newTarget);
    void addKept(const QByteArray &folder, const QByteArray &name);
    // Every step of a plan, in apply's order: rewrites, relinks, renames
    // (then the kept files below renamed folders). Returns the step number
    // of the first rename (rewrites and relinks come before).
    int addPlan(const Plan &plan);
    // Ends the plan and syncs the journal to disk; false with *error when it
    // cannot be written (then nothing may be changed).
    bool startSteps(QString *error);

    // After startSteps(): a rename the caller has just made, for a run that
    // learns its renames one at a time (the main window's commands, with
    // their pauses and questions between renames). It is added to the plan
    // as a step of its own, recorded done and written through at once.
    // Returns the step number.
    int recordRename(const QByteArray &folder, const QByteArray &oldName, const QByteArray &newName,
                     bool isFolder = false);

    // Records; cheap (batched, synced at the end or every few thousand).
    void done(int step);
    void left(int step, bool failed, const QString &reason);
    // The record of a rewrite about to be made (its B line), appended to
    // `out` on any thread: the digests (rewriteDigest) of the file before
    // and after and its edits. Added with addRecords(); written by the next
    // sync(), which must come before the file is replaced.
    static void appendRewriteRecord(QByteArray &out, int step, QByteArrayView digestBefore, QByteArrayView digestAfter,
                                    const QList<ByteEdit> &edits);
    // Whole records made by appendRewriteRecord().
    void addRecords(QByteArrayView records);
    // Writes and syncs every record so far.
    bool sync(QString *error);
    // The run was stopped by its user: the end line says so.
    void markCancelled();
    // Writes the end line and syncs. Returns false when the journal could
    // not be written completely (*error says why).
    bool finish(QString *error = nullptr);

    QByteArray file() const;
    qsizetype stepCount() const;

private:
    JournalWriter();
    int addRenameLine(int folder, QByteArrayView oldName, QByteArrayView newName, int ownFolder);
    struct Private;
    std::unique_ptr<Private> d;
};

// Marks a journal undone (appends and syncs a U line).
bool markUndone(const QByteArray &journalFile, QString *error);

// The digest of a rewritten file's bytes as the B record of a journal of
// `version` keeps it, in hex: XXH3-128 (SHA-256 in version 1). The digests
// tell whether a page is still the one apply wrote (or the one it read),
// against accidents, not against someone who can write the site anyway;
// XXH3 reads some ten times as fast as the cryptographic digests, which
// matters when every page of a site is hashed twice. Safe to call from any
// thread.
QByteArray rewriteDigest(QByteArrayView bytes, int version = 3);

// Line checksum (CRC-32, the one of zlib and PNG).
quint32 crc32(QByteArrayView data, quint32 crc = 0);

} // namespace tw::site
