#include "apply.h"

#include "fsutil.h"
#include "journal.h"
#include "links.h"
#include "plan.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::site {

using namespace fsutil;

namespace {

std::pair<QByteArray, QByteArray> splitPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray(), path};
    return {path.left(slash), path.mid(slash + 1)};
}

Kind kindOfType(unsigned char type)
{
    switch (type) {
    case DT_DIR: return Kind::Folder;
    case DT_REG: return Kind::File;
    case DT_LNK: return Kind::Symlink;
    case DT_UNKNOWN: return Kind::Other;   // not comparable
    default: return Kind::Other;
    }
}

// The open folders from the site down to the folder of the current group.
// Groups come in post-order, so consecutive groups share most of the way:
// only the part that differs is opened again, one name at a time, never
// through a symbolic link. No path is resolved from the root per entry.
class FolderChain {
public:
    FolderChain(const Tree &tree, int rootFd) : m_tree(tree), m_rootFd(rootFd) {}
    ~FolderChain()
    {
        for (const auto &[entry, fd] : m_open)
            ::close(fd);
    }

    int open(std::uint32_t folder)
    {
        std::vector<std::uint32_t> way;
        for (std::uint32_t at = folder; at != 0; at = m_tree.entry(at).parent)
            way.push_back(at);
        std::reverse(way.begin(), way.end());
        size_t common = 0;
        while (common < way.size() && common < m_open.size() && m_open[common].first == way[common])
            ++common;
        while (m_open.size() > common) {
            ::close(m_open.back().second);
            m_open.pop_back();
        }
        for (size_t i = common; i < way.size(); ++i) {
            const int parentFd = m_open.empty() ? m_rootFd : m_open.back().second;
            const QByteArray name = m_tree.name(way[i]);
            const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return -1;
            m_open.emplace_back(way[i], fd);
        }
        return m_open.empty() ? m_rootFd : m_open.back().second;
    }

private:
    const Tree &m_tree;
    int m_rootFd;
    std::vector<std::pair<std::uint32_t, int>> m_open;
};

// The options a journal names: "folders", "links" (links were followed)
// or both.
QByteArray journalOptions(const Plan &plan, bool links)
{
    QByteArray options = plan.options.folders ? "folders" : "";
    if (links)
        options += options.isEmpty() ? "links" : ",links";
    return options;
}

// One page's rewrite on its way: made ready on any thread, then written.
struct PreparedRewrite {
    enum State { Ready, Left, Failed } state = Ready;
    QString reason;            // Left, Failed
    std::shared_ptr<const Fd> folder;   // shared by the pages of one folder
    int folderErrno = 0;       // why it could not be opened
    QByteArray name;
    QByteArray original;       // the bytes read
    QByteArray bytes;          // the new bytes
    struct stat st = {};
    QByteArray record;         // its journal record
    std::uint64_t inode = 0;   // of the file written (0: not known)

    // Ready for another page; the buffers keep their memory.
    void reset()
    {
        state = Ready;
        reason.clear();
        folder.reset();
        folderErrno = 0;
        original.resize(0);
        bytes.resize(0);
        record.resize(0);
        inode = 0;
    }
};

// Runs f(0) ... f(count - 1) on all cores (the calling thread too).
template <typename F>
void inParallel(size_t count, F &&f)
{
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < count;
             k = next.fetch_add(1, std::memory_order_relaxed))
            f(k);
    };
    const size_t threads = std::min<size_t>(count, size_t(std::max(1, QThread::idealThreadCount())));
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
        t.join();
}

struct Runner {
    const Plan &plan;
    const Callbacks &cb;
    JournalWriter &journal;
    ApplyResult &result;
    int rootFd;
    qint64 total = 0;
    qint64 stepsRun = 0;
    // Files and links replaced by a rewrite or a relink: their new inode
    // numbers, by path, so that their renames still know them.
    QHash<QByteArray, std::uint64_t> replaced;

    void progress(bool force = false)
    {
        if (cb.progress && (force || (stepsRun & 255) == 0))
            cb.progress(stepsRun, total);
    }

