#include "links_page.h"

#include "css_scanner.h"
#include "html_scanner.h"
#include "links_url.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tw::links {

namespace {

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool endsWithIgnoringCase(QByteArrayView name, const char *suffix)
{
    const qsizetype n = static_cast<qsizetype>(std::strlen(suffix));
    if (name.size() < n)
        return false;
    for (qsizetype k = 0; k < n; ++k) {
        char c = name[name.size() - n + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != suffix[k])
            return false;
    }
    return true;
}

// The candidates of a srcset: a URL, then descriptors up to a comma that is
// not inside parentheses; a URL ending in commas loses them and has none.
void srcsetLinks(QByteArrayView page, const HtmlValue &v, std::vector<LinkSpan> &out)
{
    qsizetype k = v.offset;
    const qsizetype end = v.offset + v.length;
    while (k < end) {
        while (k < end && (isBlank(page[k]) || page[k] == ','))
            ++k;
        if (k >= end)
            break;
        const qsizetype start = k;
        while (k < end && !isBlank(page[k]))
            ++k;
        qsizetype urlEnd = k;
        bool commaEnded = false;
        while (urlEnd > start && page[urlEnd - 1] == ',') {
            --urlEnd;
            commaEnded = true;
        }
        if (urlEnd > start)
            out.push_back({start, urlEnd - start, false, false});
        if (commaEnded)
            continue;
        int depth = 0;
        while (k < end) {
            const char c = page[k];
            if (c == '(')
                ++depth;
            else if (c == ')' && depth > 0)
                --depth;
            else if (c == ',' && depth == 0)
                break;
            ++k;
        }
    }
}

// The URL of a refresh: "5; URL=next.html", "0;url='next.html'", "3, next.html".
void refreshLink(QByteArrayView page, const HtmlValue &v, std::vector<LinkSpan> &out)
{
    qsizetype k = v.offset;
    const qsizetype end = v.offset + v.length;
    while (k < end && isBlank(page[k]))
        ++k;
    const qsizetype digits = k;
    while (k < end && ((page[k] >= '0' && page[k] <= '9') || page[k] == '.'))
        ++k;
    if (k == digits)
        return;
    while (k < end && isBlank(page[k]))
        ++k;
    if (k < end && (page[k] == ';' || page[k] == ','))
        ++k;
    else if (k < end)
        return;   // "5x": no URL
    while (k < end && isBlank(page[k]))
        ++k;
    if (end - k >= 3 && (page[k] | 0x20) == 'u' && (page[k + 1] | 0x20) == 'r' && (page[k + 2] | 0x20) == 'l') {
        qsizetype j = k + 3;
        while (j < end && isBlank(page[j]))
            ++j;
        if (j < end && page[j] == '=') {
            ++j;
            while (j < end && isBlank(page[j]))
                ++j;
            k = j;
        }
    }
    qsizetype urlEnd = end;
    if (k < end && (page[k] == '"' || page[k] == '\'')) {
        const char quote = page[k];
        ++k;
        qsizetype j = k;
        while (j < end && page[j] != quote)
            ++j;
        urlEnd = j;
    }
    while (urlEnd > k && isBlank(page[urlEnd - 1]))
        --urlEnd;
    if (urlEnd > k)
        out.push_back({k, urlEnd - k, false, false});
}

void cssLinks(QByteArrayView page, qsizetype offset, qsizetype length, std::vector<LinkSpan> &out)
{
    std::vector<CssUrl> urls;
    scanCss(page.sliced(offset, length), offset, urls);
    for (const CssUrl &u : urls)
        if (!u.escaped)   // a backslash escape is read as written, never rewritten
            out.push_back({u.offset, u.length, true, false});
}

struct Resolved {
    enum Kind : unsigned char { Leave, Found, Dangling, Ambiguous } kind = Leave;
    int target = -1;
    int ambiguousFolder = -1;
    QByteArray ambiguousName;
    // The segments that name entries, with the entry each names.
    QVarLengthArray<std::pair<const UrlSegment *, int>, 16> named;
};

// Walks the names of `url` from the folder `start`, as a server walks the
// path of a request: "." and ".." are taken away first, as a browser does
// (so "Gone/../page.html" is "page.html"); then each name is looked up.
// Without `keepLast`, the last name is left out (the base of a <base href>
// is the folder of the URL it names).
Resolved resolve(const SiteIndex &index, const ParsedUrl &url, int start, bool keepLast)
{
    Resolved r;
    QVarLengthArray<const UrlSegment *, 16> names;
    int ups = 0;
    const qsizetype count = url.segments.size() - (keepLast ? 0 : 1);
    bool folderMeant = false;   // ends in '/', "." or ".."
    for (qsizetype i = 0; i < count; ++i) {
        const UrlSegment &seg = url.segments[i];
        folderMeant = seg.kind != UrlSegment::Name;
        switch (seg.kind) {
        case UrlSegment::Dot:
        case UrlSegment::Empty:
            break;
        case UrlSegment::DotDot:
            if (names.empty())
                ++ups;
            else
                names.pop_back();
            break;
        case UrlSegment::Name:
            names.push_back(&seg);
            break;
        }
    }
    int cur = start;
    for (; ups > 0; --ups) {
        if (cur == SiteIndex::Root)
            return r;   // it leaves the site: not ours to change
        cur = index.parent(cur);
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const SiteIndex::Type type = index.type(cur);
        if (type == SiteIndex::Type::Symlink) {
            // A name below a symbolic link: its target is not ours to read.
            r.kind = Resolved::Leave;
            r.named.clear();
            return r;
        }
        if (type != SiteIndex::Type::Folder) {
            r.kind = Resolved::Dangling;   // a name below a file
            return r;
        }
        const SiteIndex::Match m = index.find(cur, names[i]->name());
        if (m.kind == SiteIndex::Match::Missing) {
            r.kind = Resolved::Dangling;
            return r;
        }
        if (m.kind == SiteIndex::Match::Ambiguous) {
            r.kind = Resolved::Ambiguous;
            r.ambiguousFolder = cur;
            r.ambiguousName = names[i]->name().toByteArray();
            return r;
        }
        r.named.emplace_back(names[i], m.id);
        cur = m.id;
    }
    if (keepLast && folderMeant && index.type(cur) == SiteIndex::Type::File) {
        r.kind = Resolved::Dangling;   // "page.html/"
        return r;
    }
    r.kind = Resolved::Found;
    r.target = cur;
    return r;
}

// Line breaks in [from, to), eight bytes at a time.
int countLineBreaks(const char *from, const char *to)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
    int n = 0;
    while (to - from >= 8) {
        std::uint64_t v;
        std::memcpy(&v, from, 8);
        v ^= ones * '\n';   // a line break becomes a zero byte
        // High bit of each byte set where the byte is zero; then those bits,
        // one per byte, summed into the top byte by one multiplication
        // (no population count: not every processor has one).
        const std::uint64_t zero = ~((((v & low7) + low7) | v) | low7);
        n += int(((zero >> 7) * ones) >> 56);
        from += 8;
    }
    for (; from < to; ++from)
        n += *from == '\n';
    return n;
}

