#include "list_sort.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace tw {

QString naturalSortKey(const QString &name)
{
    const qsizetype n = name.size();
    // Written through a pointer into room for the longest key: a run of
    // digits grows by two units at most, a folded character stays within
    // its two units.
    QString key(2 * n + 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(key.data());
    char16_t *const begin = out;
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
            *out++ = u'0';
            // A run longer than any number anyone writes still sorts after
            // shorter ones; the count stays clear of the surrogate range.
            *out++ = char16_t(std::min<qsizetype>(digits + 1, 0xD000));
            for (qsizetype k = first; k < i; ++k)
                *out++ = s[k].unicode();
            continue;
        }
        if (c < 0x80) {
            *out++ = char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1].unicode()));
            if (QChar::requiresSurrogates(folded)) {
                *out++ = QChar::highSurrogate(folded);
                *out++ = QChar::lowSurrogate(folded);
            } else {
                *out++ = char16_t(folded);
            }
            i += 2;
            continue;
        }
        *out++ = char16_t(QChar::toCaseFolded(char32_t(c)));
        ++i;
    }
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
    struct Item {
        QString key;
        std::uint32_t index;
    };
    std::vector<Item> items;
    items.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        items.push_back(Item{naturalSortKey(entries[i].name), std::uint32_t(i)});
    std::sort(items.begin(), items.end(), [&entries](const Item &x, const Item &y) {
        // Plain code-unit order, as QString::compare with case, inline.
        const qsizetype xn = x.key.size(), yn = y.key.size();
        const int c = std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t *>(x.key.constData()),
                                                          reinterpret_cast<const char16_t *>(y.key.constData()),
                                                          size_t(std::min(xn, yn)));
        if (c != 0)
            return c < 0;
        if (xn != yn)
            return xn < yn;
        return entries[x.index].raw < entries[y.index].raw;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const Item &it : items)
        sorted.push_back(std::move(entries[it.index]));
    entries.swap(sorted);
}

} // namespace tw