    void outcome(Op op, Status status, QByteArray from, QByteArray to, const QString &reason = {})
    {
        if (!cb.outcome)
            return;
        Outcome o;
        o.op = op;
        o.status = status;
        o.from = std::move(from);
        o.to = std::move(to);
        o.reason = reason;
        cb.outcome(o);
    }

    void leave(int step, bool failed, Op op, const QByteArray &from, const QByteArray &to, const QString &reason)
    {
        journal.left(step, failed, reason);
        if (failed)
            ++result.failed;
        else
            ++result.left;
        outcome(op, failed ? Status::Failed : Status::Left, from, to, reason);
    }

    // Rewrites every page of the plan, a batch at a time: the pages of a
    // batch are read, checked, edited and hashed on all cores; their
    // journal records are written and synced at once; then the pages are
    // replaced on all cores; then their outcomes are reported in order.
    void rewrites(int &step)
    {
        const qsizetype count = plan.fileEdits.size();
        constexpr qsizetype kBatch = 128;
        std::vector<PreparedRewrite> batch;
        for (qsizetype first = 0; first < count; first += kBatch) {
            if (cb.cancelled()) {
                result.cancelled = true;
                return;
            }
            const qsizetype n = std::min(kBatch, count - first);
            // The items of the last batch are used again, buffers and all.
            batch.resize(size_t(std::max<qsizetype>(n, qsizetype(batch.size()))));
            for (qsizetype k = 0; k < n; ++k)
                batch[size_t(k)].reset();
            // The batch's folders, each opened once.
            QByteArray lastFolder;
            std::shared_ptr<const Fd> lastFd;
            int lastErrno = 0;
            for (qsizetype k = 0; k < n; ++k) {
                const auto [folder, name] = splitPath(plan.fileEdits[first + k].path);
                if (!lastFd || folder != lastFolder) {
                    const int fd = openFolderAt(rootFd, folder);
                    lastErrno = fd < 0 ? errno : 0;
                    lastFd = std::make_shared<const Fd>(fd);
                    lastFolder = folder;
                }
                batch[size_t(k)].folder = lastFd;
                batch[size_t(k)].folderErrno = lastErrno;
                batch[size_t(k)].name = name;
            }
            inParallel(size_t(n), [&](size_t k) {
                prepare(plan.fileEdits[first + qsizetype(k)], batch[k]);
                if (batch[k].state == PreparedRewrite::Ready)
                    JournalWriter::appendRewriteRecord(batch[k].record, step + int(k), rewriteDigest(batch[k].original),
                                                       rewriteDigest(batch[k].bytes), plan.fileEdits[first + qsizetype(k)].edits);
            });

            bool anyReady = false;
            for (qsizetype k = 0; k < n; ++k) {
                const PreparedRewrite &r = batch[size_t(k)];
                if (r.state == PreparedRewrite::Ready) {
                    journal.addRecords(r.record);
                    anyReady = true;
                }
            }
            QString journalError;
            const bool synced = !anyReady || journal.sync(&journalError);
            if (synced && anyReady) {
                inParallel(size_t(n), [&](size_t k) { write(batch[k]); });
                // The renames over the pages, each folder synced once.
                const Fd *lastSynced = nullptr;
                for (qsizetype k = 0; k < n; ++k) {
                    const PreparedRewrite &r = batch[size_t(k)];
                    if (r.state == PreparedRewrite::Ready && r.folder.get() != lastSynced) {
                        lastSynced = r.folder.get();
                        ::fsync(lastSynced->get());
                    }
                }
            }

            for (qsizetype k = 0; k < n; ++k, ++step) {
                PreparedRewrite &r = batch[size_t(k)];
                const FileEdit &edit = plan.fileEdits[first + k];
                ++stepsRun;
                if (r.state == PreparedRewrite::Ready && !synced) {
                    r.state = PreparedRewrite::Failed;
                    r.reason = journalError;
                }
                if (r.state != PreparedRewrite::Ready) {
                    leave(step, r.state == PreparedRewrite::Failed, Op::Edit, edit.path, {}, r.reason);
                } else {
                    if (r.inode)
                        replaced.insert(edit.path, r.inode);
                    journal.done(step);
                    ++result.done;
                    outcome(Op::Edit, Status::Done, edit.path, {}, edit.reason);
                }
                progress(true);
            }
        }
    }

