#pragma once
// Scan: read the whole tree under a site folder once, every level, on the
// names' own bytes (openat / fdopendir / readdir relative to folder
// descriptors). Symbolic links are entries and are never followed; the
// folders of version control are never entered; excluded paths are kept
// as entries (they hold their names) but marked and never entered.
//
// The tree is stored compactly, as one arena of name bytes and one small
// record per entry, so that a million entries fit in a few tens of MB.

#include "report.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tw::site {

enum class Kind : std::uint8_t { File, Folder, Symlink, Other };

// Why the engine leaves an entry alone, whatever its name.
enum EntryFlag : std::uint8_t {
    Excluded = 1,       // matches an --exclude glob (never touched; a folder is not entered)
    VersionControl = 2, // .git, .hg, .svn, CVS, _darcs (never touched, never entered)
    Unreadable = 4,     // a folder that could not be opened or read
    Undecodable = 8,    // the name is not valid UTF-8
};

class Tree {
public:
    static constexpr std::uint32_t NoParent = 0xffffffffu;

    // Entry 0 is the site folder itself (empty name, never renamed).
    struct Entry {
        std::uint32_t parent;       // index of the folder that holds it
        std::uint32_t nameOffset;   // into the arena
        std::uint32_t firstChild;   // folders: children are [firstChild, firstChild + childCount)
        std::uint32_t childCount;
        std::uint64_t inode;        // d_ino as readdir gave it
        std::uint16_t nameLength;
        Kind kind;
        std::uint8_t flags;         // EntryFlag bits
    };

    QByteArray root;                // the site folder, absolute, as given (symbolic links resolved)

    qsizetype size() const { return qsizetype(m_entries.size()); }
    const Entry &entry(qsizetype i) const { return m_entries[size_t(i)]; }
    QByteArray name(qsizetype i) const;            // the name's bytes
    QByteArrayView nameView(qsizetype i) const;    // the same without a copy
    QByteArray path(qsizetype i) const;            // relative to the root ("" for the root)
    bool isFolder(qsizetype i) const { return entry(i).kind == Kind::Folder; }
    // Problems met while reading (unreadable folders), in the order met.
    struct ReadError { std::uint32_t entry; int sysErrno; };
    const std::vector<ReadError> &readErrors() const { return m_errors; }

    // Building (used by scan and by tests).
    std::uint32_t add(std::uint32_t parent, QByteArrayView name, Kind kind, std::uint64_t inode, std::uint8_t flags);
    void setChildren(std::uint32_t folder, std::uint32_t first, std::uint32_t count);
    void markUnreadable(std::uint32_t folder, int sysErrno);
    void reserve(qsizetype entries, qsizetype nameBytes);
    qsizetype memoryBytes() const;   // what the tree holds on the heap

private:
    std::vector<Entry> m_entries;
    std::vector<char> m_arena;
    std::vector<ReadError> m_errors;
};

struct ScanOptions {
    // Globs relative to the site folder, on the names' bytes: '*' and '?'
    // within one name, '**' across names, [...] classes. A glob without
    // '/' matches an entry's name at any depth; "dir/**" also covers dir.
    QList<QByteArray> excludes;
};

struct ScanResult {
    std::optional<Tree> tree;   // nullopt when the site folder itself cannot be read
    int sysErrno = 0;           // why, when it cannot
    QString error;              // one line for a person, when it cannot
    bool cancelled = false;
};

// Reads the tree under `siteFolder` (a host path). Calls progress with the
// number of entries read so far (total -1).
ScanResult scan(const QByteArray &siteFolder, const ScanOptions &options, const Callbacks &callbacks = {});

// True for the folder names of version control.
bool isVersionControlName(QByteArrayView name);

// Matches `path` (relative, '/' between names) against one exclude glob.
bool excludeMatches(QByteArrayView glob, QByteArrayView path);

} // namespace tw::site
