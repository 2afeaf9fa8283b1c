#pragma once
// The drive-letter file system. The program speaks in paths such as
// "c:\Docs\README.TXT"; this layer maps each drive letter to a host folder
// and does every file-system operation with POSIX calls on the names' own
// bytes. It knows nothing of the program's windows or commands.

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace tw {

// Attribute word bits.
enum Attr : int {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrFolder = 16,
    AttrArchive = 32,
};

struct DriveMapping {
    QChar letter;          // lower case, 'a'..'z'
    QByteArray hostRoot;   // absolute host folder, no trailing '/' (except "/")
};

// One entry of a folder as readdir gives it.
struct FolderEntry {
    QByteArray raw;        // the name's own bytes
    QString name;          // the name as text; escaped ("\xE9") when not usable
    int attributes = 0;    // the attribute word
    // false when the name is not valid UTF-8 or holds a character that a
    // drive path cannot carry ('\\'): such an entry is shown but never renamed.
    bool usable = true;
    bool isFolder() const { return attributes & AttrFolder; }
};

// Where a drive path leads on the host.
struct HostPath {
    QByteArray folder;     // host folder that holds the entry (absolute)
    QByteArray name;       // entry name bytes in that folder; empty for a drive root
    QByteArray full() const;
};

enum class RenameError {
    None,
    NotFound,       // old entry missing, or a folder on the way is missing
    Exists,         // another entry already bears the new name
    NotReady,       // the drive letter has no mapping
    BadPath,        // empty or malformed path, or ambiguous case-insensitive match
    Denied,         // the host refused (EACCES, EPERM, EROFS, EBUSY ...)
    Other,
};

// Ignoring it would hide a rename that did not happen: a caller that means
// to ignore a failure says so with (void).
struct [[nodiscard]] RenameResult {
    RenameError error = RenameError::None;
    int sysErrno = 0;
    QString detail;        // one line for a person, empty on success
    bool ok() const { return error == RenameError::None; }
};

// Low-level calls the rename primitive makes; replaced by a fake in tests to
// reach the fallbacks (EINVAL, EEXIST) on any file system.
class RenameSyscalls {
public:
    virtual ~RenameSyscalls() = default;
    // renameat2(dirfd, oldName, dirfd, newName, RENAME_NOREPLACE): 0 or -1 with errno.
    virtual int renameNoReplace(int dirfd, const char *oldName, const char *newName);
    virtual int renamePlain(int dirfd, const char *oldName, const char *newName);
    virtual int link(int dirfd, const char *oldName, const char *newName);
    virtual int unlink(int dirfd, const char *name);
};

// Rename the entry `oldName` of the host folder `folder` to `newName` in the
// same folder, never replacing or losing another entry (see design notes).
RenameResult renameInFolder(const QByteArray &folder, const QByteArray &oldName,
                            const QByteArray &newName, RenameSyscalls *sys = nullptr);

// Hears of every rename the primitive makes on one thread, after it
// succeeded and changed a name (the main window keeps a journal of its
// commands this way). The primitive itself knows nothing of journals.
class RenameListener {
public:
    virtual ~RenameListener() = default;
    virtual void renamed(const QByteArray &hostFolder, const QByteArray &oldName, const QByteArray &newName) = 0;
};
// Installs `listener` for the calling thread (nullptr: none); returns the
// one it replaces, so that listeners can be nested and restored.
RenameListener *setRenameListener(RenameListener *listener);

class FileSystem {
public:
    // The process-wide instance used by the program.
    static FileSystem &instance();

    // Drive map. parseDriveMap reads the TARNWICK_DRIVES syntax
    // ("a=/media/stick;c=/srv/www;z=/"); on error returns nullopt and sets
    // *error to one line naming the bad entry.
    static std::optional<QList<DriveMapping>> parseDriveMap(const QString &spec, QString *error);
    static QList<DriveMapping> defaultDriveMap();   // c: = $HOME, z: = /
    // The map to start with: TARNWICK_DRIVES when it is set and not empty (nullopt and
    // *error when it is malformed), else the default map.
    static std::optional<QList<DriveMapping>> driveMapFromEnvironment(QString *error);
    void setDriveMap(const QList<DriveMapping> &map);  // resets current folders to roots
    QList<DriveMapping> driveMap() const;
    [[nodiscard]] bool addDrive(QChar letter, const QByteArray &hostRoot);  // false if taken or not a folder
    std::optional<QByteArray> hostRoot(QChar letter) const;

    // Host path <-> drive path. toDrivePath picks the mapped folder that holds
    // the host path most closely; nullopt when no mapping holds it.
    std::optional<QString> toDrivePath(const QByteArray &hostPath) const;

    // Resolve a drive path (absolute "c:\x\y", drive-relative "c:x", rooted
    // "\x" or relative "x\y") to the host. Each part matches its exact
    // spelling first, else the single entry equal without regard to case; an
    // ambiguous or missing part fails. Doubled separators count as one; '/'
    // separates parts as '\' does; ".." stops at the drive's root.
    // With mustExist false the last part may be missing (it is then kept as
    // given).
    std::optional<HostPath> resolve(const QString &path, bool mustExist = true,
                                    QString *error = nullptr) const;

    // The absolute drive path of `path` (relative parts against the current
    // folders), each existing part spelled as on disk; nullopt if a folder
    // part cannot be resolved.
    std::optional<QString> absolutePath(const QString &path) const;

    // Current drive and the current folder of each drive.
    QChar currentDrive() const;
    QString currentFolder() const;                 // of the current drive, e.g. "c:\docs" or "c:\"
    QString currentFolderOf(QChar letter) const;   // "" if the letter has no mapping
    [[nodiscard]] bool changeDrive(const QString &path);         // ChDrive: takes the path's letter
    [[nodiscard]] bool changeFolder(const QString &path);        // ChDir: sets its drive's current folder
    // Make a host folder current (drive and folder); false if unmapped.
    [[nodiscard]] bool setCurrentHostFolder(const QByteArray &hostFolder);

    // Attribute word of a path; nullopt when the path does not resolve.
    std::optional<int> attributes(const QString &path) const;

    // All entries of a folder in readdir order, "." and ".." excluded, or
    // (Listing::Folders) only its folders: the others are passed over before
    // their names are taken apart. nullopt when the folder cannot be read
    // (errno in *err if given).
    enum class Listing { All, Folders };
    std::optional<std::vector<FolderEntry>> listFolder(const QString &folderPath, int *err = nullptr,
                                                       Listing what = Listing::All) const;
    static std::optional<std::vector<FolderEntry>> listHostFolder(const QByteArray &hostFolder, int *err = nullptr,
                                                                  Listing what = Listing::All);

    // The rename primitive on drive paths. The new path's folder part may
    // differ from the old one's in case only: the rename then addresses the
    // folder the old path resolves to, with the new last part.
    RenameResult rename(const QString &oldPath, const QString &newPath,
                        RenameSyscalls *sys = nullptr) const;

    // The folder that holds the program file (host and drive forms).
    static QByteArray applicationHostFolder();
    QString applicationFolder() const;

private:
    FileSystem();
    QList<DriveMapping> m_map;
    QChar m_current;
    // current folder per drive letter, as drive paths
    QString m_folders[26];
    // each mapped root with its symbolic links resolved, so that a host path
    // given in its physical form (getcwd) is still found under its letter
    QByteArray m_realRoots[26];
};

inline FileSystem &fs() { return FileSystem::instance(); }

// While one lives, each folder is read from disk once on this thread: the
// later listings of the same folder give what the first read found (a
// rename made meanwhile drops them). For a sequence of steps that refresh
// several lists of one folder with nothing happening in between, such as
// the list refresh, so that the folder is not read again for each list.
class ListingReuse {
public:
    ListingReuse();
    ~ListingReuse();
    ListingReuse(const ListingReuse &) = delete;
    ListingReuse &operator=(const ListingReuse &) = delete;
};

// Of `count` entries (entryAt(i) gives the i-th), the index of the one
// whose bytes are `raw`, else of the only one whose name equals `name`
// without regard to case; -1 when there is none, or more than one. How a
// list finds a selected entry again after it is read anew (a rename may
// have changed its case).
template <typename EntryAt>
int findEntryAgain(int count, EntryAt &&entryAt, const QByteArray &raw, const QString &name)
{
    int loose = -1;
    int looseCount = 0;
    for (int i = 0; i < count; ++i) {
        const FolderEntry &e = entryAt(i);
        if (e.raw == raw)
            return i;
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            loose = i;
            ++looseCount;
        }
    }
    return looseCount == 1 ? loose : -1;
}

