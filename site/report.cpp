/*
 * Gives text names to operations and statuses and turns a path's raw bytes into something that can
 * be shown. shownBytes passes valid UTF-8 sequences through and writes any other byte, each
 * control character and the backslash as \xNN; shownPath wraps it as a QString.
 */
#include "report.h"

#include <QByteArrayView>

namespace tw::site {

const char *opName(Op op)
{
    switch (op) {
    case Op::Rename: return "rename";
    case Op::Edit: return "edit";
    case Op::Relink: return "relink";
    case Op::Clash: return "clash";
    case Op::Undecodable: return "undecodable";
    case Op::Unreadable: return "unreadable";
    case Op::Dangling: return "dangling";
    case Op::Ambiguous: return "ambiguous";
    case Op::CaseDiffers: return "case";
    }
    // Reached only for a value outside the enumerators, for example one made by a cast.
    return "?";
}

const char *statusName(Status s)
{
    switch (s) {
    case Status::Planned: return "planned";
    case Status::Done: return "done";
    case Status::Left: return "left";
    case Status::Failed: return "failed";
    case Status::Finding: return "finding";
    }
    return "?";
}

namespace {

// Length of the valid UTF-8 sequence starting at p (limit bytes left), or 0.
int utf8SequenceLength(const unsigned char *p, qsizetype limit)
{
    // Lead bytes C0, C1 and F5 to FF are rejected outright. The decoded value then rules out
    // overlong forms, surrogates and anything past 0x10FFFF; for example, ED A0 80 decodes to
    // 0xD800 and gives 0.
    const unsigned char c = p[0];
    int n;
    char32_t cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer counts as invalid.
    if (limit < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

} // namespace

QByteArray shownBytes(QByteArrayView raw)
{
    // Fast path: printable ASCII without a backslash is returned as a plain copy.
    bool plain = true;
    for (const char ch : raw) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain)
        return raw.toByteArray();
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(raw.size() + 8);
    const auto *p = reinterpret_cast<const unsigned char *>(raw.data());
    const qsizetype size = raw.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = p[i];
        const int n = c >= 0x80 ? utf8SequenceLength(p + i, size - i) : 1;
        if (n > 1) {
            out.append(reinterpret_cast<const char *>(p + i), n);
            i += n;
            continue;
        }
        // A stray continuation or invalid lead byte (n == 0) is escaped byte by byte; for example,
        // a lone 0xFF shows as "\xFF". The backslash is escaped too, so a shown "\x" always comes
        // from an escape.
        if (n == 0 || c < 0x20 || c == 0x7F || c == '\\') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
        ++i;
    }
    return out;
}

QString shownPath(const QByteArray &raw)
{
    return QString::fromUtf8(shownBytes(raw));
}

} // namespace tw::site
