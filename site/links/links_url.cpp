/*
 * Decodes and re-encodes the names in a link's path. parseUrl trims a link and sets apart external
 * and same-page links and the query and fragment. It then splits the path on '/' or '\' into
 * segments, whose names decodeName unescapes. decodeName and respell both cut a name into units: a
 * plain byte, a %XX escape, or, in HTML only, a character reference, each with the bytes it stands
 * for. respell then pairs those units with the new name, keeping each unchanged unit's spelling
 * and re-escaping changed ones, or writes the whole name afresh when the decoded length differs;
 * respellInto appends without a copy when the name is plain bytes of equal length.
 */
#include "links_url.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>

namespace tw::links {

namespace {

inline bool isAsciiAlpha(unsigned char c)
{
    // Folding in 0x20 maps 'A'..'Z' onto 'a'..'z', and the subtraction wraps in unsigned char for
    // bytes below 'a', so one compare checks both ends: '@' gives 0x60 - 0x61 = 255, not a letter.
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

inline bool isAsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

inline int hexValue(unsigned char c)
{
    return hexDigitValue(static_cast<char>(c));
}

void appendUtf8(QByteArray &out, char32_t cp)
{
    // NUL, values past U+10FFFF and UTF-16 surrogates cannot stand in a name and become U+FFFD, so
    // "&#0;" or "&#xD800;" decodes to its three bytes.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    // Plain UTF-8: one byte below 0x80, two below 0x800, three below 0x10000, four up to 0x10FFFF.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One spelled unit of a name: a plain byte, a percent-escape, or a
// character reference, and the bytes it stands for.
struct Unit {
    // Where the unit lies in the written name and how many written bytes it spans: 1 for a plain
    // byte, 3 for %XX, the whole reference with its ';' if any.
    qsizetype start;
    qsizetype length;
    enum Kind : unsigned char { Plain, Percent, Reference } kind;
    // The decoded bytes: one for Plain and Percent, up to four for a reference's UTF-8; size
    // counts those in use.
    char text[4];
    int size;

    QByteArrayView bytes() const { return QByteArrayView(text, size); }
    void set(QByteArrayView b)
    {
        // Caps the copy at the four bytes text holds; every appendUtf8 result and every kNamed
        // text fits.
        size = int(std::min<qsizetype>(b.size(), 4));
        std::memcpy(text, b.data(), size_t(size));
    }
};

struct NamedReference {
    const char *name;
    const char *text;
    bool legacy;   // also without its ';'
};

// The named references a file name is likely to hold. Others stay as
// written: a name holding one is read with its '&' as a plain byte.
constexpr NamedReference kNamed[] = {
    {"amp", "&", true}, {"lt", "<", true}, {"gt", ">", true}, {"quot", "\"", true},
    {"apos", "'", false}, {"nbsp", "\xC2\xA0", true}, {"num", "#", false},
    {"percnt", "%", false}, {"quest", "?", false}, {"sol", "/", false},
    {"lpar", "(", false}, {"rpar", ")", false}, {"comma", ",", false},
    {"period", ".", false}, {"lowbar", "_", false}, {"hyphen", "-", false},
};

// A character reference at `k` of `s` (which holds '&' there), or false.
bool reference(QByteArrayView s, qsizetype k, Unit &u)
{
    const qsizetype n = s.size();
    qsizetype j = k + 1;
    // A numeric reference is '#', then decimal digits, or 'x'/'X' and hex digits; at least one
    // digit is required and the closing ';' is optional.
    if (j < n && s[j] == '#') {
        ++j;
        const bool hex = j < n && (s[j] == 'x' || s[j] == 'X');
        if (hex)
            ++j;
        const qsizetype digits = j;
        char32_t cp = 0;
        while (j < n && (hex ? hexValue(static_cast<unsigned char>(s[j])) >= 0 : isAsciiDigit(static_cast<unsigned char>(s[j])))) {
            // Growth stops once the value reaches 0x110000, which keeps the multiply inside 32
            // bits however many digits follow; such a value later becomes U+FFFD. The digit value
            // comes from hexValue in both bases, which gives the same number for '0'..'9'.
            if (cp < 0x110000)
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(hexValue(static_cast<unsigned char>(s[j])));
            ++j;
        }
        if (j == digits)
            return false;
        if (j < n && s[j] == ';')
            ++j;
        // The unit runs from the '&' through the last digit, or through the ';' when present.
        u = {k, j - k, Unit::Reference, {}, 0};
        QByteArray utf8;
        appendUtf8(utf8, cp);
        u.set(utf8);
        return true;
    }
    // Named references are matched by prefix against kNamed in table order, and the first match
    // wins.
    for (const NamedReference &r : kNamed) {
        const qsizetype len = static_cast<qsizetype>(std::strlen(r.name));
        if (k + 1 + len > n || std::memcmp(s.data() + k + 1, r.name, len) != 0)
            continue;
        qsizetype end = k + 1 + len;
        if (end < n && s[end] == ';') {
            ++end;
        } else {
            // Only legacy entries are accepted without their ';', as in "&amp" or "&nbsp".
            if (!r.legacy)
                continue;
            // Without ';' before a letter, digit or '=', it is no reference.
            if (end < n) {
                // So "&ampx" and "&lt=" stay plain bytes, while "&amp.html" reads as '&' followed
                // by ".html".
                const unsigned char c = static_cast<unsigned char>(s[end]);
                if (isAsciiAlpha(c) || isAsciiDigit(c) || c == '=')
                    continue;
            }
        }
        u = {k, end - k, Unit::Reference, {}, 0};
        u.set(QByteArrayView(r.text));
        return true;
    }
    return false;
}

std::vector<Unit> units(QByteArrayView s, LinkSyntax syntax)
{
    std::vector<Unit> out;
    // Each unit takes at least one written byte, so one slot per byte is the most a name can need.
    out.reserve(static_cast<size_t>(s.size()));
    for (qsizetype k = 0; k < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[k]);
        Unit u;
        // A '%' counts only when two hex digits follow it; "100%" or "%zz" leave it a plain byte.
        if (c == '%' && k + 2 < s.size()
            && hexValue(static_cast<unsigned char>(s[k + 1])) >= 0
            && hexValue(static_cast<unsigned char>(s[k + 2])) >= 0) {
            u = {k, 3, Unit::Percent, {}, 1};
            // The escape's value is its one decoded byte: "%41" gives 'A'.
            u.text[0] = static_cast<char>(hexValue(static_cast<unsigned char>(s[k + 1])) * 16
                                          + hexValue(static_cast<unsigned char>(s[k + 2])));
        } else if (c == '&' && syntax == LinkSyntax::Html && reference(s, k, u)) {
            // u is set
        } else {
            u = {k, 1, Unit::Plain, {static_cast<char>(c)}, 1};
        }
        k += u.length;
        out.push_back(u);
    }
    return out;
}

// Whether a byte must be escaped when a name is written afresh.
bool mustEscape(unsigned char c, bool escapeHigh, LinkSyntax syntax)
{
    // Control bytes, the space and DEL are always escaped; bytes of 0x80 and up only when the old
    // spelling escaped such bytes; then the listed ASCII punctuation, and in CSS also the
    // parentheses.
    if (c < 0x21 || c == 0x7F)
        return true;
    if (c >= 0x80)
        return escapeHigh;
    switch (c) {
    case '"': case '#': case '%': case '<': case '>': case '?': case '`':
    case '{': case '}': case '|': case '\\': case '^': case '\'':
        return true;
    default:
        break;
    }
    if (syntax == LinkSyntax::Css && (c == '(' || c == ')'))
        return true;
    return false;
}

void appendPercent(QByteArray &out, unsigned char c, bool lowerHex)
{
    // Writes %XX in the chosen hex case: 0xE9 gives "%E9" or "%e9".
    const char *digits = lowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
}

// The whole name written afresh, escaped as the old spelling escaped.
QByteArray writeAfresh(const std::vector<Unit> &old, QByteArrayView written, QByteArrayView newName, LinkSyntax syntax)
{
    // The old spelling sets the style: escapeHigh if any of its escapes stood for a byte of 0x80
    // or more, lowerHex if any escape used a lowercase hex digit. So after "Caf%C3%A9" the new
    // name's high bytes are escaped in uppercase hex; references are not carried over.
    bool escapeHigh = false;
    bool lowerHex = false;
    for (const Unit &u : old) {
        if (u.kind == Unit::Percent) {
            if (static_cast<unsigned char>(u.text[0]) >= 0x80)
                escapeHigh = true;
            for (int d = 1; d <= 2; ++d) {
                // The hex digits are read from the written bytes, since the unit keeps only the
                // decoded byte.
                const char h = written[u.start + d];
                if (h >= 'a' && h <= 'f')
                    lowerHex = true;
            }
        }
    }
    QByteArray out;
    for (const char ch : newName) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (mustEscape(c, escapeHigh, syntax))
            appendPercent(out, c, lowerHex);
        else if (c == '&' && syntax == LinkSyntax::Html)
            out += "&amp;";
        else
            out += static_cast<char>(c);
    }
    return out;
}

} // namespace

QByteArray decodeName(QByteArrayView written, LinkSyntax syntax)
{
    // Fast path: nothing escaped.
    bool plain = true;
    // Without '%' or '&' no unit decodes to anything but itself, so the bytes are copied whole.
    for (const char c : written) {
        if (c == '%' || c == '&') {
            plain = false;
            break;
        }
    }
    if (plain)
        return written.toByteArray();
    QByteArray out;
    // Otherwise the decoded bytes of each unit are joined: "My%20Page&amp;.htm" gives "My
    // Page&.htm" in HTML, while CSS keeps the "&amp;" as written.
    for (const Unit &u : units(written, syntax))
        out += u.bytes();
    return out;
}

void respellInto(QByteArray &out, QByteArrayView written, QByteArrayView newName, LinkSyntax syntax)
{
    // Most names hold no escape and keep their length: each byte stands
    // for itself, and a changed one is ordinary (a letter's case).
    if (written.size() == newName.size()) {
        bool plain = true;
        // Any written '%' (or '&' in HTML), or any changed byte that is high, '&' or in need of
        // escaping, sends the name to respell instead. E.g. "Index.HTM" to "index.htm" is appended
        // as is.
        for (qsizetype k = 0; plain && k < written.size(); ++k) {
            const unsigned char w = static_cast<unsigned char>(written[k]);
            const unsigned char c = static_cast<unsigned char>(newName[k]);
            plain = w != '%' && !(w == '&' && syntax == LinkSyntax::Html)
                && (c == w || (c < 0x80 && !mustEscape(c, false, syntax) && c != '&'));
        }
        if (plain) {
            out.append(newName.data(), newName.size());
            return;
        }
    }
    out += respell(written, newName, syntax);
}

QByteArray respell(QByteArrayView written, QByteArrayView newName, LinkSyntax syntax)
{
    // Most names hold no escape: each byte stands for itself.
    if (!written.contains('%') && !(syntax == LinkSyntax::Html && written.contains('&'))
        && written.size() == newName.size()) {
        // With equal lengths and no escapes, byte k of the new name replaces byte k of the old;
        // only changed bytes are escaped, so a byte the page already wrote raw stays raw.
        QByteArray out;
        out.reserve(newName.size());
        for (qsizetype k = 0; k < newName.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(newName[k]);
            // High bytes are never escaped here: the test needs c < 0x80.
            if (c != static_cast<unsigned char>(written[k]) && c < 0x80 && mustEscape(c, false, syntax))
                appendPercent(out, c, false);
            else if (c != static_cast<unsigned char>(written[k]) && c == '&' && syntax == LinkSyntax::Html)
                out += "&amp;";
            else
                out += static_cast<char>(c);
        }
        return out;
    }
    // Otherwise the old spelling is cut into units; when their decoded bytes total a length other
    // than the new name's, units cannot be paired with it and writeAfresh writes the whole name.
    const std::vector<Unit> old = units(written, syntax);
    qsizetype decodedSize = 0;
    for (const Unit &u : old)
        decodedSize += u.size;
    if (decodedSize != newName.size())
        return writeAfresh(old, written, newName, syntax);
    QByteArray out;
    out.reserve(written.size());
    // at walks the new name in step with the units, each unit claiming as many bytes as it decoded
    // to. E.g. written "A%42c", new "abc": 'A' becomes 'a', "%42" now stands for 'b' and becomes
    // "%62", 'c' is kept, giving "a%62c".
    qsizetype at = 0;
    for (const Unit &u : old) {
        const QByteArrayView now = newName.sliced(at, u.size);
        at += u.size;
        if (now == u.bytes()) {
            out += written.sliced(u.start, u.length);
            continue;
        }
        switch (u.kind) {
        case Unit::Plain:
            // A changed plain byte is escaped only when it is ASCII that needs it.
            if (mustEscape(static_cast<unsigned char>(now[0]), false, syntax) && static_cast<unsigned char>(now[0]) < 0x80)
                appendPercent(out, static_cast<unsigned char>(now[0]), false);
            else
                out += now;
            break;
        case Unit::Percent: {
            const char h1 = written[u.start + 1];
            const char h2 = written[u.start + 2];
            // Either hex digit in lowercase makes the new escape lowercase too.
            const bool lowerHex = (h1 >= 'a' && h1 <= 'f') || (h2 >= 'a' && h2 <= 'f');
            appendPercent(out, static_cast<unsigned char>(now[0]), lowerHex);
            break;
        }
        case Unit::Reference: {
            // A reference stays one: numeric, in the old one's base.
            const QString text = QString::fromUtf8(now.data(), now.size());
            const auto cps = text.toUcs4();
            if (cps.size() != 1 || text.contains(QChar::ReplacementCharacter)) {
                out += now;
                break;
            }
            const QByteArrayView ref = written.sliced(u.start, u.length);
            // E.g. "&#x4D;" changed to 'm' becomes "&#x6D;", keeping the old 'x' or 'X' with
            // uppercase digits, and "&#77;" becomes "&#109;"; a named reference has no '#' at
            // ref[1], so it turns decimal.
            const bool hex = ref.size() > 2 && ref[1] == '#' && (ref[2] == 'x' || ref[2] == 'X');
            out += "&#";
            if (hex) {
                out += ref[2];
                out += QByteArray::number(cps[0], 16).toUpper();
            } else {
                out += QByteArray::number(cps[0]);
            }
            out += ';';
            break;
        }
        }
    }
    return out;
}

ParsedUrl parseUrl(QByteArrayView page, qsizetype offset, qsizetype length, LinkSyntax syntax)
{
    ParsedUrl url;
    qsizetype begin = offset;
    qsizetype end = offset + length;
    // Bytes up to 0x20 are trimmed at both ends; a link made only of them stays SamePage with no
    // segments.
    while (begin < end && static_cast<unsigned char>(page[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(page[end - 1]) <= 0x20)
        --end;
    if (begin == end)
        return url;
    const QByteArrayView text = page.sliced(begin, end - begin);

    // A browser drops tabs and line breaks inside a link before it reads
    // it; such a link is left as it is written.
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\r') {
            url.kind = ParsedUrl::External;
            return url;
        }
    }

    // The path ends at the query or the fragment.
    qsizetype pathEnd = 0;
    while (pathEnd < text.size() && text[pathEnd] != '?' && text[pathEnd] != '#')
        ++pathEnd;

    // A scheme: a letter, then letters, digits, '+', '-', '.', then ':',
    // all before the first '/'. Character references count, so
    // "javascript&#58;" is a scheme too.
    qsizetype headEnd = 0;
    // The head is the text before the first '/' or '\' within the path; a scheme's ':' can only
    // stand there.
    while (headEnd < pathEnd && text[headEnd] != '/' && text[headEnd] != '\\')
        ++headEnd;
    QByteArray decodedHead;
    QByteArrayView head = text.first(headEnd);
    qsizetype colon = -1;
    bool reference = false;
    // The first ':' is noted, and whether any '&' appears; with one, in HTML, the head is decoded
    // and its first ':' looked for again.
    for (qsizetype k = 0; k < headEnd; ++k) {
        if (head[k] == ':' && colon < 0)
            colon = k;
        else if (head[k] == '&')
            reference = true;
    }
    if (syntax == LinkSyntax::Html && reference) {
        decodedHead = decodeName(head, syntax);
        head = decodedHead;
        colon = head.indexOf(':');
    }
    if (colon >= 0) {
        // E.g. "http:" and "c++:" pass, while "1x:" (a digit first) and ":x" (nothing before ':')
        // do not, so those are read as paths.
        bool scheme = colon > 0 && isAsciiAlpha(static_cast<unsigned char>(head[0]));
        for (qsizetype k = 1; scheme && k < colon; ++k) {
            const unsigned char c = static_cast<unsigned char>(head[k]);
            scheme = isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
        }
        // A ':' that starts no scheme ("a:b.html") is part of a relative
        // name; a browser reads a leading "a:" as a scheme all the same.
        if (scheme) {
            url.kind = ParsedUrl::External;
            return url;
        }
    }
    // An empty path, as in "?q" or "#top", leaves only a query or fragment.
    if (pathEnd == 0) {
        url.kind = ParsedUrl::SamePage;
        return url;
    }

    auto isSlash = [](char c) { return c == '/' || c == '\\'; };
    qsizetype k = 0;
    if (isSlash(text[0])) {
        // Two leading slashes of either kind begin a host, as in "//cdn/x.js"; one makes the path
        // rooted, with its names starting after it.
        if (pathEnd > 1 && isSlash(text[1])) {
            url.kind = ParsedUrl::External;
            return url;
        }
        url.kind = ParsedUrl::Rooted;
        k = 1;
    } else {
        url.kind = ParsedUrl::Relative;
    }
    // Each pass takes the name up to the next slash; at least one segment is always made, and a
    // trailing slash or "//" inside gives an Empty one. E.g. "a/%2e%2E/" gives Name "a", DotDot,
    // then Empty, as the kind is judged on the decoded name.
    for (;;) {
        qsizetype j = k;
        while (j < pathEnd && !isSlash(text[j]))
            ++j;
        UrlSegment seg;
        // offset counts in the page, so the trimmed start begin is added to k.
        seg.offset = begin + k;
        seg.length = j - k;
        seg.written = text.sliced(k, j - k);
        bool escapes = false;
        for (const char c : seg.written)
            escapes |= c == '%' || (c == '&' && syntax == LinkSyntax::Html);
        if (escapes) {
            seg.decoded = decodeName(seg.written, syntax);
            seg.escaped = true;
        }
        const QByteArrayView name = seg.name();
        if (name.isEmpty())
            seg.kind = UrlSegment::Empty;
        else if (name.size() == 1 && name[0] == '.')
            seg.kind = UrlSegment::Dot;
        else if (name.size() == 2 && name[0] == '.' && name[1] == '.')
            seg.kind = UrlSegment::DotDot;
        url.segments.push_back(std::move(seg));
        if (j >= pathEnd)
            break;
        k = j + 1;
    }
    return url;
}

} // namespace tw::links
