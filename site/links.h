#pragma once
// Links that follow the names (--links): reads every page (.html, .htm,
// .shtml, .xhtml) and style sheet (.css) of a planned site on all cores,
// one page's bytes at a time per thread, and adds to the plan the edits
// that make each internal link spell its target's new name, the symbolic
// links to re-point, and the findings: dangling and ambiguous links, and
// (for check) links whose case differs from their target's today.

#include "report.h"

#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArrayView>

struct stat;

namespace tw::site {

class Plan;
struct FileEdit;
struct PageFindings;

// Takes each page that needs edits as soon as it is read, on the thread
// that read it (each reading thread has its own): for a run that rewrites
// the pages then and there instead of reading them again later.
class PageRewriter
{
public:
    virtual ~PageRewriter() = default;
    // `edit` holds the page's edits (views into its editBytes); it stays
    // where it is until planLinks moves it into the plan, so the rewriter
    // may keep a pointer to it until finish(), and sets its `made`. The
    // page's bytes, its folder (open) and its stat are valid only during
    // the call; `folderEntry` tells one folder from another.
    virtual void take(FileEdit &edit, QByteArrayView bytes, const struct stat &st, int folderFd,
                      std::uint32_t folderEntry) = 0;
    // The thread reads no more pages: every page taken is to be finished.
    virtual void finish() = 0;
};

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
    // When set, makes a PageRewriter for each reading thread, which is
    // given every page with edits (keepEdits is then taken as set).
    std::function<std::unique_ptr<PageRewriter>()> rewriter;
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
