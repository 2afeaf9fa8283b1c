// The drive-letter file system: drive map, drive paths, current folders,
// attributes, listings, patterns and the entry walk. Everything on disk goes
// through POSIX calls on the names' own bytes; Qt's own directory classes
// are never used here (they skip names that are not valid UTF-8).

#include "filesystem.h"
#include "fs_internal.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tw {

using namespace fsdetail;

namespace {

// Separator written between the parts of every drive path built here; isSeparator reads both
// kinds.
constexpr QChar kSep = QLatin1Char('\\');

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// Case-insensitive: 'D' and 'd' both give 3, and anything outside a-z and A-Z gives -1. letterAt
// maps back to lowercase, so every stored letter is lowercase.
int letterIndex(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return u - u'a';
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    return -1;
}

QChar letterAt(int index) { return QChar(char16_t(u'a' + index)); }

// True for "d:" or "D:\x", false for "1:" or a one-character path; it checks the letter, not
// whether that letter is mapped.
bool hasDrivePrefix(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && letterIndex(path.at(0)) >= 0;
}

// For 'c' this gives "c:\", the form every stored current folder starts with (parseDrivePath drops
// these three characters).
QString rootOf(QChar letter) { return QString(letter) + QStringLiteral(":\\"); }

// Host path in a tidy textual form: one '/' between parts, no "." parts,
// ".." taken back textually, no trailing '/'. Relative input stays relative.
QByteArray tidyHost(const QByteArray &path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith('/');
    QList<QByteArray> out;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        // Example: "/a/./b/../c/" gives "/a/c". "/.." gives "/" because ".." above an absolute
        // root is dropped, while "../x" keeps its "..". Links are not followed, so ".." after a
        // link is undone textually.
        if (part == "..") {
            if (!out.isEmpty() && out.last() != "..")
                out.removeLast();
            else if (!absolute)
                out << part;
            continue;
        }
        out << part;
    }
    QByteArray joined = out.join('/');
    if (absolute)
        joined.prepend('/');
    return joined;
}

// stat follows links, so a link to a folder counts as a folder; a missing path or a broken link
// gives false.
bool isHostFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray realPathOf(const QByteArray &path)
{
    // realpath with a null buffer allocates its result, which is freed below; a path that cannot
    // be resolved gives an empty array.
    char *r = ::realpath(path.constData(), nullptr);
    if (!r)
        return {};
    QByteArray out(r);
    ::free(r);
    return out;
}

// ---------------------------------------------------------------- UTF-8

