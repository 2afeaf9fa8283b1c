// Pages are independent: each thread takes the next page, reads its bytes
// into the one buffer it keeps, finds and resolves its links against an
// index of the whole tree (built once, read by all), and keeps only what the
// plan needs: the edits of the page, its findings. The plan gets them in
// the tree's order, whatever thread read which page.

#include "links.h"

#include "fsutil.h"
#include "plan.h"

#include "links_index.h"
#include "links_page.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::site {

namespace {

using links::SiteIndex;

SiteIndex::Type indexType(Kind kind)
{
    switch (kind) {
    case Kind::Folder: return SiteIndex::Type::Folder;
    case Kind::File: return SiteIndex::Type::File;
    case Kind::Symlink: return SiteIndex::Type::Symlink;
    case Kind::Other: return SiteIndex::Type::Other;
    }
    return SiteIndex::Type::Other;
}

// The tree as links see it: the same entry numbers, each entry's name now
// and after the plan.
SiteIndex indexOf(const Plan &plan)
{
    const Tree &tree = plan.tree;
    SiteIndex index;
    index.reserve(tree.size());
    for (qsizetype i = 1; i < tree.size(); ++i) {
        const Tree::Entry &e = tree.entry(i);
        const int id = index.add(int(e.parent), tree.name(i), indexType(e.kind));
        if (const Rename *r = plan.renameOf(i))
            index.setNewName(id, plan.newName(*r));
    }
    return index;
}

// What one page gives the plan.
struct PageOutcome {
    FileEdit edit;               // no edits: nothing to rewrite
    PageFindings findings;       // no findings: nothing to report
    qint64 links = 0;
    bool unreadable = false;
};

QString linkCountText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 link") : QStringLiteral("%1 links").arg(n);
}

// What one thread keeps from page to page: the buffer of the page's bytes
// and the folder it has open (pages come folder by folder).
struct ReaderState {
    QByteArray buffer;
    fsutil::Fd folder;
    std::uint32_t folderEntry = Tree::NoParent;
};

// Reads a page whole into `buffer` (reused from page to page), never
// through a symbolic link. 0 or an errno value.
int readPage(int folderFd, const char *name, QByteArray &buffer, struct stat &st)
{
    fsutil::Fd fd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return errno;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    buffer.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd.get(), buffer.data() + got, size_t(buffer.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;   // shorter than it was: what is there is the page
        got += n;
    }
    buffer.resize(got);
    return 0;
}

// Appends to `text` (sized beforehand: no allocation) at `at`.
std::uint32_t appendText(QByteArray &text, qsizetype &at, QByteArrayView bytes)
{
    const auto start = std::uint32_t(at);
    std::memcpy(text.data() + at, bytes.data(), size_t(bytes.size()));
    at += bytes.size();
    return start;
}

class PageReader
{
public:
    PageReader(const Plan &plan, const SiteIndex &index, const LinkOptions &options, int rootFd)
        : m_plan(plan), m_index(index), m_options(options), m_rootFd(rootFd)
    {
    }

