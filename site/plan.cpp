/*
 * Turns a scanned tree into a plan of lowercase renames and reports it. makePlan lowers each
 * eligible name folder by folder and records unreadable folders, undecodable names and clashes
 * where a lowered name meets another entry's name; accepted new names go into one arena. It then
 * gathers renames into per-folder groups in post-order, and indexRenames maps entries back to them
 * for renameOf, finalName and finalPath. report and allProblems turn the stored problems, per-page
 * link findings, file edits, relinks and renames into Outcome or Problem values, and editedBytes
 * applies checked byte edits to a file's content.
 */
#include "plan.h"
#include "fsutil.h"

#include "lowering.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace tw::site {

using fsutil::joined;

std::optional<QByteArray> loweredName(QByteArrayView name)
{
    // loweredAscii's result, when it has one, is returned as is; otherwise a name that is not
    // valid UTF-8 gets no lowered form.
    if (auto ascii = loweredAscii(name))
        return ascii;
    if (!name.isValidUtf8())
        return std::nullopt;
    // The rule the main window lowers by; plain ASCII above is the same
    // rule without the round trip through UTF-16.
    return tw::lowered(QString::fromUtf8(name)).toUtf8();
}

// ------------------------------------------------------------------ Plan

QByteArrayView Plan::newNameView(const Rename &r) const
{
    // A rename's new name is newLength bytes of the arena from newOffset, as addName stored it.
    return QByteArrayView(m_arena.data() + r.newOffset, r.newLength);
}

QByteArray Plan::newName(const Rename &r) const
{
    return newNameView(r).toByteArray();
}

const Rename *Plan::renameOf(qsizetype entry) const
{
    // m_renameOf holds a rename's index plus one, so 0 means the entry is not renamed; an entry
    // outside the map is not renamed either.
    if (entry < 0 || size_t(entry) >= m_renameOf.size() || m_renameOf[size_t(entry)] == 0)
        return nullptr;
    return &renames[m_renameOf[size_t(entry)] - 1];
}

QByteArray Plan::finalName(qsizetype entry) const
{
    if (const Rename *r = renameOf(entry))
        return newName(*r);
    return tree.name(entry);
}

QByteArray Plan::finalPath(qsizetype entry) const
{
    QList<QByteArrayView> parts;
    // Walks from the entry up through its parents, stopping before entry 0, so that entry's own
    // name is left out and entry 0 yields an empty path; each step takes the new name if that
    // entry is renamed. E.g. "Docs/Intro.HTM" with both renamed gives "docs/intro.htm".
    for (qsizetype at = entry; at > 0; at = tree.entry(at).parent) {
        const Rename *r = renameOf(at);
        parts.prepend(r ? newNameView(*r) : tree.nameView(at));
    }
    QByteArray out;
    for (const QByteArrayView &p : parts) {
        if (!out.isEmpty())
            out += '/';
        out += p;
    }
    return out;
}

bool editedBytes(QByteArrayView bytes, const QList<ByteEdit> &edits, QByteArray &out)
{
    // A first pass checks every edit before anything is written: each must start at or after the
    // previous one's end, lie inside bytes and find its original there; any failure returns false
    // with out untouched. The pass also sums the final size.
    qsizetype size = bytes.size();
    qint64 at = 0;
    for (const ByteEdit &b : edits) {
        if (b.offset < at || b.offset + b.original.size() > bytes.size()
            || bytes.sliced(b.offset, b.original.size()) != b.original)
            return false;
        size += b.replacement.size() - b.original.size();
        at = b.offset + b.original.size();
    }
    // The second pass copies the bytes between edits and each replacement. E.g. "abcdef" with "cd"
    // at 2 replaced by "XYZ" sizes out to 6 - 2 + 3 = 7 and gives "abXYZef".
    out.resize(size);
    char *to = out.data();
    at = 0;
    auto put = [&to](QByteArrayView piece) {
        std::memcpy(to, piece.data(), size_t(piece.size()));
        to += piece.size();
    };
    for (const ByteEdit &b : edits) {
        put(bytes.sliced(at, b.offset - at));
        put(b.replacement);
        at = b.offset + b.original.size();
    }
    put(bytes.sliced(at));
    return true;
}

