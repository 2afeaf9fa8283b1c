#pragma once
// Plan: what apply will do, computed from a scanned tree and nothing else
// (no disk is touched). A plan is
//   - renames, grouped by the folder that holds them, the groups in the
//     order apply carries them out: everything inside a folder before the
//     folder itself (deepest first), so that when a group runs, every
//     folder above it still bears the name the scan read;
//   - per-file edits (links rewritten in a page, each an exact byte range
//     replaced), and symbolic links re-pointed; apply makes them before
//     any rename, at the paths the scan read;
//   - problems: clashes, undecodable names, unreadable folders, and the
//     findings of the link checker.
// What check prints is exactly what apply does.

#include "report.h"
#include "scan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace tw::site {

struct PlanOptions {
    bool folders = false;   // rename folders too (files are always renamed)
};

// One entry's new name. The entry is an index into the plan's tree.
struct Rename {
    std::uint32_t entry;
    std::uint32_t newOffset;   // the new name, in the plan's arena
    std::uint16_t newLength;
};

// The renames of one folder's entries, made one after the other with that
// folder open.
struct RenameGroup {
    std::uint32_t folder;      // tree index of the folder that holds the entries
    std::uint32_t first;       // into Plan::renames
    std::uint32_t count;
};

// One byte range of a file replaced by other bytes. `original` is what the
// range holds when the plan is made: apply checks it is still there.
struct ByteEdit {
    qint64 offset = 0;
    QByteArray original;
    QByteArray replacement;
};

// `bytes` with the edits made (in increasing offset order), into `out`;
// false when the bytes an edit replaces are not where it says.
bool editedBytes(QByteArrayView bytes, const QList<ByteEdit> &edits, QByteArray &out);

// Every edit of one file (a page or a style sheet), in increasing offset
// order, ranges not overlapping. The file is written anew beside itself,
// synced and renamed over the old one, keeping its permissions; the
// journal keeps the edits (and digests of the file before and after) so
// that undo gives the file back.
struct FileEdit {
    QByteArray path;           // relative to the site, as the scan read it
    qint64 size = -1;          // the file's size when planned (-1: not checked)
    qint64 mtimeNs = -1;       // its modification time, ns since the epoch (-1: not checked)
    QList<ByteEdit> edits;
    QString reason;            // e.g. "3 links"
    // The bytes of the edits that planLinks makes: their `original` and
    // `replacement` are views into it (no allocation per link), valid as
    // long as this FileEdit or a copy of it lives.
    QByteArray editBytes;
    // A page rewritten as soon as it was read (applyReadingOnce): what came
    // of it (Done, Left or Failed; Planned for a page not rewritten yet),
    // why when it was not done, its step in the journal, and the inode of
    // the file written (0: not asked).
    Status made = Status::Planned;
    QString why{};
    int step = -1;
    std::uint64_t inode = 0;
};

// A symbolic link inside the site whose target names a renamed entry.
struct Relink {
    QByteArray path;           // the link, relative to the site, as the scan read it
    QByteArray oldTarget;
    QByteArray newTarget;
};

// A problem the plan leaves alone (or a link finding).
struct Problem {
    Op op = Op::Clash;         // Clash, Undecodable, Unreadable, Dangling, Ambiguous, CaseDiffers
    QByteArray path;           // relative to the site
    QByteArray other;          // Clash: the name it would take; links: the link as written
    QString reason;            // one line for a person
    qint64 line = 0;           // links: line in the page
};

// The link findings of one page (dangling, ambiguous, case differs; or
// the page could not be read), kept compact: a site can hold hundreds of
// thousands of them. Each is reported as a Problem of the page.
struct PageFindings {
    struct Finding {
        Op op = Op::Dangling;      // Dangling, Ambiguous, CaseDiffers or Unreadable
        std::uint32_t line = 0;    // in the page (0: none)
        std::uint32_t written = 0; // the link as written: bytes of `text`
        std::uint32_t writtenLength = 0;
        std::uint32_t detail = 0;  // Ambiguous: the names it matches; Unreadable: why
        std::uint32_t detailLength = 0;
    };
    QByteArray path;               // the page, relative to the site
    QByteArray text;               // the bytes the findings point into
    std::vector<Finding> findings; // in page order

    // The finding as a Problem (its `other` copied out of `text`).
    Problem problem(const Finding &f) const;
};

class Plan {
public:
    Tree tree;
    PlanOptions options;
    std::vector<Rename> renames;
    std::vector<RenameGroup> groups;
    QList<FileEdit> fileEdits;      // filled by the link rewriter; empty without --links
    QList<Relink> relinks;          // likewise
    QList<Problem> problems;        // problems of the names (and of the site's folder)
    std::vector<PageFindings> linkFindings;   // filled by the link reader, in the tree's order

    // Every problem: `problems`, then the link findings page by page.
    qsizetype problemCount() const;
    QList<Problem> allProblems() const;

    QByteArray newName(const Rename &r) const;
    QByteArrayView newNameView(const Rename &r) const;
    // Where a folder of the tree ends up after every rename of the plan
    // (relative to the root; "" for the root).
    QByteArray finalPath(qsizetype entry) const;
    // The new name of an entry, or its own name when it keeps it.
    QByteArray finalName(qsizetype entry) const;
    // The rename of an entry, or nullptr.
    const Rename *renameOf(qsizetype entry) const;

    qsizetype changeCount() const { return qsizetype(renames.size()) + fileEdits.size() + relinks.size(); }
    // Problems that leave an entry unchanged (not link findings; pages
    // that could not be read count).
    qsizetype leftCount() const;

    // Reports every planned change (status Planned) and every problem
    // (status Left, or Finding for dangling and ambiguous links), in the
    // order apply would carry them out, problems first. Without
    // `withProblems` only the changes.
    void report(const Callbacks &callbacks, bool withProblems = true) const;

    // One problem as reported (status Left, or Finding for link findings).
    static Outcome outcomeOf(const Problem &p);
    // Each finding of one page as reported, to `callbacks`.
    static void reportFindings(const PageFindings &page, const Callbacks &callbacks);

    // Used by makePlan.
    std::uint32_t addName(QByteArrayView name);
    void indexRenames();   // builds the entry -> rename lookup
    qsizetype memoryBytes() const;

private:
    std::vector<char> m_arena;
    std::vector<std::uint32_t> m_renameOf;   // per tree entry: index + 1 into renames, 0 for none
};

// Lowers names (files always, folders with options.folders) and finds
// clashes: two entries of one folder lowering to one name, or a lowered
// name that another entry already bears. Entries with a problem are left.
Plan makePlan(Tree tree, const PlanOptions &options);

// The lowering rule on a name's bytes: lower case by Unicode rules, as the
// main window lowers. nullopt when the name is not valid UTF-8.
std::optional<QByteArray> loweredName(QByteArrayView name);

} // namespace tw::site