int lineAt(QByteArrayView bytes, qsizetype offset, qsizetype &from, int &line)
{
    // Links come in page order: count the line breaks since the last one.
    if (offset > from) {
        line += countLineBreaks(bytes.data() + from, bytes.data() + offset);
        from = offset;
    }
    return line;
}

} // namespace

bool isPageName(QByteArrayView name)
{
    return endsWithIgnoringCase(name, ".html") || endsWithIgnoringCase(name, ".htm")
        || endsWithIgnoringCase(name, ".shtml") || endsWithIgnoringCase(name, ".xhtml");
}

bool isStyleSheetName(QByteArrayView name)
{
    return endsWithIgnoringCase(name, ".css");
}

void findLinks(QByteArrayView bytes, bool isStyleSheet, std::vector<LinkSpan> &out)
{
    if (isStyleSheet) {
        cssLinks(bytes, 0, bytes.size(), out);
        return;
    }
    std::vector<HtmlValue> values;
    scanHtml(bytes, values);
    for (const HtmlValue &v : values) {
        switch (v.kind) {
        case HtmlValueKind::Srcset: srcsetLinks(bytes, v, out); break;
        case HtmlValueKind::RefreshContent: refreshLink(bytes, v, out); break;
        case HtmlValueKind::StyleAttribute:
        case HtmlValueKind::StyleElement: cssLinks(bytes, v.offset, v.length, out); break;
        case HtmlValueKind::BaseHref: out.push_back({v.offset, v.length, false, true}); break;
        default: out.push_back({v.offset, v.length, false, false}); break;
        }
    }
}