    // Reports a page rewritten as it was read.
    void rewritten(const FileEdit &edit)
    {
        ++stepsRun;
        switch (edit.made) {
        case Status::Done:
            if (edit.inode)
                replaced.insert(edit.path, edit.inode);
            ++result.done;
            outcome(Op::Edit, Status::Done, edit.path, {}, edit.reason);
            break;
        case Status::Left:
        case Status::Failed:
            ++(edit.made == Status::Failed ? result.failed : result.left);
            outcome(Op::Edit, edit.made, edit.path, {}, edit.why);
            break;
        default:   // not reached: the run was stopped before its turn
            break;
        }
        progress();
    }

    // The relinks from step `step` on, then the renames, then the
    // journal's end.
    void relinksAndRenames(int step, int firstRename)
    {
        for (const Relink &link : plan.relinks) {
            if (result.cancelled || cb.cancelled()) {
                result.cancelled = true;
                break;
            }
            ++stepsRun;
            relink(step++, link);
            progress();
        }
        if (!result.cancelled)
            renames(firstRename);
        progress(true);
        if (result.cancelled)
            journal.markCancelled();
        QString error;
        if (!journal.finish(&error))
            result.error = error;
    }

    // Reads a page, checks it is as planned, makes its new bytes and the
    // digests of both. Any thread.
    void prepare(const FileEdit &edit, PreparedRewrite &r) const
    {
        auto leaveIt = [&](bool failed, QString reason) {
            r.state = failed ? PreparedRewrite::Failed : PreparedRewrite::Left;
            r.reason = std::move(reason);
            r.bytes = QByteArray();
        };
        if (!r.folder->valid())
            return leaveIt(true, QStringLiteral("cannot open its folder: ") + errnoText(r.folderErrno));
        QByteArray &bytes = r.original;
        if (!readFileAt(r.folder->get(), r.name, &bytes, &r.st)) {
            const int e = errno;
            return leaveIt(e != ENOENT && e != ELOOP && e != EINVAL,
                           e == ENOENT ? QStringLiteral("the file is gone since it was read")
                                       : QStringLiteral("cannot read it: ") + errnoText(e));
        }
        const qint64 mtimeNs = qint64(r.st.st_mtim.tv_sec) * 1000000000 + r.st.st_mtim.tv_nsec;
        const bool same = (edit.size < 0 || edit.size == qint64(bytes.size())) && (edit.mtimeNs < 0 || edit.mtimeNs == mtimeNs)
            && editedBytes(bytes, edit.edits, r.bytes);
        if (!same)
            return leaveIt(false, QStringLiteral("the file changed since it was read"));
    }

    // Replaces a page made ready by its new bytes (written beside it,
    // synced, renamed over it, its permissions kept). Any thread.
    void write(PreparedRewrite &r) const
    {
        if (r.state != PreparedRewrite::Ready)
            return;
        // Only renames ask for the new inode (of a file they rename).
        if (const int e = replaceFileAt(r.folder->get(), r.name, r.bytes, r.st, plan.renames.empty() ? nullptr : &r.inode,
                                        false)) {
            r.state = PreparedRewrite::Failed;
            r.reason = QStringLiteral("cannot write it: ") + errnoText(e);
        }
    }

    void noteReplaced(int folderFd, const QByteArray &name, const QByteArray &path)
    {
        struct stat st;
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            replaced.insert(path, st.st_ino);
    }

    bool sameEntry(const Tree::Entry &e, const Listing::Item &now, const QByteArray &folder, QByteArrayView name) const
    {
        if (now.type != DT_UNKNOWN && kindOfType(now.type) != e.kind)
            return false;
        if (now.inode == e.inode)
            return true;
        if (replaced.isEmpty())
            return false;
        QByteArray path = folder;
        if (!path.isEmpty())
            path += '/';
        path += name;
        auto it = replaced.constFind(path);
        return it != replaced.cend() && *it == now.inode;
    }

