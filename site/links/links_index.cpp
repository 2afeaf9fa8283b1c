/*
 * Keeps each site entry in a vector indexed by id, with entry 0 as the site's folder, plus an
 * open-addressing table keyed by parent folder and case-folded name. add appends an entry and
 * either claims an empty slot or marks the existing slot ambiguous. find folds the query the same
 * way and reads only the slot. Slots point at each entry's folded bytes, so those bytes must not
 * move while the table is used.
 */
#include "links_index.h"

#include "lowering.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace tw::links {

SiteIndex::SiteIndex()
{
    // Entry 0 is Root, with empty names and parent -1. The table starts at 16 slots, a power of
    // two, so a mask replaces a modulus.
    m_entries.push_back({QByteArray(), QByteArray(), QByteArray(), -1, Type::Folder});
    m_slots.assign(16, Slot());
}

void SiteIndex::reserve(qsizetype entries)
{
    m_entries.reserve(static_cast<size_t>(entries));
    // Picks the smallest power of two, at least 16, that keeps `entries` keys at most half full:
    // 20 entries give 64 slots. The table never shrinks.
    size_t wanted = 16;
    while (wanted < static_cast<size_t>(entries) * 2)
        wanted *= 2;
    if (wanted > m_slots.size()) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(wanted, Slot());
        // Reinserts using each slot's stored hash and key pointer, so no name is folded or hashed
        // again.
        for (const Slot &s : old) {
            if (s.entry < 0)
                continue;
            size_t k = s.hash & (m_slots.size() - 1);
            while (m_slots[k].entry >= 0)
                k = (k + 1) & (m_slots.size() - 1);
            m_slots[k] = s;
        }
    }
}

void SiteIndex::grow()
{
    // With 32 slots this asks room for 32 entries, so wanted becomes 64.
    reserve(qsizetype(m_slots.size()));   // twice the slots
}

std::uint32_t SiteIndex::hashOf(int parent, QByteArrayView folded)
{
    // Eight bytes at a time, each word mixed in by a multiplication.
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    // Folder and length are mixed in first, so the same name in two folders, or names differing
    // only by zero-padded tail bytes, hash apart.
    std::uint64_t h = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(parent)) << 32 | static_cast<std::uint64_t>(folded.size())) * k;
    const char *p = folded.data();
    qsizetype n = folded.size();
    while (n > 0) {
        std::uint64_t w = 0;
        // The last word takes only the bytes left, the rest staying zero.
        std::memcpy(&w, p, static_cast<size_t>(std::min<qsizetype>(n, 8)));
        h = (h ^ w) * k;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    h *= k;
    return static_cast<std::uint32_t>(h >> 32);
}

const SiteIndex::Slot &SiteIndex::slotOf(int parent, QByteArrayView folded, std::uint32_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    // This loop ends because add keeps the table at most half full, so an empty slot always
    // exists.
    for (size_t k = hash & mask;; k = (k + 1) & mask) {
        const Slot &s = m_slots[k];
        if (s.entry < 0)
            return s;
        if (s.hash == hash && s.parent == parent && s.length == folded.size()
            && std::memcmp(s.folded, folded.data(), static_cast<size_t>(s.length)) == 0)
            return s;
    }
}

QByteArray SiteIndex::fold(QByteArrayView name)
{
    if (auto ascii = loweredAscii(name))
        return *std::move(ascii);
    const QString text = QString::fromUtf8(name.data(), name.size());
    // Invalid UTF-8 decodes to U+FFFD; if the name does not itself spell U+FFFD, its bytes are
    // kept unfolded.
    if (text.contains(QChar::ReplacementCharacter) && !name.contains(QByteArrayView("\xEF\xBF\xBD")))
        return name.toByteArray();   // not UTF-8: only its own bytes match it
    return text.toCaseFolded().toUtf8();
}

QByteArrayView SiteIndex::foldInto(QByteArrayView name, QVarLengthArray<char, 128> &buffer)
{
    bool ascii = true;
    bool upper = false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (u >= 'A' && u <= 'Z')
            upper = true;
    }
    // Already-lowercase ASCII is its own key, with no copy.
    if (ascii && !upper)
        return name;
    if (ascii) {
        buffer.resize(name.size());
        for (qsizetype k = 0; k < name.size(); ++k) {
            const char c = name[k];
            buffer[k] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
    } else {
        const QByteArray folded = fold(name);
        buffer.resize(folded.size());
        std::memcpy(buffer.data(), folded.constData(), size_t(folded.size()));
    }
    return QByteArrayView(buffer.constData(), buffer.size());
}

int SiteIndex::add(int parent, const QByteArray &name, Type type)
{
    const int id = size();
    QVarLengthArray<char, 128> buffer;
    const QByteArrayView folded = foldInto(name, buffer);
    // When foldInto returned `name` itself, folded shares name's data.
    m_entries.push_back({name, name, folded.data() == name.constData() ? name : folded.toByteArray(), parent, type});
    // Grows before inserting: with 16 slots, the ninth key (18 > 16) doubles the table to 32.
    if (2 * (m_used + 1) > qsizetype(m_slots.size()))
        grow();
    const QByteArrayView key(m_entries.back().folded);
    const std::uint32_t hash = hashOf(parent, key);
    Slot &s = const_cast<Slot &>(slotOf(parent, key, hash));
    if (s.entry < 0) {
        s = {hash, id, id, parent, int(key.size()), key.data()};
        ++m_used;
    } else {
        // The slot keeps the first entry, and find now reports this name as Ambiguous.
        s.found = -1;   // a second entry of that name
    }
    return id;
}

void SiteIndex::setNewName(int id, const QByteArray &newName)
{
    m_entries[id].newName = newName;
}

SiteIndex::Match SiteIndex::find(int folder, QByteArrayView name) const
{
    QVarLengthArray<char, 128> buffer;
    const QByteArrayView key = foldInto(name, buffer);
    const Slot &s = slotOf(folder, key, hashOf(folder, key));
    if (s.entry < 0)
        return {Match::Missing, -1};
    if (s.found < 0)
        return {Match::Ambiguous, -1};
    return {Match::Found, s.found};
}

std::vector<int> SiteIndex::findAll(int folder, QByteArrayView name) const
{
    // Only asked for when a name is ambiguous, to name the candidates.
    std::vector<int> out;
    const QByteArray folded = fold(name);
    // Starts at 1 to skip the root and folds every name again: a full scan.
    for (int id = 1; id < size(); ++id)
        if (m_entries[id].parent == folder && fold(m_entries[id].name) == folded)
            out.push_back(id);
    return out;
}

QByteArray SiteIndex::path(int id, bool renamed) const
{
    QByteArray out;
    // The root adds nothing: "b" in folder "a" gives "b", then "a/b".
    while (id > Root) {
        const QByteArray &n = renamed ? m_entries[id].newName : m_entries[id].name;
        out.prepend(out.isEmpty() ? n : n + '/');
        id = m_entries[id].parent;
    }
    return out;
}

} // namespace tw::links
