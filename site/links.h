#pragma once
// Links that follow the names (--links): reads every page (.html, .htm,
// .shtml, .xhtml) and style sheet (.css) of a planned site on all cores,
// one page's bytes at a time per thread, and adds to the plan the edits
// that make each internal link spell its target's new name, the symbolic
// links to re-point, and the findings: dangling and ambiguous links, and
// (for check) links whose case differs from their target's today.

#include "report.h"

#include <functional>

namespace tw::site {

class Plan;
struct PageFindings;

struct LinkOptions {
    // Report each link whose case differs from its target's now (broken on
    // a case-sensitive server). check does; apply fixes them without a word
    // beyond the edit of their page.
    bool reportCaseDiffers = true;
    // Keep the bytes of every edit in the plan (apply needs them). check
    // needs only which pages would change and why, and keeps memory small.
    bool keepEdits = true;
    // Threads that read pages; 0 for one per core.
    int threads = 0;
    // When set, called on the calling thread with the findings of each page
    // that has some, in the tree's order, as soon as that page and every
    // one before it is read (other threads read on meanwhile): a caller
    // that shows findings as they come. They are then not kept in the plan.
    std::function<void(const PageFindings &)> findings;
};

struct LinkCounts {
    qint64 pages = 0;       // pages and style sheets read
    qint64 links = 0;       // links found in them
    qint64 unreadable = 0;  // pages that could not be read (each a problem of the plan)
    qint64 findingsGiven = 0;   // findings given to LinkOptions::findings
};

// Adds the link edits, re-pointed symbolic links and link findings to
// `plan` (made from a tree read from the disk just now). Progress is pages
// read of all pages.
LinkCounts planLinks(Plan &plan, const LinkOptions &options, const Callbacks &callbacks = {});

} // namespace tw::site