// DOS wildcard match: "*.*" matches every name; '*' and '?' as usual; case
// ignored. Several patterns may be given separated by ';' ("*.htm;*.html");
// an empty pattern matches every name.
bool dosPatternMatch(const QString &pattern, const QString &name);

// Escape a host name for showing: invalid UTF-8 bytes as "\xNN", and a
// '\\' as "\x5C" (a drive path cannot carry it). *usable is false when
// anything had to be escaped.
QString displayName(const QByteArray &raw, bool *usable = nullptr);

// Write permission as access(2) decides it from the mode bits: the owner's
// bits for the owner, the group's for a member of the file's group, the
// others' otherwise; the superuser (uid 0) may write anything. The
// attribute word's read-only bit is the negation of this for the effective
// user (and is set for every entry of a file system mounted read-only).
bool modeAllowsWrite(unsigned mode, unsigned ownerUid, unsigned ownerGid,
                     unsigned userUid, const std::vector<unsigned> &userGroups);

// The entry walk. Each walk object keeps its own position (a second walk
// never takes over another). start() takes a folder path ending in "\"
// (optionally followed by a DOS pattern, "*.*" when none) and an attribute
// filter; it yields "." and ".." first, then the entries in the file
// system's order; hidden and system entries are not yielded (unless the
// filter holds AttrHidden / AttrSystem), folders (".", ".." included) only
// when the filter holds AttrFolder; files always. The list is read when the
// walk starts, so renames made while it goes on neither hide an entry nor
// show it twice.
class EntryWalk {
public:
    QString start(const QString &path, int attributes = 0);   // first name, "" when none / on failure
    QString next();                                            // next name, "" at the end
    bool failed() const { return m_failed; }
    // Names skipped because they cannot be carried in a drive path.
    const QStringList &unusable() const { return m_unusable; }
private:
    QStringList m_names;
    QStringList m_unusable;
    int m_pos = 0;
    bool m_failed = false;
};

} // namespace tw