std::uint32_t Plan::addName(QByteArrayView name)
{
    // New names are appended to one arena; a Rename keeps only the returned offset and the name's
    // length.
    const auto offset = std::uint32_t(m_arena.size());
    m_arena.insert(m_arena.end(), name.begin(), name.end());
    return offset;
}

void Plan::indexRenames()
{
    // Rebuilt whole: every entry first maps to 0, then each rename's entry to its index plus one.
    // It has to run once renames is complete, or renameOf answers from an outdated map.
    m_renameOf.assign(size_t(tree.size()), 0);
    for (size_t i = 0; i < renames.size(); ++i)
        m_renameOf[renames[i].entry] = std::uint32_t(i + 1);
}

qsizetype Plan::memoryBytes() const
{
    // An estimate from capacities, so reserved but unused room counts too.
    return tree.memoryBytes() + qsizetype(renames.capacity() * sizeof(Rename) + groups.capacity() * sizeof(RenameGroup)
                                          + m_arena.capacity() + m_renameOf.capacity() * sizeof(std::uint32_t));
}

qsizetype Plan::leftCount() const
{
    // Only clashes, undecodable names and unreadable folders count as left undone, and among link
    // findings only Unreadable ones.
    qsizetype n = 0;
    for (const Problem &p : problems) {
        if (p.op == Op::Clash || p.op == Op::Undecodable || p.op == Op::Unreadable)
            ++n;
    }
    for (const PageFindings &page : linkFindings) {
        for (const PageFindings::Finding &f : page.findings)
            n += f.op == Op::Unreadable ? 1 : 0;
    }
    return n;
}

qsizetype Plan::problemCount() const
{
    // Every stored problem plus every link finding, whatever its op.
    qsizetype n = problems.size();
    for (const PageFindings &page : linkFindings)
        n += qsizetype(page.findings.size());
    return n;
}

QList<Problem> Plan::allProblems() const
{
    // Stored problems come first, then each page's findings in page order, each made into a
    // Problem.
    QList<Problem> out = problems;
    out.reserve(problemCount());
    for (const PageFindings &page : linkFindings) {
        for (const PageFindings::Finding &f : page.findings)
            out.append(page.problem(f));
    }
    return out;
}

namespace {

// One text shared by every finding of its kind.
const QString &caseDiffersReason()
{
    // Built once; assigning it shares its data instead of building a new string for each finding.
    static const QString text = QStringLiteral("its case differs from its target's (broken on a case-sensitive server)");
    return text;
}

const QString &danglingReason()
{
    static const QString text = QStringLiteral("leads to nothing");
    return text;
}

// A finding's reason, and the link it is about, into `reason` and `other`
// (whose buffers are used again when nobody else holds them).
void describe(const PageFindings &page, const PageFindings::Finding &f, QString &reason, QByteArray &other)
{
    // A finding's detail and its written link are read as offsets and lengths into page.text.
    const QByteArrayView detail(page.text.constData() + f.detail, f.detailLength);
    switch (f.op) {
    case Op::CaseDiffers: reason = caseDiffersReason(); break;
    case Op::Dangling: reason = danglingReason(); break;
    case Op::Ambiguous: reason = QStringLiteral("it matches ") + QString::fromUtf8(detail); break;
    // Ops other than these three take the detail text itself as the reason.
    default: reason = QString::fromUtf8(detail); break;
    }
    other.resize(f.writtenLength);
    std::memcpy(other.data(), page.text.constData() + f.written, f.writtenLength);
}

bool isFinding(Op op)
{
    // Dangling, ambiguous and case-differing links are findings; any other op is reported with
    // status Left.
    return op == Op::Dangling || op == Op::Ambiguous || op == Op::CaseDiffers;
}

} // namespace

Problem PageFindings::problem(const Finding &f) const
{
    Problem p;
    p.op = f.op;
    p.path = path;
    describe(*this, f, p.reason, p.other);
    p.line = f.line;
    return p;
}

Outcome Plan::outcomeOf(const Problem &p)
{
    Outcome o;
    o.op = p.op;
    o.status = isFinding(p.op) ? Status::Finding : Status::Left;
    o.from = p.path;
    o.to = p.other;
    o.reason = p.reason;
    o.line = p.line;
    return o;
}

