#pragma once
// A tag-and-attribute scanner that follows the states of the HTML5
// tokenizer (text, tags, quoted and unquoted attribute values, comments with
// their "<!-->" and "--!>" forms, doctype, CDATA in SVG and MathML, bogus
// comments, the raw text of script, style, textarea, title, xmp, iframe,
// noembed, noframes and plaintext) and reports where the values that can
// hold a link lie in the page's own bytes. It decodes nothing: character
// references stay as they are written, and a page in any ASCII-compatible
// encoding is read as bytes. The gumbo parser is its reference: a test runs
// both over every page of the test corpora and the benchmark site and checks
// that they find the same values at the same offsets.

#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace tw::links {

// What a reported value is.
enum class HtmlValueKind : std::uint8_t {
    Href,
    Src,
    Srcset,        // a comma-separated list of candidates
    Action,
    FormAction,
    Poster,
    Background,
    Cite,
    LongDesc,
    UseMap,
    ObjectData,    // data of <object>
    Manifest,
    XlinkHref,     // xlink:href, as SVG writes its links
    BaseHref,      // href of <base>
    RefreshContent,// content of <meta http-equiv="refresh">
    StyleAttribute,// a style attribute: CSS declarations
    StyleElement,  // the text of a <style> element: a style sheet
};

// One value: its place in the page's bytes (inside the quotes, if any).
struct HtmlValue {
    qsizetype offset = 0;
    qsizetype length = 0;
    HtmlValueKind kind = HtmlValueKind::Href;
};

// Appends every link-bearing value of `page` to `out`, in page order. Empty
// values, values of end tags and of tags cut short by the end of the page,
// and a repeated attribute of one tag (the first one counts) are left out,
// as a browser leaves them out.
void scanHtml(QByteArrayView page, std::vector<HtmlValue> &out);

// The name of a kind as written in a page ("href", "srcset", "style" ...).
const char *htmlValueKindName(HtmlValueKind kind);

} // namespace tw::links