    void read(std::uint32_t entry, ReaderState &state, PageOutcome &out, PageRewriter *rewriter) const
    {
        const Tree &tree = m_plan.tree;
        const QByteArray path = tree.path(entry);
        const std::uint32_t parent = tree.entry(entry).parent;
        int e = 0;
        if (state.folderEntry != parent) {
            state.folder = fsutil::Fd();
            const int fd = fsutil::openFolderAt(m_rootFd, QByteArrayView(path).first(std::max<qsizetype>(0, path.lastIndexOf('/'))));
            e = fd < 0 ? errno : 0;
            state.folder = fsutil::Fd(fd);
            state.folderEntry = fd < 0 ? Tree::NoParent : parent;
        }
        QByteArray &buffer = state.buffer;
        struct stat st;
        if (!e)
            e = readPage(state.folder.get(), tree.name(entry).constData(), buffer, st);
        if (e) {
            out.unreadable = true;
            out.findings.path = path;
            PageFindings::Finding f;
            f.op = Op::Unreadable;
            out.findings.text = (QStringLiteral("cannot read its links: ") + fsutil::errnoText(e)).toUtf8();
            f.detailLength = std::uint32_t(out.findings.text.size());
            out.findings.findings.push_back(f);
            return;
        }
        links::PageLinks found;
        const bool keepEdits = m_options.keepEdits || rewriter;
        links::examinePage(m_index, int(entry), buffer, links::isStyleSheetName(tree.nameView(entry)), found,
                           keepEdits, m_options.reportCaseDiffers);
        out.links = found.links;

        PageFindings &findings = out.findings;
        const auto reported = [this](const links::LinkReport &r) {
            return (r.kind != links::LinkReport::Rewrite && r.kind != links::LinkReport::CaseOnly)
                || (r.brokenNow && m_options.reportCaseDiffers);
        };
        qsizetype textSize = 0;
        for (const links::LinkReport &r : found.reports)
            textSize += reported(r) ? r.written.size() + r.candidates.size() : 0;
        findings.text.resize(textSize);
        qsizetype at = 0;
        for (const links::LinkReport &r : found.reports) {
            if (!reported(r))
                continue;
            PageFindings::Finding f;
            switch (r.kind) {
            case links::LinkReport::Rewrite:
            case links::LinkReport::CaseOnly:
                f.op = Op::CaseDiffers;
                break;
            case links::LinkReport::Dangling:
                f.op = Op::Dangling;
                break;
            case links::LinkReport::Ambiguous:
                f.op = Op::Ambiguous;
                f.detail = appendText(findings.text, at, r.candidates);
                f.detailLength = std::uint32_t(r.candidates.size());
                break;
            }
            if (findings.findings.empty()) {
                findings.path = path;
                findings.findings.reserve(found.reports.size());
            }
            f.line = std::uint32_t(r.line);
            f.written = appendText(findings.text, at, r.written);
            f.writtenLength = std::uint32_t(r.written.size());
            findings.findings.push_back(f);
        }
        findings.text.resize(at);
        if (findings.findings.empty())
            findings.text = QByteArray();
        if (found.rewrites == 0)
            return;
        out.edit.path = path;
        out.edit.size = qint64(buffer.size());
        out.edit.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        out.edit.reason = linkCountText(found.rewrites);
        if (!keepEdits)
            return;
        // Edits a few bytes apart (the names of one link) are kept as one:
        // the bytes between them are the page's own, so the result is the
        // same and the plan holds fewer pieces. The bytes of all pieces,
        // old and new, go into one array of the page's edit; the pieces
        // are views into it.
        const QByteArrayView bytes(buffer);
        const std::vector<links::PageEdit> &edits = found.edits;
        struct Piece {
            size_t first, last;
            qsizetype originalSize, replacementSize;
        };
        std::vector<Piece> pieces;
        qsizetype total = 0;
        for (size_t first = 0; first < edits.size();) {
            size_t last = first;
            qsizetype size = edits[first].newLength;
            while (last + 1 < edits.size()
                   && edits[last + 1].offset - (edits[last].offset + edits[last].length) <= 8) {
                size += edits[last + 1].offset - (edits[last].offset + edits[last].length) + edits[last + 1].newLength;
                ++last;
            }
            const qsizetype originalSize = edits[last].offset + edits[last].length - edits[first].offset;
            pieces.push_back({first, last, originalSize, size});
            total += originalSize + size;
            first = last + 1;
        }
        QByteArray &arena = out.edit.editBytes;
        arena.resize(total);
        char *to = arena.data();
        out.edit.edits.reserve(qsizetype(pieces.size()));
        for (const Piece &p : pieces) {
            ByteEdit piece;
            piece.offset = edits[p.first].offset;
            std::memcpy(to, bytes.data() + piece.offset, size_t(p.originalSize));
            piece.original = QByteArray::fromRawData(to, p.originalSize);
            to += p.originalSize;
            char *replacement = to;
            for (size_t k = p.first; k <= p.last; ++k) {
                if (k > p.first) {
                    const qsizetype gapFrom = edits[k - 1].offset + edits[k - 1].length;
                    std::memcpy(to, bytes.data() + gapFrom, size_t(edits[k].offset - gapFrom));
                    to += edits[k].offset - gapFrom;
                }
                const QByteArrayView now = found.newBytes(edits[k]);
                std::memcpy(to, now.data(), size_t(now.size()));
                to += now.size();
            }
            piece.replacement = QByteArray::fromRawData(replacement, p.replacementSize);
            out.edit.edits.append(std::move(piece));
        }
        if (rewriter)
            rewriter->take(out.edit, buffer, st, state.folder.get(), parent);
    }

private:
    const Plan &m_plan;
    const SiteIndex &m_index;
    const LinkOptions &m_options;
    int m_rootFd;
};

// The target of a relative symbolic link, each name that names an entry
// respelled as that entry's new name; empty when nothing changes or the
// target is not a path inside the site.
QByteArray repointed(const SiteIndex &index, int link, const QByteArray &target)
{
    if (target.isEmpty() || target.startsWith('/'))
        return {};
    const QList<QByteArray> parts = target.split('/');
    QByteArray out;
    bool changed = false;
    int cur = index.parent(link);
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QByteArray &part = parts[k];
        if (k > 0)
            out += '/';
        if (part.isEmpty() || part == ".") {
            out += part;
            continue;
        }
        if (part == "..") {
            if (cur == SiteIndex::Root)
                return {};   // leaves the site
            cur = index.parent(cur);
            out += part;
            continue;
        }
        if (index.type(cur) != SiteIndex::Type::Folder)
            return {};   // below a file or another link: not ours to follow
        SiteIndex::Match m = index.find(cur, part);
        if (m.kind == SiteIndex::Match::Ambiguous) {
            // On a disk that tells case apart the exact name decides.
            for (const int id : index.findAll(cur, part))
                if (index.name(id) == part)
                    m = {SiteIndex::Match::Found, id};
        }
        if (m.kind != SiteIndex::Match::Found)
            return {};
        cur = m.id;
        if (index.newName(cur) != part)
            changed = true;
        out += index.newName(cur);
    }
    return changed ? out : QByteArray();
}

} // namespace