    void relink(int step, const Relink &link)
    {
        const auto [folder, name] = splitPath(link.path);
        Fd folderFd(openFolderAt(rootFd, folder));
        QByteArray target;
        if (!folderFd.valid() || !readSymlinkAt(folderFd.get(), name, &target))
            return leave(step, false, Op::Relink, link.path, link.newTarget,
                         QStringLiteral("the link is gone since it was read"));
        if (target != link.oldTarget)
            return leave(step, false, Op::Relink, link.path, link.newTarget,
                         QStringLiteral("the link changed since it was read"));
        if (const int e = replaceSymlinkAt(folderFd.get(), name, link.newTarget))
            return leave(step, true, Op::Relink, link.path, link.newTarget, errnoText(e));
        noteReplaced(folderFd.get(), name, link.path);
        journal.done(step);
        ++result.done;
        outcome(Op::Relink, Status::Done, link.path, link.newTarget);
    }

    static void appendJoined(QByteArray &out, const QByteArray &folder, QByteArrayView name)
    {
        if (!folder.isEmpty()) {
            out += folder;
            out += '/';
        }
        out += name;
    }

    void renames(int firstStep)
    {
        Outcome done;
        done.op = Op::Rename;
        done.status = Status::Done;
        const Tree &tree = plan.tree;
        FolderChain chain(tree, rootFd);
        Listing listing;
        int step = firstStep;
        for (const RenameGroup &g : plan.groups) {
            if (cb.cancelled()) {
                result.cancelled = true;
                return;
            }
            const QByteArray from = tree.path(g.folder);
            const QByteArray to = plan.finalPath(g.folder);
            const int fd = chain.open(g.folder);
            const bool listed = fd >= 0 && listing.read(fd);
            const int openErrno = errno;
            for (std::uint32_t i = g.first; i < g.first + g.count; ++i, ++step) {
                if (cb.cancelled()) {
                    result.cancelled = true;
                    return;
                }
                const Rename &r = plan.renames[i];
                const QByteArrayView oldName = tree.nameView(r.entry);
                const QByteArrayView newName = plan.newNameView(r);
                ++stepsRun;
                if (!listed) {
                    // Gone, or turned into something that is not a folder:
                    // changed since the scan. Anything else is a failure.
                    leave(step, openErrno != ENOENT && openErrno != ELOOP && openErrno != ENOTDIR, Op::Rename, joined(from, oldName), joined(to, newName),
                          QStringLiteral("cannot open its folder: ") + errnoText(openErrno));
                    continue;
                }
                // The entry read by the scan must still be there, the same
                // entry of the same kind.
                const Tree::Entry &e = tree.entry(r.entry);
                const Listing::Item *now = listing.find(oldName);
                QString why;
                if (!now)
                    why = QStringLiteral("it was removed or renamed since it was read");
                else if (!sameEntry(e, *now, from, oldName))
                    why = QStringLiteral("it was replaced since it was read");
                else if (listing.contains(newName))
                    why = QStringLiteral("another entry took the name \"%1\" since it was read").arg(shownPath(newName.toByteArray()));
                if (!why.isEmpty()) {
                    leave(step, false, Op::Rename, joined(from, oldName), joined(to, newName), why);
                    progress();
                    continue;
                }
                QString detail;
                const int err = renameEntry(fd, tree.root, from, oldName, newName, &detail);
                if (err) {
                    leave(step, err != EEXIST && err != ENOENT, Op::Rename, joined(from, oldName), joined(to, newName),
                          detail);
                } else {
                    // (The listing is not brought up to date: the plan
                    // holds no two renames to one name, and the rename
                    // itself never replaces.)
                    journal.done(step);
                    ++result.done;
                    if (cb.outcome) {
                        // One outcome object, its buffers used again.
                        done.from.resize(0);
                        appendJoined(done.from, from, oldName);
                        done.to.resize(0);
                        appendJoined(done.to, to, newName);
                        cb.outcome(done);
                    }
                }
                progress();
            }
        }
    }
};

