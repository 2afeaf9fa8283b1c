/*
 * Lowers names and joins folder paths for the rename commands. It offers a Unicode lower-casing of
 * whole text and a byte-wise ASCII lowering that refuses any non-ASCII name. Two path joins differ
 * only in when they skip the separator, and an exact-match root check runs against whatever list
 * it is given.
 */
#include "lowering.h"

namespace tw {

QString lowered(const QString &text)
{
    return text.toLower();
}

std::optional<QByteArray> loweredAscii(QByteArrayView name)
{
    // One byte of 0x80 or above refuses the whole name, so a multi-byte UTF-8 name is never half
    // lowered; an empty name passes and yields an empty array.
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    }
    QByteArray out = name.toByteArray();
    for (char &c : out) {
        // Only A-Z change: "Read.TXT" gives "read.txt", while digits and punctuation stay as they
        // are.
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
    return out;
}

bool isBatchJoinRoot(const QString &folder)
{
    static const QStringList roots = {
        QStringLiteral("a:\\"), QStringLiteral("c:\\"), QStringLiteral("d:\\"),
        QStringLiteral("e:\\"), QStringLiteral("f:\\"), QStringLiteral("g:\\"),
        QStringLiteral("h:\\"), QStringLiteral("i:\\"), QStringLiteral("j:\\"),
    };
    return roots.contains(folder);
}

QString joinBatch(const QString &folder, const QString &name)
{
    // "c:\" and "a.txt" give "c:\a.txt"; "c:\web" is not on the list and gives "c:\web\a.txt".
    if (isBatchJoinRoot(folder))
        return folder + name;
    return folder + QLatin1Char('\\') + name;
}

QString joinSingle(const QString &folder, const QString &name)
{
    // The trailing separator is tested directly, so any folder ending in "\" is joined as it
    // stands.
    if (folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('\\') + name;
}

bool rootGuard(const QString &folder, const QStringList &roots)
{
    for (const QString &r : roots) {
        if (folder == r)
            return true;
    }
    return false;
}

const QStringList &batchGuardRoots()
{
    // The lambda runs once, on the first call, and every later call returns the same list: 24
    // entries for c to z, then 7 more for m to s, 31 in all.
    static const QStringList roots = [] {
        QStringList l;
        for (char c = 'c'; c <= 'z'; ++c)
            l << QString(QLatin1Char(c)) + QStringLiteral(":\\");
        for (char c = 'm'; c <= 's'; ++c)   // seven of them are compared twice
            l << QString(QLatin1Char(c)) + QStringLiteral(":\\");
        return l;
    }();
    return roots;
}

} // namespace tw
