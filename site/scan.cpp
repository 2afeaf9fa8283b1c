// Scan: one pass over the tree, depth first, each folder read completely
// (its entries stored side by side) before any of its subfolders is
// entered. Only one descriptor per level is open at a time.

#include "scan.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::site {

// ------------------------------------------------------------------ Tree

QByteArrayView Tree::nameView(qsizetype i) const
{
    // The view points into the arena vector, so any later add that grows the arena can leave it
    // dangling.
    const Entry &e = entry(i);
    return QByteArrayView(m_arena.data() + e.nameOffset, e.nameLength);
}

QByteArray Tree::name(qsizetype i) const
{
    return nameView(i).toByteArray();
}

QByteArray Tree::path(qsizetype i) const
{
    // Collect the names upwards, then join them root first.
    qsizetype length = 0;
    int depth = 0;
    for (qsizetype at = i; at > 0; at = entry(at).parent) {
        length += entry(at).nameLength + 1;
        ++depth;
    }
    if (depth == 0)
        return {};
    QByteArray out(length - 1, Qt::Uninitialized);
    qsizetype end = out.size();
    for (qsizetype at = i; at > 0; at = entry(at).parent) {
        const Entry &e = entry(at);
        end -= e.nameLength;
        std::memcpy(out.data() + end, m_arena.data() + e.nameOffset, e.nameLength);
        // Every name but the first gets a slash in front of it.
        if (end > 0)
            out[--end] = '/';
    }
    return out;
}

// readFolder adds a folder's entries one after another, so each folder's children form the single
// contiguous index range that setChildren records.
std::uint32_t Tree::add(std::uint32_t parent, QByteArrayView name, Kind kind, std::uint64_t inode,
                        std::uint8_t flags)
{
    Entry e;
    e.parent = parent;
    e.nameOffset = std::uint32_t(m_arena.size());
    e.nameLength = std::uint16_t(name.size());
    e.firstChild = 0;
    e.childCount = 0;
    e.inode = inode;
    e.kind = kind;
    e.flags = flags;
    m_arena.insert(m_arena.end(), name.begin(), name.end());
    m_entries.push_back(e);
    return std::uint32_t(m_entries.size() - 1);
}

void Tree::setChildren(std::uint32_t folder, std::uint32_t first, std::uint32_t count)
{
    m_entries[folder].firstChild = first;
    m_entries[folder].childCount = count;
}

void Tree::markUnreadable(std::uint32_t folder, int sysErrno)
{
    m_entries[folder].flags |= Unreadable;
    m_errors.push_back({folder, sysErrno});
}

void Tree::reserve(qsizetype entries, qsizetype nameBytes)
{
    m_entries.reserve(size_t(entries));
    m_arena.reserve(size_t(nameBytes));
}

// Counts capacities, not sizes, so reserved but unused space is included.
qsizetype Tree::memoryBytes() const
{
    return qsizetype(m_entries.capacity() * sizeof(Entry) + m_arena.capacity()
                     + m_errors.capacity() * sizeof(ReadError)) + root.capacity();
}

// ------------------------------------------------------------------ globs

bool isVersionControlName(QByteArrayView name)
{
    // An exact, case-sensitive comparison of the name's bytes.
    return name == ".git" || name == ".hg" || name == ".svn" || name == "CVS" || name == "_darcs";
}

namespace {

// [...] at glob[gi] (just past '['): does c match? Sets *end past ']'.
// A class that never closes is taken as a literal '['.
bool classMatches(QByteArrayView glob, qsizetype gi, char c, qsizetype *end, bool *valid)
{
    // A ']' right after '[' or '[!' is taken as a member, because of the first flag. Ranges
    // compare unsigned bytes; for example, "[a-c]" matches 'b'. A class never matches '/', even
    // when negated.
    qsizetype i = gi;
    bool negate = false;
    if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) {
        negate = true;
        ++i;
    }
    bool matched = false;
    bool first = true;
    while (i < glob.size() && (first || glob[i] != ']')) {
        first = false;
        const auto lo = static_cast<unsigned char>(glob[i]);
        // A '-' just before ']' is literal, so "[a-]" matches 'a' or '-'.
        if (i + 2 < glob.size() && glob[i + 1] == '-' && glob[i + 2] != ']') {
            const auto hi = static_cast<unsigned char>(glob[i + 2]);
            const auto uc = static_cast<unsigned char>(c);
            if (uc >= lo && uc <= hi)
                matched = true;
            i += 3;
        } else {
            if (static_cast<unsigned char>(c) == lo)
                matched = true;
            ++i;
        }
    }
    if (i >= glob.size()) {
        *valid = false;
        return false;
    }
    *valid = true;
    *end = i + 1;
    return matched != negate && c != '/';
}