// What the reading threads of applyReadingOnce share.
struct ReadingRun {
    explicit ReadingRun(const Plan &p) : plan(p) {}

    const Plan &plan;
    std::mutex mutex;
    std::unique_ptr<JournalWriter> journal;   // begun with the first change
    bool tried = false;   // to begin it
    bool started = false; // and it was begun
    QString error;        // the journal could not be begun
    int firstRename = 0;

    // Begins the journal unless that was tried: the whole plan but its
    // pages, synced. Under the mutex while threads read.
    bool begin()
    {
        if (std::exchange(tried, true))
            return started;
        journal = JournalWriter::begin(plan.tree.root, "tarnwick-site", journalOptions(plan, true), &error);
        if (!journal)
            return false;
        firstRename = journal->addPlan(plan);   // (no pages in it yet)
        started = journal->startSteps(&error);
        return started;
    }
};

// Rewrites the pages one reading thread reads, a batch at a time: each
// page's edits are made and hashed and its journal record made as soon
// as it is read; the batch's records are synced at once; then its pages
// are replaced.
class ReadingRewriter final : public PageRewriter
{
public:
    explicit ReadingRewriter(ReadingRun &run) : m_run(run) {}

    void take(FileEdit &edit, QByteArrayView bytes, const struct stat &st, int folderFd,
              std::uint32_t folderEntry) override
    {
        if (m_count > 0 && folderEntry != m_folderEntry)
            finish();
        if (m_count == 0) {
            // The reader closes its folder when it moves on.
            m_folder = Fd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
            m_folderErrno = m_folder.valid() ? 0 : errno;
            m_folderEntry = folderEntry;
        }
        if (m_items.size() == m_count)
            m_items.emplace_back();
        Item &item = m_items[m_count++];
        item.edit = &edit;
        item.st = st;
        const auto [folder, name] = splitPath(edit.path);
        item.name = name;
        if (!editedBytes(bytes, edit.edits, item.bytes)) {   // the edits were found in these very bytes
            edit.made = Status::Failed;
            edit.why = QStringLiteral("its edits do not fit its bytes");
        } else {
            std::lock_guard<std::mutex> lock(m_run.mutex);
            if (m_run.begin()) {
                edit.step = m_run.journal->addRewrite(folder, name);
            } else {
                edit.made = Status::Failed;
                edit.why = m_run.error;
            }
        }
        if (edit.made == Status::Planned)
            JournalWriter::appendRewriteRecord(m_records, edit.step, rewriteDigest(bytes), rewriteDigest(item.bytes),
                                               edit.edits);
        // The journal has them now.
        edit.edits = QList<ByteEdit>();
        edit.editBytes = QByteArray();
        if (m_count == kBatch)
            finish();
    }

