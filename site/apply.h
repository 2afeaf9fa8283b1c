#pragma once
// Apply: carries out a plan. Rewrites and relinks first (at the paths the
// scan read), then the rename groups in the plan's order, each folder
// opened once (relative to its parent's descriptor, links never followed)
// and read again just before its entries are renamed, so that an entry
// removed, renamed or replaced since the scan is left and listed rather
// than renamed. Renames go through the platform's rename primitive
// (never replaces another entry; case-only renames work on file systems
// that ignore case).
//
// The caller holds the site's lock (SiteLock) for the whole run.

#include "links.h"
#include "report.h"

#include <QByteArray>
#include <QString>

namespace tw::site {

class Plan;
class JournalWriter;

struct ApplyResult {
    qint64 done = 0;        // changes made
    qint64 left = 0;        // entries left (problems of the plan, or changed meanwhile)
    qint64 failed = 0;      // the file system refused
    bool cancelled = false; // stopped by the caller between steps
    QString error;          // set when the run could not start or the journal failed
    QByteArray journal;     // the journal written ("" when nothing was to be done)
    bool ok() const { return error.isEmpty() && left == 0 && failed == 0 && !cancelled; }
};

// Writes the journal (whole plan, synced) and carries the plan out,
// reporting each change as it is made (status Done, Left or Failed) and
// progress as steps done of all steps. The plan's problems are not
// reported again here (Plan::report does that) but are counted as left.
// With `journal` null a journal is made in journalFolder(); a plan with no
// change writes none.
ApplyResult apply(const Plan &plan, const Callbacks &callbacks, JournalWriter *journal = nullptr);

// Follows the links and applies in one reading of the pages, for a run
// that asks nothing between the plan and the change: planLinks (with
// `linkOptions`, see links.h) with each page rewritten as soon as it is
// read, then the relinks and renames as apply() makes them. `plan` is
// fresh from makePlan(); it gets the pages' edits (without their bytes)
// and findings. The journal is begun with the first change: it holds the
// plan's renames and relinks, then each page as it is rewritten (its
// edits synced before the page is replaced). Progress is pages read while
// reading, then steps. The rewrites are reported (Done, Left, Failed) when
// every page is read, before the other changes, as apply() does.
ApplyResult applyReadingOnce(Plan &plan, LinkOptions linkOptions, const Callbacks &callbacks,
                             LinkCounts *counts = nullptr);

} // namespace tw::site
