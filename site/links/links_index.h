#pragma once
// The names of a site as links see them: every entry under the site's
// folder with its name now and its name after the renames, found name by
// name without regard to case, as on the disk the site was made on. A name
// that matches two entries of one folder ("README.TXT" and "readme.txt")
// is ambiguous.

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>
#include <cstdint>
#include <vector>

namespace tw::links {

class SiteIndex
{
public:
    enum class Type : std::uint8_t { Folder, File, Symlink, Other };
    static constexpr int Root = 0;   // the site's folder itself

    SiteIndex();

    // Adds an entry named `name` (its exact bytes) to the folder `parent`;
    // its new name is its name until setNewName says otherwise.
    int add(int parent, const QByteArray &name, Type type);
    void setNewName(int id, const QByteArray &newName);
    void reserve(qsizetype entries);

    struct Match {
        enum Kind : std::uint8_t { Found, Missing, Ambiguous } kind = Missing;
        int id = -1;
    };
    // The entry of `folder` whose name matches `name` without regard to case.
    Match find(int folder, QByteArrayView name) const;
    // Every entry of `folder` whose name matches `name` without regard to case.
    std::vector<int> findAll(int folder, QByteArrayView name) const;

    int size() const { return static_cast<int>(m_entries.size()); }
    const QByteArray &name(int id) const { return m_entries[id].name; }
    const QByteArray &newName(int id) const { return m_entries[id].newName; }
    int parent(int id) const { return m_entries[id].parent; }
    Type type(int id) const { return m_entries[id].type; }
    // The entry's path from the site's folder, '/' between names, as the
    // names are now (or will be, with `renamed`).
    QByteArray path(int id, bool renamed = false) const;

    // A name's key: the name with its case folded.
    static QByteArray fold(QByteArrayView name);

private:
    struct Entry {
        QByteArray name;
        QByteArray newName;
        QByteArray folded;   // the name with its case folded (shared with name when equal)
        int parent;
        Type type;
    };
    std::vector<Entry> m_entries;
    // The entries by folder and folded name: open addressing, linear
    // probing, at most half full. A slot names the first entry of its key
    // (whose folder and folded name are the key) and the entry a lookup
    // finds, or -1 when several match.
    struct Slot {
        std::uint32_t hash = 0;
        int entry = -1;   // -1: empty
        int found = -1;
        int parent = -1;  // the key, here so that a lookup reads no entry:
        int length = 0;   // its folder and its folded name (the bytes of
        const char *folded = nullptr;   // the entry's `folded`, which stay put)
    };
    std::vector<Slot> m_slots;
    qsizetype m_used = 0;

    static std::uint32_t hashOf(int parent, QByteArrayView folded);
    // The slot of the key, or the empty slot where it belongs.
    const Slot &slotOf(int parent, QByteArrayView folded, std::uint32_t hash) const;
    void grow();

    // Folds `name` into `buffer` unless it holds no upper-case ASCII and
    // nothing else to fold; returns the folded bytes.
    static QByteArrayView foldInto(QByteArrayView name, QVarLengthArray<char, 128> &buffer);
};

} // namespace tw::links