    void finish() override
    {
        if (m_count == 0)
            return;
        bool synced = true;
        QString journalError;
        if (!m_records.isEmpty()) {
            std::lock_guard<std::mutex> lock(m_run.mutex);
            m_run.journal->addRecords(m_records);
            synced = m_run.journal->sync(&journalError);
        }
        m_records.resize(0);
        const bool askInode = !m_run.plan.renames.empty();
        bool replacedAny = false;
        for (size_t k = 0; k < m_count; ++k) {
            FileEdit &edit = *m_items[k].edit;
            if (edit.made != Status::Planned)
                continue;
            int e = 0;
            if (!synced) {
                edit.why = journalError;
            } else if (!m_folder.valid()) {
                e = m_folderErrno;
            } else {
                e = replaceFileAt(m_folder.get(), m_items[k].name, m_items[k].bytes, m_items[k].st,
                                  askInode ? &edit.inode : nullptr, false);
                replacedAny = replacedAny || !e;
            }
            if (synced && !e) {
                edit.made = Status::Done;
            } else {
                edit.made = Status::Failed;
                if (e)
                    edit.why = QStringLiteral("cannot write it: ") + errnoText(e);
            }
        }
        if (replacedAny)
            ::fsync(m_folder.get());   // the batch's renames, all in this folder
        {
            std::lock_guard<std::mutex> lock(m_run.mutex);
            for (size_t k = 0; k < m_count; ++k) {
                const FileEdit &edit = *m_items[k].edit;
                if (edit.step < 0)
                    continue;
                if (edit.made == Status::Done)
                    m_run.journal->done(edit.step);
                else
                    m_run.journal->left(edit.step, edit.made == Status::Failed, edit.why);
            }
        }
        m_count = 0;
        m_folder = Fd();
    }

private:
    static constexpr size_t kBatch = 64;
    struct Item {
        FileEdit *edit = nullptr;
        QByteArray name;
        QByteArray bytes;   // the new bytes (its buffer used again)
        struct stat st = {};
    };
    ReadingRun &m_run;
    std::vector<Item> m_items;
    size_t m_count = 0;
    QByteArray m_records;   // the batch's journal records
    Fd m_folder;            // the batch's folder (all its pages are in one)
    int m_folderErrno = 0;
    std::uint32_t m_folderEntry = 0;
};

} // namespace

ApplyResult apply(const Plan &plan, const Callbacks &callbacks, JournalWriter *journalIn)
{
    ApplyResult result;
    result.left = plan.leftCount();
    if (plan.changeCount() == 0)
        return result;

    std::unique_ptr<JournalWriter> own;
    JournalWriter *journal = journalIn;
    if (!journal) {
        own = JournalWriter::begin(plan.tree.root, "tarnwick-site",
                                   journalOptions(plan, !plan.fileEdits.isEmpty() || !plan.relinks.isEmpty()),
                                   &result.error);
        if (!own)
            return result;
        journal = own.get();
    }
    const int firstRename = journal->addPlan(plan);
    if (!journal->startSteps(&result.error))
        return result;
    result.journal = journal->file();

    const int rootFd = ::open(plan.tree.root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        result.error = QStringLiteral("cannot open %1: %2").arg(shownPath(plan.tree.root), errnoText(errno));
        journal->finish();
        return result;
    }
    Fd rootCloser(rootFd);
    Runner run{plan, callbacks, *journal, result, rootFd, 0, 0, {}};
    run.total = plan.changeCount();
    run.progress(true);

    int step = 0;
    run.rewrites(step);
    run.relinksAndRenames(step, firstRename);
    return result;
}

ApplyResult applyReadingOnce(Plan &plan, LinkOptions linkOptions, const Callbacks &callbacks, LinkCounts *counts)
{
    ReadingRun reading(plan);
    linkOptions.rewriter = [&reading] { return std::make_unique<ReadingRewriter>(reading); };
    const LinkCounts read = planLinks(plan, linkOptions, callbacks);
    if (counts)
        *counts = read;

    ApplyResult result;
    // Findings given as they came are not kept in the plan.
    result.left = plan.leftCount() + (linkOptions.findings ? read.unreadable : 0);
    if (!reading.tried && (plan.changeCount() == 0 || callbacks.cancelled())) {
        result.cancelled = callbacks.cancelled();   // before the first change
        return result;
    }
    if (!reading.begin()) {
        result.error = reading.error;   // nothing was changed
        return result;
    }
    JournalWriter &journal = *reading.journal;
    result.journal = journal.file();
    const int rootFd = ::open(plan.tree.root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        result.error = QStringLiteral("cannot open %1: %2").arg(shownPath(plan.tree.root), errnoText(errno));
    Fd rootCloser(rootFd);
    Runner run{plan, callbacks, journal, result, rootFd, 0, 0, {}};
    run.total = plan.changeCount();
    run.progress(true);
    for (const FileEdit &edit : plan.fileEdits)
        run.rewritten(edit);
    if (rootFd < 0) {
        journal.finish();
        return result;
    }
    // The relinks are the plan's first steps, the pages its last.
    int step = 0;
    run.relinksAndRenames(step, reading.firstRename);
    return result;
}

} // namespace tw::site