bool globMatch(QByteArrayView g, qsizetype gi, QByteArrayView s, qsizetype si)
{
    while (gi < g.size()) {
        const char gc = g[gi];
        if (gc == '*') {
            const bool doubleStar = gi + 1 < g.size() && g[gi + 1] == '*';
            if (doubleStar) {
                gi += 2;
                // "**/" also matches no folder at all.
                if (gi < g.size() && g[gi] == '/') {
                    if (globMatch(g, gi + 1, s, si))
                        return true;
                }
                // '**' tries every remaining suffix, the empty one included.
                for (qsizetype k = si; k <= s.size(); ++k) {
                    if (globMatch(g, gi, s, k))
                        return true;
                }
                return false;
            }
            ++gi;
            // k may stop at a slash's own index: the star then ends just before the slash, and the
            // pattern continues at it.
            for (qsizetype k = si; k <= s.size(); ++k) {
                if (globMatch(g, gi, s, k))
                    return true;
                if (k < s.size() && s[k] == '/')
                    break;
            }
            return false;
        }
        // Any other pattern character consumes one byte of the path, so the path must not already
        // be used up.
        if (si >= s.size())
            return false;
        if (gc == '?') {
            if (s[si] == '/')
                return false;
        } else if (gc == '[') {
            qsizetype end = 0;
            bool valid = false;
            const bool m = classMatches(g, gi + 1, s[si], &end, &valid);
            if (valid) {
                if (!m)
                    return false;
                gi = end;
                ++si;
                continue;
            }
            // An unclosed class is a literal '['.
            if (s[si] != '[')
                return false;
        } else if (gc == '\\' && gi + 1 < g.size()) {
            ++gi;
            if (s[si] != g[gi])
                return false;
        } else if (gc != s[si]) {
            return false;
        }
        ++gi;
        ++si;
    }
    // The whole path must be consumed, not just a prefix of it.
    return si == s.size();
}

} // namespace

bool excludeMatches(QByteArrayView glob, QByteArrayView path)
{
    // Leading and trailing slashes are dropped, so "/build/" acts as "build". A pattern made only
    // of slashes matches nothing.
    while (glob.startsWith('/'))
        glob = glob.sliced(1);
    while (glob.endsWith('/'))
        glob.chop(1);
    if (glob.isEmpty())
        return false;
    if (!glob.contains('/')) {
        // A bare name pattern: the entry's own name, at any depth.
        const qsizetype slash = path.lastIndexOf('/');
        return globMatch(glob, 0, path.sliced(slash + 1), 0);
    }
    if (globMatch(glob, 0, path, 0))
        return true;
    // "dir/**" covers dir itself.
    if (glob.endsWith("/**"))
        return globMatch(glob.chopped(3), 0, path, 0);
    return false;
}

// ------------------------------------------------------------------ scan

namespace {

Kind kindFromMode(mode_t m)
{
    if (S_ISDIR(m))
        return Kind::Folder;
    if (S_ISLNK(m))
        return Kind::Symlink;
    if (S_ISREG(m))
        return Kind::File;
    return Kind::Other;
}

// Pure ASCII needs no check; the full UTF-8 check runs only once a high byte is found.
bool isValidUtf8(QByteArrayView name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return name.isValidUtf8();
    }
    return true;
}

// A folder being walked: its open descriptor, and the range of tree indices of its children that
// are still to be visited.
struct Frame {
    std::uint32_t folder;
    int fd;
    std::uint32_t next;    // next child to look at
    std::uint32_t end;
};

class Scanner {
public:
    Scanner(Tree &tree, const ScanOptions &options, const Callbacks &callbacks)
        : tree(tree), options(options), callbacks(callbacks)
    {
    }

    // Reads the entries of `folder` (open as fd) into the tree.
    void readFolder(std::uint32_t folder, int fd)
    {
        // fdopendir owns the descriptor it is given and closedir closes it, so a duplicate is
        // passed. The original fd stays open for fstatat here and for openat of subfolders in run.
        const int dupFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        DIR *dir = dupFd >= 0 ? ::fdopendir(dupFd) : nullptr;
        // On failure the folder keeps the zero child range that add gave it, so run walks no
        // children under it.
        if (!dir) {
            const int e = errno;
            if (dupFd >= 0)
                ::close(dupFd);
            tree.markUnreadable(folder, e);
            return;
        }
        // The folder's path is built only when there are patterns to test, since tree.path walks
        // every parent.
        QByteArray prefix;
        if (!options.excludes.isEmpty()) {
            prefix = tree.path(folder);
            if (!prefix.isEmpty())
                prefix += '/';
        }
        const std::uint32_t first = std::uint32_t(tree.size());
        for (;;) {
            // readdir returns null both at the end and on error; resetting errno first is how the
            // two are told apart.
            errno = 0;
            const struct dirent *d = ::readdir(dir);
            if (!d) {
                // Entries read before the error stay in the tree; the folder is only flagged.
                if (errno != 0)
                    tree.markUnreadable(folder, errno);
                break;
            }
            const char *n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            const QByteArrayView name(n, qsizetype(std::strlen(n)));
            Kind kind;
            // d_type spares a stat per entry. When a file system reports DT_UNKNOWN, fstatat is
            // used without following links, and an entry that vanished is skipped.
            switch (d->d_type) {
            case DT_DIR: kind = Kind::Folder; break;
            case DT_REG: kind = Kind::File; break;
            case DT_LNK: kind = Kind::Symlink; break;
            case DT_UNKNOWN: {
                struct stat st;
                if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;   // gone meanwhile
                kind = kindFromMode(st.st_mode);
                break;
            }
            default: kind = Kind::Other; break;
            }
            std::uint8_t flags = 0;
            if (!isValidUtf8(name))
                flags |= Undecodable;
            if (kind == Kind::Folder && isVersionControlName(name))
                flags |= VersionControl;
            if (!options.excludes.isEmpty()) {
                QByteArray path = prefix;
                path += name;
                for (const QByteArray &g : options.excludes) {
                    // The first matching pattern is enough. Excluded entries are still added to
                    // the tree; run just does not descend into them.
                    if (excludeMatches(g, path)) {
                        flags |= Excluded;
                        break;
                    }
                }
            }
            tree.add(folder, name, kind, d->d_ino, flags);
        }
        ::closedir(dir);
        // The range is [first, size): only this folder's entries were added since first was taken.
        tree.setChildren(folder, first, std::uint32_t(tree.size()) - first);
    }

