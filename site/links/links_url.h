#pragma once
// A link as a browser reads it, taken apart on the page's own bytes: is it
// external (a scheme in any case, "//host"), rooted ("/..."), or relative;
// where each name of its path lies, and what that name is once its
// character references and percent-escapes are decoded. The query and the
// fragment are set apart and never looked at. And the way back: a name
// written in the style of the old spelling (`My%20Page.HTM` becomes
// `my%20page.htm`).

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>
#include <vector>

namespace tw::links {

// One name of a link's path.
struct UrlSegment {
    qsizetype offset = 0;   // in the page
    qsizetype length = 0;   // 0 for the empty name after a trailing '/'
    QByteArrayView written; // the page's bytes of the name
    QByteArray decoded;     // the name decoded, when it holds escapes or references
    bool escaped = false;
    enum Kind : unsigned char { Name, Dot, DotDot, Empty } kind = Name;

    // The name's bytes once decoded.
    QByteArrayView name() const { return escaped ? QByteArrayView(decoded) : written; }
};

struct ParsedUrl {
    enum Kind : unsigned char {
        External,   // a scheme, "//host", or a value the server never sees as a path
        SamePage,   // only a query or a fragment
        Rooted,     // "/..." from the site's root
        Relative,   // from the page's folder (or its base)
    } kind = SamePage;
    QVarLengthArray<UrlSegment, 8> segments;   // the path's names, in order
};

// Where a link's text came from decides how it is decoded: character
// references count in HTML attribute values, backslash escapes in CSS.
enum class LinkSyntax : unsigned char { Html, Css };

// Takes apart the link `length` bytes at `offset` of `page`. Leading and
// trailing blanks are not part of it, as a browser strips them.
ParsedUrl parseUrl(QByteArrayView page, qsizetype offset, qsizetype length, LinkSyntax syntax);

// The bytes that replace a name written as `written` so that it reads
// `newName`: unchanged characters keep their spelling (a percent-escape
// stays one, with its hex digits' case; a character reference stays one);
// changed ones are written as the old spelling wrote them.
QByteArray respell(QByteArrayView written, QByteArrayView newName, LinkSyntax syntax);
// The same, appended to `out`.
void respellInto(QByteArray &out, QByteArrayView written, QByteArrayView newName, LinkSyntax syntax);

// The value of one hex digit, either case; -1 for any other byte.
inline int hexDigitValue(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    if (c >= '0' && c <= '9')
        return c - '0';
    const unsigned char lower = c | 0x20;
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

// Decodes the character references and percent-escapes of one name.
QByteArray decodeName(QByteArrayView written, LinkSyntax syntax);

} // namespace tw::links
