#pragma once
// The links of one page or style sheet, resolved against the site: which
// will be rewritten (and to what bytes), which lead nowhere, which are
// ambiguous. Works on the page's bytes alone; reading and writing files is
// the caller's.

#include "links_index.h"

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace tw::links {

// One replacement in a page: `length` bytes at `offset` become the
// `newLength` bytes at `newOffset` of the page's PageLinks::editBytes.
struct PageEdit {
    qsizetype offset = 0;
    qsizetype length = 0;
    qsizetype newOffset = 0;
    qsizetype newLength = 0;
};

// One link worth reporting.
struct LinkReport {
    enum Kind : unsigned char {
        Rewrite,     // its spelling differs from its target's new name
        CaseOnly,    // its case differs from its target's name now, and the
                     // renames make them match: nothing to rewrite
        Dangling,    // it leads to nothing
        Ambiguous,   // a name of it matches two entries
    } kind = Rewrite;
    int line = 0;              // 1-based line of the page
    QByteArrayView written;    // the link as the page writes it (in the page's bytes)
    bool brokenNow = false;    // Rewrite, CaseOnly: its case differs from its target's name now
    int target = -1;           // Rewrite, CaseOnly: the entry it leads to
    QByteArray candidates;     // Ambiguous: the names it matches, ", " between
    qsizetype offset = 0;      // of the link in the page
};

struct PageLinks {
    std::vector<LinkReport> reports;   // in page order
    std::vector<PageEdit> edits;       // sorted, never overlapping
    QByteArray editBytes;              // the new bytes of the edits, one after the other

    QByteArrayView newBytes(const PageEdit &e) const { return QByteArrayView(editBytes).sliced(e.newOffset, e.newLength); }
    int links = 0;                     // links found, external ones included
    int rewrites = 0;                  // links to rewrite (reports of kind Rewrite)
};

// Pages are HTML unless `isStyleSheet`.
bool isPageName(QByteArrayView name);
bool isStyleSheetName(QByteArrayView name);

// Finds, resolves and judges every link of `bytes`, the content of the
// entry `page` of `index`. Without `wantEdits` the edits are not made,
// only counted (a check needs no more); without `wantCaseReports` the
// links of kinds Rewrite and CaseOnly are counted, not reported (an apply
// needs no more).
void examinePage(const SiteIndex &index, int page, QByteArrayView bytes, bool isStyleSheet, PageLinks &out,
                 bool wantEdits = true, bool wantCaseReports = true);

// `bytes` with `edits` made.
QByteArray applyEdits(QByteArrayView bytes, const PageLinks &links);

// The place of every link of a page, as written: what examinePage reads
// before it resolves anything (for tests and the reference check).
struct LinkSpan {
    qsizetype offset = 0;
    qsizetype length = 0;
    bool css = false;     // read as CSS (a style sheet, element or attribute)
    bool base = false;    // the href of <base>
};
void findLinks(QByteArrayView bytes, bool isStyleSheet, std::vector<LinkSpan> &out);

} // namespace tw::links