void examinePage(const SiteIndex &index, int page, QByteArrayView bytes, bool isStyleSheet, PageLinks &out,
                 bool wantEdits, bool wantCaseReports)
{
    std::vector<LinkSpan> spans;
    findLinks(bytes, isStyleSheet, spans);
    out.links = static_cast<int>(spans.size());
    if (wantCaseReports)
        out.reports.reserve(spans.size());
    if (wantEdits) {
        out.edits.reserve(spans.size() * 2);
        out.editBytes.reserve(bytes.size() / 4);
    }

    const int pageFolder = index.parent(page);
    // The first <base href> sets the base of every relative link of the
    // page, those before it too. A base outside the site makes them
    // external; one that leads nowhere leaves them unread.
    int base = pageFolder;
    bool baseExternal = false;
    bool baseUnknown = false;
    for (const LinkSpan &s : spans) {
        if (!s.base)
            continue;
        const ParsedUrl url = parseUrl(bytes, s.offset, s.length, LinkSyntax::Html);
        if (url.kind == ParsedUrl::External) {
            baseExternal = true;
        } else if (url.kind != ParsedUrl::SamePage) {
            const Resolved r = resolve(index, url, url.kind == ParsedUrl::Rooted ? SiteIndex::Root : pageFolder, false);
            if (r.kind == Resolved::Found && index.type(r.target) == SiteIndex::Type::Folder)
                base = r.target;
            else if (r.kind == Resolved::Leave && r.named.empty())
                baseExternal = true;
            else
                baseUnknown = true;
        }
        break;
    }

    qsizetype lineFrom = 0;
    int line = 1;
    for (const LinkSpan &s : spans) {
        const LinkSyntax syntax = s.css ? LinkSyntax::Css : LinkSyntax::Html;
        const ParsedUrl url = parseUrl(bytes, s.offset, s.length, syntax);
        if (url.kind == ParsedUrl::External || url.kind == ParsedUrl::SamePage)
            continue;
        int start = SiteIndex::Root;
        if (s.base) {
            start = url.kind == ParsedUrl::Rooted ? SiteIndex::Root : pageFolder;
        } else {
            if (baseExternal)
                continue;
            if (url.kind == ParsedUrl::Relative) {
                if (baseUnknown)
                    continue;
                // A style sheet's links are relative to the sheet, even
                // inside a page with a base.
                start = isStyleSheet ? pageFolder : base;
            }
        }
        const Resolved r = resolve(index, url, start, true);
        if (r.kind == Resolved::Leave)
            continue;
        LinkReport rep;
        rep.offset = s.offset;
        if (r.kind == Resolved::Dangling || r.kind == Resolved::Ambiguous) {
            rep.line = lineAt(bytes, s.offset, lineFrom, line);
            rep.written = bytes.sliced(s.offset, s.length);
        }
        if (r.kind == Resolved::Dangling) {
            rep.kind = LinkReport::Dangling;
            out.reports.push_back(std::move(rep));
            continue;
        }
        if (r.kind == Resolved::Ambiguous) {
            rep.kind = LinkReport::Ambiguous;
            for (const int id : index.findAll(r.ambiguousFolder, r.ambiguousName)) {
                if (!rep.candidates.isEmpty())
                    rep.candidates += ", ";
                rep.candidates += index.path(id);
            }
            out.reports.push_back(std::move(rep));
            continue;
        }
        // Found: each name whose spelling differs from its entry's new name
        // is respelled; all else of the link stays.
        bool brokenNow = false;
        bool rewrite = false;
        for (const auto &[seg, id] : r.named) {
            if (seg->name() != index.name(id))
                brokenNow = true;
            if (seg->name() == index.newName(id))
                continue;
            rewrite = true;
            if (wantEdits) {
                const qsizetype at = out.editBytes.size();
                respellInto(out.editBytes, bytes.sliced(seg->offset, seg->length), index.newName(id), syntax);
                out.edits.push_back({seg->offset, seg->length, at, out.editBytes.size() - at});
            }
        }
        if (!rewrite && !brokenNow)
            continue;
        if (!wantCaseReports) {
            out.rewrites += rewrite ? 1 : 0;
            continue;
        }
        rep.kind = rewrite ? LinkReport::Rewrite : LinkReport::CaseOnly;
        rep.brokenNow = brokenNow;
        rep.target = r.target;
        rep.line = lineAt(bytes, s.offset, lineFrom, line);
        rep.written = bytes.sliced(s.offset, s.length);
        if (rewrite)
            ++out.rewrites;
        out.reports.push_back(std::move(rep));
    }
    std::sort(out.edits.begin(), out.edits.end(),
              [](const PageEdit &a, const PageEdit &b) { return a.offset < b.offset; });
    // Two links never share bytes; should a page ever make them (a value
    // read twice), the later edit of the same bytes is dropped.
    auto keep = out.edits.begin();
    for (auto it = out.edits.begin(); it != out.edits.end(); ++it) {
        if (keep != out.edits.begin() && (keep - 1)->offset + (keep - 1)->length > it->offset)
            continue;
        if (keep != it)
            *keep = std::move(*it);
        ++keep;
    }
    out.edits.erase(keep, out.edits.end());
}

QByteArray applyEdits(QByteArrayView bytes, const PageLinks &links)
{
    const std::vector<PageEdit> &edits = links.edits;
    qsizetype grow = 0;
    for (const PageEdit &e : edits)
        grow += e.newLength - e.length;
    QByteArray out;
    out.reserve(bytes.size() + grow);
    qsizetype at = 0;
    for (const PageEdit &e : edits) {
        out.append(bytes.data() + at, e.offset - at);
        out.append(links.newBytes(e));
        at = e.offset + e.length;
    }
    out.append(bytes.data() + at, bytes.size() - at);
    return out;
}

} // namespace tw::links