    bool run(int rootFd)
    {
        std::vector<Frame> stack;
        readFolder(0, rootFd);
        stack.push_back({0, rootFd, tree.entry(0).firstChild, tree.entry(0).firstChild + tree.entry(0).childCount});
        qint64 reported = 0;
        while (!stack.empty()) {
            // top is not used after a push_back, which could move the stack's storage.
            Frame &top = stack.back();
            if (top.next == top.end) {
                if (top.folder != 0)
                    ::close(top.fd);
                stack.pop_back();
                continue;
            }
            const std::uint32_t child = top.next++;
            const Tree::Entry &e = tree.entry(child);
            // Only real folders are entered: symbolic links are Kind::Symlink and never followed,
            // and version-control and excluded folders are skipped with everything inside them.
            if (e.kind != Kind::Folder || (e.flags & (VersionControl | Excluded)))
                continue;
            // Cancellation is checked once per folder about to be opened, and every descriptor but
            // the root's is closed.
            if (callbacks.cancelled()) {
                for (const Frame &f : stack) {
                    if (f.folder != 0)
                        ::close(f.fd);
                }
                return false;
            }
            const QByteArray name = tree.name(child);
            // O_NOFOLLOW makes a folder that was replaced by a symbolic link since it was read
            // fail to open instead of being followed.
            const int fd = ::openat(top.fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                tree.markUnreadable(child, errno);
                continue;
            }
            readFolder(child, fd);
            // readFolder grows the entry vector, which can invalidate e, so the entry is fetched
            // again.
            const Tree::Entry &c = tree.entry(child);
            stack.push_back({child, fd, c.firstChild, c.firstChild + c.childCount});
            // Progress is reported about every 8192 entries; minus one leaves out the root, and -1
            // means the total is not known yet.
            if (callbacks.progress && tree.size() - reported >= 8192) {
                reported = tree.size();
                callbacks.progress(reported - 1, -1);
            }
        }
        if (callbacks.progress)
            callbacks.progress(tree.size() - 1, -1);
        return true;
    }

    Tree &tree;
    const ScanOptions &options;
    const Callbacks &callbacks;
};

} // namespace

ScanResult scan(const QByteArray &siteFolder, const ScanOptions &options, const Callbacks &callbacks)
{
    ScanResult result;
    char resolved[PATH_MAX];
    const int fd = ::open(siteFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // errno comes from whichever of open or realpath failed. The resolved path becomes tree.root.
    if (fd < 0 || !::realpath(siteFolder.constData(), resolved)) {
        result.sysErrno = errno;
        if (fd >= 0)
            ::close(fd);
        result.error = QStringLiteral("cannot read %1: %2")
                           .arg(shownPath(siteFolder), QString::fromLocal8Bit(std::strerror(result.sysErrno)));
        return result;
    }
    struct stat st;
    ::fstat(fd, &st);
    Tree tree;
    tree.root = QByteArray(resolved);
    // The root becomes entry 0, with no parent and an empty name, which path and run rely on.
    tree.add(Tree::NoParent, QByteArrayView(), Kind::Folder, st.st_ino, 0);
    Scanner scanner(tree, options, callbacks);
    const bool finished = scanner.run(fd);
    ::close(fd);
    // A cancelled scan returns no tree at all.
    if (!finished) {
        result.cancelled = true;
        return result;
    }
    // The root's readFolder runs before any other read, so an error of the root, if there is one,
    // is the first recorded; an unreadable root fails the whole scan.
    if (!tree.readErrors().empty() && tree.readErrors().front().entry == 0) {
        result.sysErrno = tree.readErrors().front().sysErrno;
        result.error = QStringLiteral("cannot read %1: %2")
                           .arg(shownPath(siteFolder), QString::fromLocal8Bit(std::strerror(result.sysErrno)));
        return result;
    }
    result.tree = std::move(tree);
    return result;
}

} // namespace tw::site
