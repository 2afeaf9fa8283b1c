#include "list_sort.h"

#include <algorithm>
#include <cstdint>

namespace tw {

QString naturalSortKey(const QString &name)
{
    const qsizetype n = name.size();
    QString key;
    key.reserve(n + 8);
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
            key += QLatin1Char('0');
            // A run longer than any number anyone writes still sorts after
            // shorter ones; the count stays clear of the surrogate range.
            key += QChar(char16_t(std::min<qsizetype>(digits + 1, 0xD000)));
            key.append(s + first, digits);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1].unicode()));
            if (QChar::requiresSurrogates(folded)) {
                key += QChar(QChar::highSurrogate(folded));
                key += QChar(QChar::lowSurrogate(folded));
            } else {
                key += QChar(char16_t(folded));
            }
            i += 2;
            continue;
        }
        if (c < 0x80)
            key += QChar(char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
        else
            key += QChar(char16_t(QChar::toCaseFolded(char32_t(c))));
        ++i;
    }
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
        const int c = x.key.compare(y.key, Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        return entries[x.index].raw < entries[y.index].raw;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const Item &it : items)
        sorted.push_back(std::move(entries[it.index]));
    entries.swap(sorted);
}

} // namespace tw