LinkCounts planLinks(Plan &plan, const LinkOptions &options, const Callbacks &callbacks)
{
    LinkCounts counts;
    const Tree &tree = plan.tree;
    const SiteIndex index = indexOf(plan);

    std::vector<std::uint32_t> pages;
    std::vector<std::uint32_t> symlinks;
    for (qsizetype i = 1; i < tree.size(); ++i) {
        const Tree::Entry &e = tree.entry(i);
        if (e.flags & (Excluded | VersionControl))
            continue;
        if (e.kind == Kind::Symlink) {
            symlinks.push_back(std::uint32_t(i));
        } else if (e.kind == Kind::File) {
            const QByteArrayView name = tree.nameView(i);
            if (links::isPageName(name) || links::isStyleSheetName(name))
                pages.push_back(std::uint32_t(i));
        }
    }

    fsutil::Fd rootFd(::open(tree.root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid()) {
        Problem p;
        p.op = Op::Unreadable;
        p.reason = QStringLiteral("cannot read the site's pages: ") + fsutil::errnoText(errno);
        plan.problems.append(p);
        counts.unreadable = qint64(pages.size());
        return counts;
    }

    // The symbolic links first: a run that rewrites pages as it reads them
    // journals the re-pointed links before the first page is changed.
    for (const std::uint32_t link : symlinks) {
        const QByteArray path = tree.path(link);
        const qsizetype slash = path.lastIndexOf('/');
        fsutil::Fd folder(fsutil::openFolderAt(rootFd.get(), slash < 0 ? QByteArrayView() : QByteArrayView(path).first(slash)));
        QByteArray target;
        if (!folder.valid() || !fsutil::readSymlinkAt(folder.get(), tree.name(link), &target))
            continue;
        const QByteArray newTarget = repointed(index, int(link), target);
        if (!newTarget.isEmpty())
            plan.relinks.append({path, target, newTarget});
    }

    // Every thread takes the next page; the outcomes land in their page's
    // place. The calling thread reads pages too and reports progress.
    std::vector<PageOutcome> outcomes(pages.size());
    std::vector<std::atomic<bool>> read(pages.size());   // the outcome is there
    size_t given = 0;   // pages whose findings went to options.findings
    // The findings of the pages read so far, in order (calling thread only).
    auto giveFindings = [&] {
        if (!options.findings)
            return;
        for (; given < pages.size() && read[given].load(std::memory_order_acquire); ++given) {
            PageFindings &f = outcomes[given].findings;
            if (f.findings.empty())
                continue;
            counts.findingsGiven += qint64(f.findings.size());
            options.findings(f);
            f = PageFindings();
        }
    };
    std::atomic<size_t> next{0};
    std::atomic<qint64> done{0};
    const PageReader reader(plan, index, options, rootFd.get());
    auto work = [&](bool calling) {
        ReaderState state;
        const std::unique_ptr<PageRewriter> rewriter = options.rewriter ? options.rewriter() : nullptr;
        for (;;) {
            if (callbacks.cancelled())
                break;
            const size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= pages.size())
                break;
            reader.read(pages[k], state, outcomes[k], rewriter.get());
            read[k].store(true, std::memory_order_release);
            const qint64 n = done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (calling) {
                if (callbacks.progress && (n & 63) == 0)
                    callbacks.progress(n, qint64(pages.size()));
                giveFindings();
            }
        }
        if (rewriter)
            rewriter->finish();
    };
    int threads = options.threads > 0 ? options.threads : QThread::idealThreadCount();
    threads = std::max(1, std::min<int>(threads, int(pages.size() / 4) + 1));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work, false);
    work(true);
    for (std::thread &t : helpers)
        t.join();
    giveFindings();
    if (callbacks.progress)
        callbacks.progress(done.load(), qint64(pages.size()));

    qsizetype withFindings = 0;
    qsizetype edits = plan.fileEdits.size();
    for (const PageOutcome &o : outcomes) {
        withFindings += o.findings.findings.empty() ? 0 : 1;
        edits += o.edit.path.isEmpty() ? 0 : 1;
    }
    plan.linkFindings.reserve(plan.linkFindings.size() + size_t(withFindings));
    plan.fileEdits.reserve(edits);
    for (PageOutcome &o : outcomes) {
        ++counts.pages;
        counts.links += o.links;
        if (o.unreadable)
            ++counts.unreadable;
        if (!o.findings.findings.empty())
            plan.linkFindings.push_back(std::move(o.findings));
        if (!o.edit.path.isEmpty())
            plan.fileEdits.append(std::move(o.edit));
    }

    return counts;
}

} // namespace tw::site
