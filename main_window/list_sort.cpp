#include "list_sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tw {

namespace {

// Writes the key of `name` one UTF-16 code unit at a time through `put`:
// the name case folded, each run of ASCII digits as '0', the count of its
// digits without leading zeros plus one, then those digits.
template <typename Put>
void writeKey(const QString &name, Put &&put)
{
    const qsizetype n = name.size();
    const QChar *s = name.constData();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            qsizetype start = i;
            while (i < n && s[i].unicode() >= u'0' && s[i].unicode() <= u'9')
                ++i;
            qsizetype first = start;
            while (first < i && s[first].unicode() == u'0')
                ++first;
            const qsizetype digits = i - first;
            put(u'0');
            // A run longer than any number anyone writes still sorts after
            // shorter ones; the count stays clear of the surrogate range.
            put(char16_t(std::min<qsizetype>(digits + 1, 0xD000)));
            for (qsizetype k = first; k < i; ++k)
                put(s[k].unicode());
            continue;
        }
        if (c < 0x80) {
            put(char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
            ++i;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1].unicode()));
            if (QChar::requiresSurrogates(folded)) {
                put(QChar::highSurrogate(folded));
                put(QChar::lowSurrogate(folded));
            } else {
                put(char16_t(folded));
            }
            i += 2;
            continue;
        }
        put(char16_t(QChar::toCaseFolded(char32_t(c))));
        ++i;
    }
}

// The most code units a key of n units takes: a run of digits grows by two
// units at most, a folded character stays within its two units.
constexpr qsizetype maxKeyUnits(qsizetype n)
{
    return 2 * n + 2;
}

// The key's code units as bytes whose plain byte order (memcmp) is the
// units' order: a unit below 0x80 is one byte; any other is three, 0x80 and
// its top four bits, then six bits and six bits. A byte of 0x80 or more
// only ever starts a three-byte unit, so where two keys first differ both
// are at the same place in units of the same length. Most names are ASCII,
// so most keys are one byte a unit, packed together for the sort.
inline char *putUnitBytes(char *out, char16_t u)
{
    if (u < 0x80) {
        *out++ = char(u);
        return out;
    }
    *out++ = char(0x80 | (u >> 12));
    *out++ = char((u >> 6) & 0x3F);
    *out++ = char(u & 0x3F);
    return out;
}

} // namespace

QString naturalSortKey(const QString &name)
{
    QString key(maxKeyUnits(name.size()), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(key.data());
    char16_t *const begin = out;
    writeKey(name, [&out](char16_t u) { *out++ = u; });
    key.truncate(out - begin);
    return key;
}

bool naturalLess(const QString &a, const QString &b)
{
    const int c = naturalSortKey(a).compare(naturalSortKey(b), Qt::CaseSensitive);
    if (c != 0)
        return c < 0;
    return a.compare(b, Qt::CaseSensitive) < 0;
}

void sortEntries(std::vector<FolderEntry> &entries)
{
    // Every key in one block, so the sort's comparisons read memory that
    // sits together rather than one allocation per name.
    std::size_t room = 0;
    for (const FolderEntry &e : entries)
        room += std::size_t(3 * maxKeyUnits(e.name.size()));
    const auto keys = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(room, 1));
    struct Item {
        std::uint64_t head;   // eight bytes of the key after the part all keys share
        std::size_t offset;
        std::uint32_t length;
        std::uint32_t index;
    };
    std::vector<Item> items;
    items.reserve(entries.size());
    char *out = keys.get();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        char *const begin = out;
        writeKey(entries[i].name, [&out](char16_t u) { out = putUnitBytes(out, u); });
        items.push_back(Item{0, std::size_t(begin - keys.get()), std::uint32_t(out - begin), std::uint32_t(i)});
    }
    const char *const base = keys.get();

    // Names in one folder often begin alike ("IMG_0", "page_"): the bytes
    // every key shares decide nothing, so each item carries the eight after
    // them, most significant first, and most comparisons end there.
    std::size_t shared = items.empty() ? 0 : items.front().length;
    for (std::size_t i = 1; i < items.size() && shared > 0; ++i) {
        const char *a = base + items.front().offset;
        const char *b = base + items[i].offset;
        const std::size_t n = std::min<std::size_t>(shared, items[i].length);
        std::size_t k = 0;
        while (k < n && a[k] == b[k])
            ++k;
        shared = k;
    }
    for (Item &it : items) {
        std::uint64_t head = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t at = shared + k;
            head = (head << 8) | (at < it.length ? std::uint8_t(base[it.offset + at]) : 0u);
        }
        it.head = head;
    }

    std::sort(items.begin(), items.end(), [&entries, base, shared](const Item &x, const Item &y) {
        // Equal heads: the keys agree up to shared + 8 bytes or end at the
        // same place before that (an end reads as a zero byte, and no unit
        // begins with one).
        if (x.head != y.head)
            return x.head < y.head;
        const std::size_t from = std::min<std::size_t>(shared + 8, std::min(x.length, y.length));
        const int c = std::memcmp(base + x.offset + from, base + y.offset + from, std::min(x.length, y.length) - from);
        if (c != 0)
            return c < 0;
        if (x.length != y.length)
            return x.length < y.length;
        return entries[x.index].raw < entries[y.index].raw;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const Item &it : items)
        sorted.push_back(std::move(entries[it.index]));
    entries.swap(sorted);
}

} // namespace tw
