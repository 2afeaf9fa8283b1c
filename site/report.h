#pragma once
// What every step of the whole-site engine tells its caller: one outcome
// per change or problem, and progress. The command line prints them as
// lines; the site window fills a table from the same calls, made on its
// worker thread (the engine calls back on the thread it runs on and keeps
// no shared state, so one run per thread is safe).

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace tw::site {

// What an outcome is about.
enum class Op {
    Rename,       // an entry gets its lowered name
    Edit,         // a page or style sheet gets its links rewritten
    Relink,       // a symbolic link inside the site is pointed at the new name
    Clash,        // two entries would bear one name: both left
    Undecodable,  // the name is not valid UTF-8: left alone
    Unreadable,   // a folder or entry could not be read: left alone
    Dangling,     // a link leads to nothing (a finding, not a change)
    Ambiguous,    // a link matches two entries without regard to case
    CaseDiffers,  // a link's case differs from its target's (check only)
};

enum class Status {
    Planned,   // check: the change would be made
    Done,      // apply / undo: the change was made
    Left,      // left alone on purpose (a problem, or the entry changed meanwhile)
    Failed,    // the file system refused
    Finding,   // reported only (dangling or ambiguous link): not a change left undone
};

// One line of the report. Paths are relative to the site folder, as the
// names' own bytes ('/' between parts); `to` is where the entry ends up
// after every rename of the plan (empty for problems without a target).
struct Outcome {
    Op op = Op::Rename;
    Status status = Status::Planned;
    QByteArray from;
    QByteArray to;
    QString reason;   // one line for a person; empty for a plain change
    qint64 line = 0;  // for link findings: the line in the page `from` (1-based), 0 otherwise
};

// The caller's ears and its stop button. Every member may be left empty.
struct Callbacks {
    // Progress of the current step: `done` of `total` (total is -1 while
    // scanning, when the number of entries is not known yet).
    std::function<void(qint64 done, qint64 total)> progress;
    // Each change or problem as it is decided or carried out.
    std::function<void(const Outcome &)> outcome;
    // Set by the caller (any thread) to stop; the engine looks at it between
    // steps and stops cleanly: what was done is journaled and can be undone.
    const std::atomic_bool *cancel = nullptr;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    void report(const Outcome &o) const { if (outcome) outcome(o); }
};

const char *opName(Op op);          // "rename", "edit", "relink", "clash", ...
const char *statusName(Status s);   // "planned", "done", "left", "failed", "finding"

// A path for showing: valid UTF-8 as it is, every byte that is not valid
// UTF-8, every control character and the backslash as "\xNN".
QString shownPath(const QByteArray &raw);
QByteArray shownBytes(QByteArrayView raw);   // the same as UTF-8 bytes

} // namespace tw::site