void Plan::reportFindings(const PageFindings &page, const Callbacks &callbacks)
{
    if (!callbacks.outcome)
        return;
    // One outcome object for all findings of the page, its buffers used again.
    Outcome o;
    o.from = page.path;
    for (const PageFindings::Finding &f : page.findings) {
        o.op = f.op;
        o.status = isFinding(f.op) ? Status::Finding : Status::Left;
        o.line = f.line;
        describe(page, f, o.reason, o.to);
        callbacks.outcome(o);
    }
}

void Plan::report(const Callbacks &callbacks, bool withProblems) const
{
    if (!callbacks.outcome)
        return;
    // Problems and findings come only when asked for; file edits, relinks and renames are always
    // reported.
    if (withProblems) {
        for (const Problem &p : problems)
            callbacks.outcome(outcomeOf(p));
        for (const PageFindings &page : linkFindings)
            reportFindings(page, callbacks);
    }
    for (const FileEdit &e : fileEdits) {
        Outcome o;
        o.op = Op::Edit;
        o.from = e.path;
        o.reason = e.reason;
        callbacks.outcome(o);
    }
    for (const Relink &l : relinks) {
        Outcome o;
        o.op = Op::Relink;
        o.from = l.path;
        o.to = l.newTarget;
        callbacks.outcome(o);
    }
    Outcome o;
    o.op = Op::Rename;
    for (const RenameGroup &g : groups) {
        // from is the folder's current path and to its path after every rename, so a renamed
        // parent folder shows its new name only in to.
        const QByteArray from = tree.path(g.folder);
        const QByteArray to = finalPath(g.folder);
        for (std::uint32_t i = g.first; i < g.first + g.count; ++i) {
            const Rename &r = renames[i];
            o.from = joined(from, tree.nameView(r.entry));
            o.to = joined(to, newNameView(r));
            callbacks.outcome(o);
        }
    }
}

// ------------------------------------------------------------------ makePlan

namespace {

struct Candidate {
    QByteArrayView finalName;   // the name it bears after the plan
    std::uint32_t entry;
    bool changes;
    QByteArray lowered;         // storage for finalName when it changes
};

} // namespace