// Length of the well-formed UTF-8 sequence at s (n bytes left) and its code
// point; 0 when the bytes there are not a well-formed sequence (overlong
// forms, surrogates and values past U+10FFFF included).
int decodeOne(const unsigned char *s, qsizetype n, char32_t *cp)
{
    const unsigned char b = s[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    // cont checks the remaining count before reading, so a sequence cut off by the end of the name
    // gives 0 instead of reading past it.
    auto cont = [&](int i) { return i < n && (s[i] & 0xC0) == 0x80; };
    // Two-byte forms start at 0xC2 because 0xC0 and 0xC1 could only encode values below 0x80.
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF) {
        if (!cont(1))
            return 0;
        *cp = (char32_t(b & 0x1F) << 6) | (s[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if (b == 0xE0 && s[1] < 0xA0)
            return 0;   // overlong
        if (b == 0xED && s[1] >= 0xA0)
            return 0;   // surrogate
        *cp = (char32_t(b & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if (b == 0xF0 && s[1] < 0x90)
            return 0;   // overlong
        if (b == 0xF4 && s[1] >= 0x90)
            return 0;   // past U+10FFFF
        *cp = (char32_t(b & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12)
            | (char32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
        return 4;
    }
    // Bytes 0x80-0xC1 and 0xF5-0xFF can never start a sequence.
    return 0;
}

// Uppercase hex, so byte 0xFF becomes "\xFF". Because the escape starts with a backslash, a drive
// path holding it splits there, and an escaped name cannot be resolved back to its entry.
void appendEscape(QString &out, unsigned char b)
{
    static const char hex[] = "0123456789ABCDEF";
    out += QLatin1String("\\x");
    out += QLatin1Char(hex[b >> 4]);
    out += QLatin1Char(hex[b & 15]);
}

// Case-insensitive equality of a stored name with a wanted part, the way
// the drive paths match names. Plain ASCII on both sides is compared
// directly; anything else through Unicode case folding.
bool sameIgnoringCase(const QByteArray &raw, const QString &wantedFolded, bool wantedAscii)
{
    // The ASCII path lowers only A-Z and compares byte by byte, which equals case folding for
    // ASCII. The wanted name must already be folded, as caseMatches passes it.
    bool rawAscii = true;
    for (char c : raw) {
        if (uchar(c) >= 0x80) {
            rawAscii = false;
            break;
        }
    }
    if (rawAscii && wantedAscii) {
        if (raw.size() != wantedFolded.size())
            return false;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            char c = raw.at(i);
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (QLatin1Char(c) != wantedFolded.at(i))
                return false;
        }
        return true;
    }
    // A name with undecodable bytes or a backslash is not usable and never matches here.
    bool usable = false;
    const QString name = displayName(raw, &usable);
    return usable && name.toCaseFolded() == wantedFolded;
}

bool isAscii(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// One part of a drive path as host bytes; empty when it cannot name an
// entry (NUL, broken UTF-16, '/' cannot occur: it separates parts).
QByteArray partBytes(const QString &part)
{
    // An empty result tells resolveDrivePath that the part cannot be used; parsing drops empty
    // parts, so no valid part comes back empty.
    if (part.contains(QChar(0)) || !part.isValidUtf16())
        return {};
    return part.toUtf8();
}

// The user's credentials, for the read-only bit.
struct User {
    unsigned uid = 0;
    std::vector<unsigned> groups;
    static const User &current()
    {
        // Read once, on the first call, and kept for the life of the process; the effective group
        // comes first, then the supplementary groups.
        static const User u = [] {
            User me;
            me.uid = ::geteuid();
            me.groups.push_back(::getegid());
            // getgroups(0, nullptr) asks only for the count; a failure or a count of zero leaves
            // just the effective group.
            const int n = ::getgroups(0, nullptr);
            if (n > 0) {
                std::vector<gid_t> g(static_cast<size_t>(n));
                const int got = ::getgroups(n, g.data());
                // Only the entries actually filled in are used; a result of -1 adds none.
                for (int i = 0; i < got; ++i)
                    me.groups.push_back(g[size_t(i)]);
            }
            return me;
        }();
        return u;
    }
};

bool fileSystemIsReadOnly(int fd)
{
    struct statvfs v;
    // A failing fstatvfs counts as writable, leaving the decision to the mode bits.
    return ::fstatvfs(fd, &v) == 0 && (v.f_flag & ST_RDONLY);
}

bool hiddenName(const QByteArray &name)
{
    // Dot names count as hidden; "." and ".." are the folder links, not entry names.
    return name.startsWith('.') && name != "." && name != "..";
}

// The entries of `folder` whose usable names equal `wantedFolded` without
// regard to case: 0, 1 (its raw name in *found) or 2 for several; -1 with
// *err when the folder cannot be read. The folder is read afresh every
// time: folder times are too coarse on some file systems (one second on
// ext4 with small inodes, NFS, sshfs) to tell that a remembered reading is
// still right, and a stale one would miss a new name or resolve a name
// that has just become ambiguous.
int caseMatches(const QByteArray &folder, const QString &wantedFolded, QByteArray *found, int *err)
{
    // fdopendir takes over the descriptor, so closedir later closes it too; O_CLOEXEC keeps it out
    // of started programs.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    // When fdopendir fails, the descriptor is still open and is closed here, after errno has been
    // saved.
    if (!dir) {
        *err = errno;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const bool wantedAscii = isAscii(wantedFolded);
    int matches = 0;
    while (const struct dirent *d = ::readdir(dir)) {
        const QByteArray name = QByteArray::fromRawData(d->d_name, qsizetype(::strlen(d->d_name)));
        if (name == "." || name == "..")
            continue;
        // Only the first match's name is kept, and counting goes on so a second match marks the
        // name as ambiguous. The name is copied because fromRawData points into readdir's buffer,
        // which the next call reuses.
        if (sameIgnoringCase(name, wantedFolded, wantedAscii) && ++matches == 1)
            *found = QByteArray(name.constData(), name.size());
    }
    ::closedir(dir);
    // Capped, so callers see only none, one or several.
    return std::min(matches, 2);
}

} // namespace

// ====================================================================
// Names, patterns, attributes

QString displayName(const QByteArray &raw, bool *usable)
{
    const auto *s = reinterpret_cast<const unsigned char *>(raw.constData());
    const qsizetype n = raw.size();
    // ASCII without a backslash maps byte for byte, so the Latin-1 conversion gives the exact name
    // and is always usable.
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] >= 0x80 || s[i] == '\\') {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        if (usable)
            *usable = true;
        return QString::fromLatin1(raw);
    }
    QString out;
    out.reserve(n);
    bool clean = true;
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = decodeOne(s + i, n - i, &cp);
        // A backslash is escaped like a broken byte, since left alone it would read as a separator
        // in a drive path. Example: bytes 61 FF 62 give "a\xFFb" with usable false.
        if (len == 0 || cp == U'\\') {
            appendEscape(out, s[i]);
            clean = false;
            ++i;
            continue;
        }
        // Code points above U+FFFF take two UTF-16 units.
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    // usable is true only when no byte was escaped, so toUtf8 of the shown name gives back exactly
    // the raw bytes.
    if (usable)
        *usable = clean;
    return out;
}

bool modeAllowsWrite(unsigned mode, unsigned ownerUid, unsigned ownerGid,
                     unsigned userUid, const std::vector<unsigned> &userGroups)
{
    // uid 0 may always write; otherwise exactly one class applies, owner before group before
    // others. Example: for the owner, mode 0575 gives false even though the group may write.
    if (userUid == 0)
        return true;
    if (userUid == ownerUid)
        return mode & S_IWUSR;
    if (std::find(userGroups.begin(), userGroups.end(), ownerGid) != userGroups.end())
        return mode & S_IWGRP;
    return mode & S_IWOTH;
}

namespace {

// Wildcard match on case-folded code points; '*' any run, '?' one character.
bool wildMatch(const QList<uint> &p, const QList<uint> &n)
{
    // starP and starN remember the last '*' and where its run began; on a mismatch that run grows
    // by one character and matching resumes after the star. Example: "a*c" against "abc": 'a'
    // matches, '*' is noted at ni 1, 'c' fails on 'b', the star takes 'b', then 'c' matches.
    qsizetype pi = 0, ni = 0, starP = -1, starN = 0;
    while (ni < n.size()) {
        // toUcs4 gives one value per code point, so '?' takes a whole character even outside the
        // BMP.
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP >= 0) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" matches "ab".
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

} // namespace

bool dosPatternMatch(const QString &pattern, const QString &name)
{
    // Several patterns may be given, separated by ';' ("*.htm;*.html").
    bool anyPattern = false;
    QList<uint> foldedName;
    for (const QString &alt : pattern.split(QLatin1Char(';'))) {
        const QString p = alt.trimmed();
        // Empty alternatives, as in "*.txt;;" or " ; ", are skipped; a pattern made only of them
        // matches everything below.
        if (p.isEmpty())
            continue;
        anyPattern = true;
        // Shortcut: "*.*" matches every name, including ones without a dot such as "README", which
        // wildMatch would reject because the pattern needs a '.'.
        if (p == QLatin1String("*.*") || p == QLatin1String("*"))
            return true;
        // The name is folded and widened once, at the first real pattern, and reused for the
        // others.
        if (foldedName.isEmpty())
            foldedName = name.toCaseFolded().toUcs4();
        if (wildMatch(p.toCaseFolded().toUcs4(), foldedName))
            return true;
    }
    return !anyPattern;   // no pattern at all: every name, as "*.*"
}

int fsdetail::attributeWord(const QByteArray &name, const struct stat &own, const struct stat *target,
                            bool fileSystemReadOnly)
{
    int a = 0;
    // Hidden comes from the entry's own name, so a dot-named link is hidden whatever it leads to.
    if (hiddenName(name))
        a |= AttrHidden;
    // For a link, the target's type and mode count; the link itself only decides the hidden bit.
    const struct stat *st = S_ISLNK(own.st_mode) ? target : &own;
    if (!st)
        return a | AttrSystem;   // a link that leads nowhere
    // Devices, pipes and sockets get the system bit, as broken links do above.
    if (S_ISDIR(st->st_mode))
        a |= AttrFolder;
    else if (S_ISREG(st->st_mode))
        a |= AttrArchive;
    else
        a |= AttrSystem;
    const User &u = User::current();
    // Read-only when the file system is mounted read-only or the user's class in the mode lacks
    // the write bit.
    if (fileSystemReadOnly || !modeAllowsWrite(st->st_mode, st->st_uid, st->st_gid, u.uid, u.groups))
        a |= AttrReadOnly;
    return a;
}

// ====================================================================
// Host paths

QByteArray HostPath::full() const { return name.isEmpty() ? folder : joinHost(folder, name); }

// Avoids a doubled slash when the folder is the root: "/" and "etc" give "/etc", and "/home" and
// "u" give "/home/u".
QByteArray fsdetail::joinHost(const QByteArray &folder, const QByteArray &name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

// 0 means success; any code not listed becomes Other.
RenameError fsdetail::errorFromErrno(int e)
{
    switch (e) {
    case 0:
        return RenameError::None;
    case ENOENT:
    case ENOTDIR:
        return RenameError::NotFound;
    case EEXIST:
    case ENOTEMPTY:
        return RenameError::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
        return RenameError::Denied;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return RenameError::BadPath;
    default:
        return RenameError::Other;
    }
}

QString fsdetail::errnoText(int e)
{
    // strerror gives text in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(::strerror(e));
}

// ====================================================================
// FileSystem: drive map

FileSystem &FileSystem::instance()
{
    // Created on first use; every call returns the same object.
    static FileSystem f;
    return f;
}

// If the default map has no drive c (no usable home folder), setDriveMap moves the current drive
// to the first mapping.
FileSystem::FileSystem() : m_current(QLatin1Char('c'))
{
    setDriveMap(defaultDriveMap());
}

QList<DriveMapping> FileSystem::defaultDriveMap()
{
    QList<DriveMapping> map;
    // HOME is used only if it is absolute and an existing folder; otherwise the password entry of
    // the effective user supplies the home folder, and without a usable one drive c is left out.
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty() || !home.startsWith('/') || !isHostFolder(home)) {
        const struct passwd *pw = ::getpwuid(::geteuid());
        home = pw && pw->pw_dir ? QByteArray(pw->pw_dir) : QByteArray();
    }
    home = tidyHost(home);
    if (!home.isEmpty() && home.startsWith('/') && isHostFolder(home))
        map << DriveMapping{QLatin1Char('c'), home};
    // z always maps the host root, so every absolute host path has some drive path.
    map << DriveMapping{QLatin1Char('z'), QByteArray("/")};
    return map;
}

std::optional<QList<DriveMapping>> FileSystem::parseDriveMap(const QString &spec, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<QList<DriveMapping>> {
        if (error)
            *error = QStringLiteral("TARNWICK_DRIVES: ") + why;
        return std::nullopt;
    };
    QList<DriveMapping> map;
    // Indexed by letterIndex, so "c" and "C" in one spec count as the same letter given twice.
    bool taken[26] = {};
    // Entries are letter=folder separated by ';', e.g. "c = /home/u; d=/mnt/data"; spaces around
    // each side are trimmed, empty entries are skipped, and the first bad entry fails the whole
    // parse with an error that quotes it.
    for (const QString &rawEntry : spec.split(QLatin1Char(';'))) {
        const QString entry = rawEntry.trimmed();
        if (entry.isEmpty())
            continue;   // "a=/x;" or "a=/x;;c=/y"
        const QString quoted = QLatin1Char('"') + entry + QLatin1Char('"');
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fail(quoted + QStringLiteral(" is not of the form letter=folder"));
        const QString letterText = entry.left(eq).trimmed();
        const QString folderText = entry.mid(eq + 1).trimmed();
        if (letterText.size() != 1 || letterIndex(letterText.at(0)) < 0)
            return fail(quoted + QStringLiteral(": the drive letter must be one letter from a to z"));
        const int index = letterIndex(letterText.at(0));
        if (taken[index])
            return fail(quoted + QStringLiteral(": the letter ") + QString(letterAt(index))
                        + QStringLiteral(" is given twice"));
        if (folderText.isEmpty())
            return fail(quoted + QStringLiteral(": no folder given"));
        if (!folderText.startsWith(QLatin1Char('/')))
            return fail(quoted + QStringLiteral(": the folder must be an absolute path"));
        // Encoded with the local file-name encoding and tidied, so "/mnt//data/" is stored as
        // "/mnt/data"; it must exist at parse time.
        const QByteArray host = tidyHost(QFile::encodeName(folderText));
        if (!isHostFolder(host))
            return fail(quoted + QStringLiteral(": the folder does not exist"));
        taken[index] = true;
        map << DriveMapping{letterAt(index), host};
    }
    // A spec made only of separators and spaces names no drive and fails as well.
    if (map.isEmpty())
        return fail(QStringLiteral("names no drive"));
    return map;
}

std::optional<QList<DriveMapping>> FileSystem::driveMapFromEnvironment(QString *error)
{
    // Set but empty ("export TARNWICK_DRIVES=") counts as unset.
    if (qEnvironmentVariableIsEmpty("TARNWICK_DRIVES"))
        return defaultDriveMap();
    return parseDriveMap(qEnvironmentVariable("TARNWICK_DRIVES"), error);
}

void FileSystem::setDriveMap(const QList<DriveMapping> &map)
{
    // Every current folder is cleared, so each drive of the new map starts at its root.
    m_map.clear();
    for (auto &f : m_folders)
        f.clear();
    for (auto &r : m_realRoots)
        r.clear();
    for (const DriveMapping &m : map) {
        const int index = letterIndex(m.letter);
        // A repeated or invalid letter and a relative root are skipped without error; unlike
        // addDrive, the root need not exist.
        if (index < 0 || !m_folders[index].isEmpty())
            continue;
        QByteArray root = tidyHost(m.hostRoot);
        if (!root.startsWith('/'))
            continue;
        m_map << DriveMapping{letterAt(index), root};
        m_folders[index] = rootOf(letterAt(index));
        // The root with its links resolved, used by toDrivePath so that a path through the link's
        // target still maps to this drive; empty when the root cannot be resolved.
        m_realRoots[index] = realPathOf(root);
    }
    const int current = letterIndex(m_current);
    // The current drive stays if it is still mapped; otherwise the first mapping becomes current,
    // or a null QChar when the map is empty.
    if (current < 0 || m_folders[current].isEmpty())
        m_current = m_map.isEmpty() ? QChar() : m_map.first().letter;
}

QList<DriveMapping> FileSystem::driveMap() const { return m_map; }

bool FileSystem::addDrive(QChar letter, const QByteArray &hostRoot)
{
    const int index = letterIndex(letter);
    // Refuses an invalid or already mapped letter and any root that is not an existing absolute
    // folder; into an empty map, the first drive added becomes current.
    if (index < 0 || !m_folders[index].isEmpty())
        return false;
    const QByteArray root = tidyHost(hostRoot);
    if (!root.startsWith('/') || !isHostFolder(root))
        return false;
    m_map << DriveMapping{letterAt(index), root};
    m_folders[index] = rootOf(letterAt(index));
    m_realRoots[index] = realPathOf(root);
    if (m_current.isNull())
        m_current = letterAt(index);
    return true;
}

std::optional<QByteArray> FileSystem::hostRoot(QChar letter) const
{
    const int index = letterIndex(letter);
    // Letters are compared lowercase, so 'C' finds the mapping of 'c'.
    if (index < 0)
        return std::nullopt;
    for (const DriveMapping &m : m_map) {
        if (m.letter == letterAt(index))
            return m.hostRoot;
    }
    return std::nullopt;
}

std::optional<QString> FileSystem::toDrivePath(const QByteArray &hostPath) const
{
    // Tidied only textually: links inside the path are not resolved, and only the mapped roots are
    // tried in both spellings.
    const QByteArray path = tidyHost(hostPath);
    if (!path.startsWith('/'))
        return std::nullopt;
    // The longest mapped root that holds the path; a root is tried in its
    // own spelling and with its links resolved.
    int bestIndex = -1;
    qsizetype bestLength = -1;
    // Example: with c=/home/u and z=/, both hold "/home/u/docs/a.txt"; c's length 7 beats z's 0,
    // giving "c:\docs\a.txt". Equal lengths go to the lower letter.
    auto consider = [&](int index, const QByteArray &root) {
        if (root.isEmpty())
            return;
        // Matches whole parts: "/home/u" holds "/home/u/x" but not "/home/ux". The root "/" holds
        // every absolute path and has length 0, so any longer mapped root wins over it.
        const bool holds = root == "/" || path == root
            || (path.startsWith(root) && path.at(root.size()) == '/');
        if (!holds)
            return;
        const qsizetype length = root == "/" ? 0 : root.size();
        if (length > bestLength || (length == bestLength && index < bestIndex)) {
            bestLength = length;
            bestIndex = index;
        }
    };
    for (const DriveMapping &m : m_map) {
        const int index = letterIndex(m.letter);
        consider(index, m.hostRoot);
        consider(index, m_realRoots[index]);
    }
    if (bestIndex < 0)
        return std::nullopt;
    QString out = rootOf(letterAt(bestIndex));
    // The rest is split on '/' and each part is shown through displayName, so undecodable bytes
    // appear as \x escapes.
    const QByteArray rest = bestLength >= path.size() ? QByteArray() : path.mid(bestLength);
    bool first = true;
    for (const QByteArray &part : rest.split('/')) {
        if (part.isEmpty())
            continue;
        if (!first)
            out += kSep;
        out += displayName(part);
        first = false;
    }
    return out;
}

// ====================================================================
// Parsing and resolving drive paths

QString Resolution::drivePath() const
{
    // Example: letter c with spelled {"Docs", "a.txt"} gives "c:\Docs\a.txt"; with no parts it
    // gives "c:\".
    return rootOf(letter) + spelled.join(kSep);
}

ParsedPath fsdetail::parseDrivePath(const FileSystem &fs, const QString &path)
{
    ParsedPath out;
    if (path.isEmpty()) {
        out.problem = QStringLiteral("the path is empty");
        return out;
    }
    QString rest = path;
    QChar letter = fs.currentDrive();
    // A prefix selects the drive, with or without a separator after it: "d:x" is relative to d's
    // current folder, while "d:\x" starts at d's root.
    if (hasDrivePrefix(path)) {
        letter = letterAt(letterIndex(path.at(0)));
        rest = path.mid(2);
    }
    out.letter = letter;
    // Happens only when no prefix is given and no drive is current, which is when the map is
    // empty.
    if (letter.isNull()) {
        out.problem = QStringLiteral("no drive is mapped");
        return out;
    }
    QStringList parts;
    if (rest.isEmpty() || !isSeparator(rest.at(0))) {
        // relative: against the current folder of that drive
        const QString current = fs.currentFolderOf(letter);
        // An empty current folder means the letter is not mapped.
        if (current.isEmpty()) {
            out.problem = QStringLiteral("drive ") + QString(letter) + QStringLiteral(": is not ready");
            return out;
        }
        // mid(3) drops the "c:\" root; the parts of the stored folder seed the list.
        for (const QString &p : current.mid(3).split(kSep, Qt::SkipEmptyParts))
            parts << p;
    }
    QString piece;
    auto take = [&] {
        // Empty pieces (doubled separators) and "." are dropped; ".." removes the last part and
        // does nothing at the root. Example: current "c:\a\b" with "..\x" gives parts {a, x}.
        if (piece.isEmpty() || piece == QLatin1String(".")) {
        } else if (piece == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else {
            parts << piece;
        }
        piece.clear();
    };
    for (QChar c : rest) {
        if (isSeparator(c))
            take();
        else
            piece += c;
    }
    take();
    out.parts = parts;
    out.ok = true;
    return out;
}

Resolution fsdetail::resolveDrivePath(const FileSystem &fs, const QString &path, bool mustExist)
{
    Resolution r;
    const ParsedPath parsed = parseDrivePath(fs, path);
    r.letter = parsed.letter;
    auto fail = [&](RenameError e, const QString &why, int err = 0) {
        r.error = e;
        r.problem = why;
        r.sysErrno = err;
        return r;
    };
    if (!parsed.ok) {
        // Only the failure of an unmapped letter counts as NotReady; an empty path or an empty map
        // is a bad path.
        const bool notReady = !parsed.letter.isNull() && !fs.hostRoot(parsed.letter);
        return fail(notReady ? RenameError::NotReady : RenameError::BadPath, parsed.problem);
    }
    const auto root = fs.hostRoot(parsed.letter);
    if (!root)
        return fail(RenameError::NotReady,
                    QStringLiteral("drive ") + QString(parsed.letter) + QStringLiteral(": is not ready"));
    r.hostRoot = *root;

    // The drive's folder itself is looked at only when nothing below it is
    // asked for, or when the first part cannot be found.
    auto rootMissing = [&] {
        struct stat st;
        return ::stat(root->constData(), &st) != 0 || !S_ISDIR(st.st_mode);
    };
    auto notReady = [&] {
        return fail(RenameError::NotReady,
                    QStringLiteral("drive ") + QString(parsed.letter) + QStringLiteral(": is not ready"), ENOENT);
    };
    // A bare root such as "c:\" needs its host folder to exist; for deeper paths, the root is
    // checked only when the first lookup fails, which saves a stat.
    if (parsed.parts.isEmpty() && rootMissing())
        return notReady();
    QByteArray folder = *root;
    // Until a part is found, the result is the root itself: an empty name, so host.full() is the
    // root folder.
    r.host = HostPath{folder, {}};
    r.exists = true;
    r.isFolder = true;

    for (qsizetype i = 0; i < parsed.parts.size(); ++i) {
        const QString &part = parsed.parts.at(i);
        const bool last = i == parsed.parts.size() - 1;
        const QString soFar = rootOf(parsed.letter) + r.spelled.join(kSep);
        const QByteArray bytes = partBytes(part);
        if (bytes.isEmpty())
            return fail(RenameError::BadPath, QStringLiteral("the name \"") + part
                                                  + QStringLiteral("\" cannot be used"));
        QByteArray found;
        QString foundName;
        struct stat own;
        // The typed spelling is tried first with lstat, so an exact name never needs the folder to
        // be read, and a link is seen as itself.
        if (::lstat(joinHost(folder, bytes).constData(), &own) == 0) {
            found = bytes;
            foundName = part;
        } else {
            const int e = errno;
            // A missing first part may be a missing drive folder, which is reported as the drive
            // not being ready.
            if (i == 0 && rootMissing())
                return notReady();
            // Errors other than ENOENT (no search permission, name too long) stop at once instead
            // of trying other spellings.
            if (e != ENOENT)
                return fail(errorFromErrno(e), QStringLiteral("cannot look up ") + part + QStringLiteral(" in ")
                                                   + soFar + QStringLiteral(": ") + errnoText(e), e);
            // No entry of that exact spelling: look for the one entry whose
            // name is equal without regard to case.
            int err = 0;
            int matches = caseMatches(folder, part.toCaseFolded(), &found, &err);
            if (matches < 0)
                return fail(errorFromErrno(err), QStringLiteral("cannot read ") + soFar
                                                     + QStringLiteral(": ") + errnoText(err), err);
            if (matches > 1)
                return fail(RenameError::BadPath, QStringLiteral("the name ") + part + QStringLiteral(" in ") + soFar
                                                      + QStringLiteral(" is ambiguous: several entries match it without regard to case"));
            // The match is looked up again by its stored name; if it vanished since the reading,
            // it is treated as not found.
            if (matches == 1) {
                foundName = displayName(found);
                if (::lstat(joinHost(folder, found).constData(), &own) != 0)
                    matches = 0;   // gone meanwhile
            }
            if (matches == 0) {
                // A missing last part is allowed when the caller does not need it to exist, e.g.
                // to name a file to create: host keeps the typed bytes, spelled keeps the typed
                // part, and exists is false.
                if (last && !mustExist) {
                    r.host = HostPath{folder, bytes};
                    r.spelled << part;
                    r.exists = false;
                    r.isFolder = false;
                    return r;
                }
                return fail(RenameError::NotFound, (last ? QStringLiteral("there is no entry ")
                                                         : QStringLiteral("there is no folder "))
                                                       + part + QStringLiteral(" in ") + soFar, ENOENT);
            }
        }
        // spelled keeps each name as stored on disk, so "c:\DOCS" comes back as "c:\docs" when
        // only that entry exists.
        r.spelled << foundName;
        r.host = HostPath{folder, found};
        bool isFolder = S_ISDIR(own.st_mode);
        // Whether a link acts as a folder depends on its target; a broken link is not a folder.
        if (S_ISLNK(own.st_mode)) {
            struct stat target;
            isFolder = ::stat(joinHost(folder, found).constData(), &target) == 0 && S_ISDIR(target.st_mode);
        }
        r.isFolder = isFolder;
        if (!last) {
            if (!isFolder)
                return fail(RenameError::NotFound, rootOf(parsed.letter) + r.spelled.join(kSep)
                                                       + QStringLiteral(" is not a folder"), ENOTDIR);
            // The next lookup goes inside the entry by its name, so the host follows a link to a
            // folder.
            folder = joinHost(folder, found);
        }
    }
    return r;
}

std::optional<HostPath> FileSystem::resolve(const QString &path, bool mustExist, QString *error) const
{
    const Resolution r = resolveDrivePath(*this, path, mustExist);
    // The error text is filled in only on failure and only when asked for.
    if (!r.ok()) {
        if (error)
            *error = r.problem;
        return std::nullopt;
    }
    return r.host;
}

std::optional<QString> FileSystem::absolutePath(const QString &path) const
{
    // mustExist is false, so the last part may be missing, but every folder before it must exist;
    // existing parts come back in their stored spelling.
    const Resolution r = resolveDrivePath(*this, path, false);
    if (!r.ok())
        return std::nullopt;
    return r.drivePath();
}

// ====================================================================
// Current drive and folders

QChar FileSystem::currentDrive() const { return m_current; }

QString FileSystem::currentFolder() const { return currentFolderOf(m_current); }

QString FileSystem::currentFolderOf(QChar letter) const
{
    const int index = letterIndex(letter);
    // Empty for an invalid or unmapped letter; otherwise a drive path such as "c:\" or "c:\docs".
    return index < 0 ? QString() : m_folders[index];
}

bool FileSystem::changeDrive(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Only the first character is read, so "d:" and "d:\anything" both select d; the root must be
    // readable and searchable, and the drive's current folder is kept.
    const int index = letterIndex(path.at(0));
    if (index < 0 || m_folders[index].isEmpty())
        return false;
    const auto root = hostRoot(letterAt(index));
    if (!root || ::access(root->constData(), R_OK | X_OK) != 0 || !isHostFolder(*root))
        return false;
    m_current = letterAt(index);
    return true;
}

bool FileSystem::changeFolder(const QString &path)
{
    const Resolution r = resolveDrivePath(*this, path, true);
    if (!r.ok() || !r.isFolder)
        return false;
    // Stored for the drive named in the path, which need not be the current one: "d:\x" changes
    // d's folder while c stays current.
    m_folders[letterIndex(r.letter)] = r.drivePath();
    return true;
}

bool FileSystem::setCurrentHostFolder(const QByteArray &hostFolder)
{
    const auto drivePath = toDrivePath(hostFolder);
    if (!drivePath)
        return false;
    // A folder whose path cannot be written as a drive path (odd bytes in a
    // name) cannot be made current.
    const Resolution r = resolveDrivePath(*this, *drivePath, true);
    if (!r.ok() || !r.isFolder)
        return false;
    // Unlike changeFolder, this also makes the folder's drive current.
    m_current = r.letter;
    m_folders[letterIndex(r.letter)] = r.drivePath();
    return true;
}

// ====================================================================
// Attributes and listings

std::optional<int> FileSystem::attributes(const QString &path) const
{
    const Resolution r = resolveDrivePath(*this, path, true);
    if (!r.ok())
        return std::nullopt;
    const QByteArray full = r.host.full();
    struct stat own;
    if (::lstat(full.constData(), &own) != 0)
        return std::nullopt;
    struct stat target;
    // stat follows links; a broken link has no target, and attributeWord then gives it the system
    // bit.
    const bool haveTarget = ::stat(full.constData(), &target) == 0;
    struct statvfs v;
    // statvfs follows links, so a link is judged by the file system of its target.
    const bool readOnly = ::statvfs(full.constData(), &v) == 0 && (v.f_flag & ST_RDONLY);
    // A drive root is never hidden, whatever its host folder is called.
    return attributeWord(r.host.name, own, haveTarget ? &target : nullptr, readOnly);
}

std::optional<std::vector<FolderEntry>> FileSystem::listFolder(const QString &folderPath, int *err) const
{
    const Resolution r = resolveDrivePath(*this, folderPath, true);
    if (!r.ok() || !r.isFolder) {
        // When the path resolved but names a file, the error is ENOTDIR; otherwise the recorded
        // errno is used, or ENOENT when none was recorded.
        if (err)
            *err = r.ok() ? ENOTDIR : (r.sysErrno ? r.sysErrno : ENOENT);
        return std::nullopt;
    }
    return listHostFolder(r.host.full(), err);
}

std::optional<std::vector<FolderEntry>> FileSystem::listHostFolder(const QByteArray &hostFolder, int *err)
{
    const int fd = ::open(hostFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    // The descriptor stays in use for fstatvfs, fstat and fstatat of each entry; on failure it is
    // closed and errno reported.
    if (!dir) {
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        if (err)
            *err = e;
        return std::nullopt;
    }
    const bool readOnly = fileSystemIsReadOnly(fd);
    const User &user = User::current();
    // Only another user than root needs the mode of every entry for the
    // read-only bit; otherwise the type from readdir is enough for files
    // and folders, and links and unknown types get a stat of their own.
    const bool needMode = !readOnly && user.uid != 0;

    std::vector<FolderEntry> out;
    // Room for about as many entries as the folder's size suggests, so that
    // a large folder is not moved around while it grows.
    struct stat self;
    // A folder of 4096 bytes gives 170, which is then clamped between 16 and 1048576 entries.
    const qint64 guess = ::fstat(fd, &self) == 0 ? qint64(self.st_size) / 24 : 0;
    out.reserve(size_t(std::clamp<qint64>(guess, 16, 1 << 20)));
    int readError = 0;
    for (;;) {
        // A null readdir result means either the end or an error; errno is cleared first so that
        // only a set errno marks an error.
        errno = 0;
        const struct dirent *d = ::readdir(dir);
        if (!d) {
            readError = errno;
            break;
        }
        const char *n = d->d_name;
        // Skips "." and ".." before any QByteArray is built.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        FolderEntry e;
        e.raw = QByteArray(n, qsizetype(::strlen(n)));
        e.name = displayName(e.raw, &e.usable);
        const unsigned char type = d->d_type;
        // When mode bits do not matter, the type from readdir is enough, which avoids a stat per
        // entry in large folders.
        if (!needMode && type == DT_DIR) {
            e.attributes = AttrFolder | (hiddenName(e.raw) ? AttrHidden : 0) | (readOnly ? AttrReadOnly : 0);
        } else if (!needMode && type == DT_REG) {
            e.attributes = AttrArchive | (hiddenName(e.raw) ? AttrHidden : 0) | (readOnly ? AttrReadOnly : 0);
        } else if (!needMode && type != DT_LNK && type != DT_UNKNOWN) {
            e.attributes = AttrSystem | (hiddenName(e.raw) ? AttrHidden : 0) | (readOnly ? AttrReadOnly : 0);
        } else {
            struct stat own;
            if (type == DT_LNK || type == DT_UNKNOWN) {
                // A link or an unknown type needs a stat that does not follow links to learn what
                // the entry itself is.
                if (::fstatat(fd, n, &own, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;   // gone since readdir
            }
            struct stat target;
            // Follows links; for a plain entry this one stat serves as both its own and its
            // target's, and if the entry vanished it is skipped.
            const bool haveTarget = ::fstatat(fd, n, &target, 0) == 0;
            if (type != DT_LNK && type != DT_UNKNOWN) {
                if (!haveTarget)
                    continue;
                own = target;
            }
            e.attributes = attributeWord(e.raw, own, haveTarget ? &target : nullptr, readOnly);
        }
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    // A read error drops the whole listing instead of returning part of it.
    if (readError != 0) {
        if (err)
            *err = readError;
        return std::nullopt;
    }
    if (err)
        *err = 0;
    return out;
}

// ====================================================================
// Application folder

QByteArray FileSystem::applicationHostFolder()
{
    char buf[4096];
    // readlink does not end the text with a NUL, so the byte count n is used; one byte of the
    // buffer is kept spare.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        QByteArray exe(buf, n);
        const qsizetype slash = exe.lastIndexOf('/');
        // An executable in the host root gives "/" instead of an empty folder.
        if (slash == 0)
            return QByteArray("/");
        if (slash > 0)
            return exe.left(slash);
    }
    // Without /proc, Qt's application folder is used if an application object exists; otherwise
    // the result is empty.
    if (QCoreApplication::instance())
        return QFile::encodeName(QCoreApplication::applicationDirPath());
    return {};
}

QString FileSystem::applicationFolder() const
{
    // Empty when the folder lies under no mapped drive.
    return toDrivePath(applicationHostFolder()).value_or(QString());
}

// ====================================================================
// Entry walk

QString EntryWalk::start(const QString &path, int attributes)
{
    // Each start forgets the previous walk.
    m_names.clear();
    m_unusable.clear();
    m_pos = 0;
    m_failed = false;

    QString folderText;
    QString pattern;
    qsizetype cut = -1;
    // The path splits after its last separator: "c:\docs\*.txt" gives folder "c:\docs\" and
    // pattern "*.txt"; "c:*.txt" gives folder "c:", that drive's current folder; "*.txt" alone
    // uses the current folder, and an empty pattern becomes "*.*".
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSeparator(path.at(i))) {
            cut = i;
            break;
        }
    }
    if (cut >= 0) {
        folderText = path.left(cut + 1);
        pattern = path.mid(cut + 1);
    } else if (hasDrivePrefix(path)) {
        folderText = path.left(2);
        pattern = path.mid(2);
    } else {
        folderText = fs().currentFolder();
        pattern = path;
    }
    if (pattern.isEmpty())
        pattern = QStringLiteral("*.*");

    const Resolution r = resolveDrivePath(fs(), folderText, true);
    // On failure the walk is empty and marked failed; the empty string returned is the same as for
    // a folder with no matches.
    if (!r.ok() || !r.isFolder) {
        m_failed = true;
        return {};
    }
    const auto entries = FileSystem::listHostFolder(r.host.full());
    if (!entries) {
        m_failed = true;
        return {};
    }
    const bool folders = attributes & AttrFolder;
    if (folders) {
        // The two folder links are not in the listing; they are offered first, and only when
        // folders are asked for and the pattern takes them.
        for (const QString &dots : {QStringLiteral("."), QStringLiteral("..")}) {
            if (dosPatternMatch(pattern, dots))
                m_names << dots;
        }
    }
    for (const FolderEntry &e : *entries) {
        // Hidden and system entries need their bit in attributes, and folders need AttrFolder;
        // plain files need no bit.
        if ((e.attributes & AttrHidden) && !(attributes & AttrHidden))
            continue;
        if ((e.attributes & AttrSystem) && !(attributes & AttrSystem))
            continue;
        if (e.isFolder() && !folders)
            continue;
        // A name that cannot be turned back into its raw bytes goes to m_unusable and is never
        // matched against the pattern.
        if (!e.usable) {
            m_unusable << e.name;
            continue;
        }
        if (dosPatternMatch(pattern, e.name))
            m_names << e.name;
    }
    // Returns the first name; an empty string means there is none.
    return next();
}

QString EntryWalk::next()
{
    // An entry name is never empty, so an empty result can only mean the walk has ended.
    if (m_pos >= m_names.size())
        return {};
    return m_names.at(m_pos++);
}

} // namespace tw
