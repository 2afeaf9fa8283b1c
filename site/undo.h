#pragma once
// Undo: carries a journal out backwards, shallowest first. It trusts the
// disk over the journal's step records: for each step it looks at what is
// there now. A rename whose new name is there and whose old name is free is
// put back; one whose old name is there already needs nothing; anything
// else (renamed again, removed, a new entry under the old name) is left and
// listed, never replaced. A rewritten file whose bytes are still those the
// run wrote is given back its original bytes; one changed since is left.
// At the end the journal is marked undone; undoing it again changes
// nothing and says so.
//
// The caller holds the site's lock (SiteLock).

#include "report.h"

#include <QByteArray>
#include <QString>

namespace tw::site {

class Journal;

struct UndoResult {
    qint64 done = 0;            // steps put back
    qint64 left = 0;            // steps left (changed since)
    qint64 failed = 0;          // the file system refused
    qint64 notDone = 0;         // steps the run never made (nothing to put back)
    bool alreadyUndone = false; // the journal was marked undone before: nothing changed
    bool cancelled = false;
    QString error;              // could not run at all (site folder missing, ...)
    bool ok() const { return error.isEmpty() && left == 0 && failed == 0 && !cancelled; }
};

// Outcomes: `from` is the path the entry has now, `to` the path it gets
// back, both relative to the site.
UndoResult undo(const Journal &journal, const Callbacks &callbacks);

} // namespace tw::site