Plan makePlan(Tree treeIn, const PlanOptions &options)
{
    Plan plan;
    plan.tree = std::move(treeIn);
    plan.options = options;
    const Tree &tree = plan.tree;

    // Each folder that could not be read becomes an Unreadable problem carrying the system's error
    // text.
    for (const Tree::ReadError &e : tree.readErrors()) {
        Problem p;
        p.op = Op::Unreadable;
        p.path = tree.path(e.entry);
        p.reason = QStringLiteral("cannot read the folder: ") + QString::fromLocal8Bit(std::strerror(e.sysErrno));
        plan.problems.append(p);
    }

    // Each folder's entries: decide the new names and find the clashes.
    // The result per entry goes to newOf (index + 1 into the plan's
    // renames, taken in post-order below).
    std::vector<std::pair<std::uint32_t, std::uint16_t>> newOf(size_t(tree.size()), {0, 0});
    // renamed marks entries whose rename was accepted; newOf keeps their arena offset plus one and
    // their length until the post-order pass turns them into Renames.
    std::vector<bool> renamed(size_t(tree.size()), false);
    std::vector<Candidate> block;
    for (qsizetype f = 0; f < tree.size(); ++f) {
        const Tree::Entry &folder = tree.entry(f);
        // Names are compared only within one folder, so only folders with children are examined.
        if (folder.kind != Kind::Folder || folder.childCount == 0)
            continue;
        block.clear();
        bool anyChange = false;
        for (std::uint32_t c = folder.firstChild; c < folder.firstChild + folder.childCount; ++c) {
            const Tree::Entry &e = tree.entry(c);
            // Every child enters the block with its current name, even one excluded, under version
            // control or not eligible, so a name it holds still counts against a lowered one.
            Candidate cand{tree.nameView(c), c, false, {}};
            const bool eligible = e.kind != Kind::Folder || options.folders;
            if (eligible && !(e.flags & (Excluded | VersionControl))) {
                if (e.flags & Undecodable) {
                    Problem p;
                    p.op = Op::Undecodable;
                    p.path = tree.path(c);
                    p.reason = QStringLiteral("the name is not valid UTF-8; left alone");
                    plan.problems.append(p);
                } else if (auto low = loweredName(cand.finalName); low && *low != cand.finalName) {
                    cand.lowered = std::move(*low);
                    cand.finalName = cand.lowered;
                    cand.changes = true;
                    anyChange = true;
                }
            }
            block.push_back(std::move(cand));
        }
        // A folder where nothing changes has no new clash to find.
        if (!anyChange)
            continue;
        // Views into `lowered` stay valid: a QByteArray's data does not move
        // with the Candidate.
        std::vector<std::uint32_t> order(block.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = std::uint32_t(i);
        // Sorting indices by final name puts every entry bound for one name side by side; each run
        // [i, j) of equal names is then judged together.
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return block[a].finalName < block[b].finalName; });
        for (size_t i = 0; i < order.size();) {
            size_t j = i + 1;
            while (j < order.size() && block[order[j]].finalName == block[order[i]].finalName)
                ++j;
            for (size_t k = i; k < j; ++k) {
                const Candidate &c = block[order[k]];
                if (!c.changes)
                    continue;
                // A change in a run of two or more is a clash, and that entry is not renamed. E.g.
                // "Notes.txt" and "NOTES.TXT" both becoming "notes.txt" each get a Clash naming
                // the other; an existing "notes.txt" makes each of them "already taken" instead.
                if (j - i > 1) {
                    // Name the entry that holds the name, or else one
                    // that wants it too.
                    std::uint32_t other = 0;
                    bool held = false;
                    for (size_t m = i; m < j; ++m) {
                        const Candidate &o = block[order[m]];
                        if (o.entry == c.entry)
                            continue;
                        if (!o.changes) {
                            other = o.entry;
                            held = true;
                            break;
                        }
                        if (!other)
                            other = o.entry;
                    }
                    Problem p;
                    p.op = Op::Clash;
                    p.path = tree.path(c.entry);
                    p.other = c.finalName.toByteArray();
                    p.reason = held ? QStringLiteral("\"%1\" is already taken by %2")
                                          .arg(shownPath(p.other), shownPath(tree.path(other)))
                                    : QStringLiteral("%1 would get the same name \"%2\"")
                                          .arg(shownPath(tree.path(other)), shownPath(p.other));
                    plan.problems.append(p);
                    continue;
                }
                // A unique final name is stored in the arena; the offset is kept plus one and
                // taken back in the group pass.
                const std::uint32_t offset = plan.addName(c.finalName);
                newOf[c.entry] = {offset + 1, std::uint16_t(c.finalName.size())};
                renamed[c.entry] = true;
            }
            i = j;
        }
    }

    // Groups in post-order: a folder's group comes after the groups of
    // every folder inside it.
    struct Step {
        std::uint32_t folder;
        std::uint32_t next;
    };
    std::vector<Step> stack;
    // An explicit stack walks the tree from entry 0: each Step holds a folder and its next child
    // to visit, and a child folder with children is pushed and finished before its parent goes on.
    stack.push_back({0, tree.entry(0).firstChild});
    while (!stack.empty()) {
        Step &top = stack.back();
        const Tree::Entry &fe = tree.entry(top.folder);
        if (top.next < fe.firstChild + fe.childCount) {
            const std::uint32_t c = top.next++;
            const Tree::Entry &e = tree.entry(c);
            if (e.kind == Kind::Folder && e.childCount > 0)
                stack.push_back({c, e.firstChild});
            continue;
        }
        // Once all of a folder's children are visited, the renames of its direct children are
        // appended in child order as one run from g.first. E.g. for A/B/x under entry 0, with A, B
        // and x renamed, the groups come B (x), then A (B), then entry 0 (A).
        RenameGroup g{top.folder, std::uint32_t(plan.renames.size()), 0};
        for (std::uint32_t c = fe.firstChild; c < fe.firstChild + fe.childCount; ++c) {
            if (!renamed[c])
                continue;
            plan.renames.push_back({c, newOf[c].first - 1, newOf[c].second});
            ++g.count;
        }
        // A folder none of whose children is renamed gets no group.
        if (g.count)
            plan.groups.push_back(g);
        stack.pop_back();
    }
    // The renames are final here, so the entry map is built last.
    plan.indexRenames();
    return plan;
}

} // namespace tw::site
