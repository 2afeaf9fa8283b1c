#pragma once
// The reference for the link scanner: the same values read from the tree
// that the gumbo HTML5 parser builds, each at the place gumbo gives for it
// in the page's bytes.

#include "html_scanner.h"

#include <QByteArrayView>
#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tw::links::test {

inline bool gumboNameIs(const char *name, const char *want)
{
    return name && strcasecmp(name, want) == 0;
}

// The value's bytes as written: inside its quotes, if any.
inline bool gumboValueRange(const char *page, const GumboAttribute *a, HtmlValue &v)
{
    const GumboStringPiece &raw = a->original_value;
    // An attribute written without a value gives its name as its value.
    if (!raw.data || raw.length == 0 || raw.data == a->original_name.data)
        return false;
    qsizetype offset = raw.data - page;
    qsizetype length = static_cast<qsizetype>(raw.length);
    if (length >= 2 && (raw.data[0] == '"' || raw.data[0] == '\'') && raw.data[length - 1] == raw.data[0]) {
        ++offset;
        length -= 2;
    }
    if (length == 0)
        return false;
    v.offset = offset;
    v.length = length;
    return true;
}

inline void gumboCollect(const char *page, const GumboNode *node, std::vector<HtmlValue> &out)
{
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return;
    const GumboElement &e = node->v.element;
    // A tag gumbo made up itself (an implied <body>) has no text of its
    // own but may hold the attributes of a <body> written later.
    std::string tagName;
    if (e.tag != GUMBO_TAG_UNKNOWN) {
        tagName = gumbo_normalized_tagname(e.tag);
    } else {
        GumboStringPiece t = e.original_tag;
        gumbo_tag_from_original_text(&t);
        tagName.assign(t.data, t.length);
    }
    {
        const GumboAttribute *equiv = gumbo_get_attribute(&e.attributes, "http-equiv");
        const bool refresh = equiv && gumboNameIs(equiv->value, "refresh");
        for (unsigned k = 0; k < e.attributes.length; ++k) {
            const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[k]);
            // Attributes merged in from a repeated <html> or <body> tag
            // keep their own place, which is where they were written.
            std::string name(a->original_name.data, a->original_name.length);
            HtmlValue v;
            bool isLink = true;
            if (gumboNameIs(name.c_str(), "href"))
                v.kind = strcasecmp(tagName.c_str(), "base") == 0 ? HtmlValueKind::BaseHref : HtmlValueKind::Href;
            else if (gumboNameIs(name.c_str(), "src")) v.kind = HtmlValueKind::Src;
            else if (gumboNameIs(name.c_str(), "srcset")) v.kind = HtmlValueKind::Srcset;
            else if (gumboNameIs(name.c_str(), "action")) v.kind = HtmlValueKind::Action;
            else if (gumboNameIs(name.c_str(), "formaction")) v.kind = HtmlValueKind::FormAction;
            else if (gumboNameIs(name.c_str(), "poster")) v.kind = HtmlValueKind::Poster;
            else if (gumboNameIs(name.c_str(), "background")) v.kind = HtmlValueKind::Background;
            else if (gumboNameIs(name.c_str(), "cite")) v.kind = HtmlValueKind::Cite;
            else if (gumboNameIs(name.c_str(), "longdesc")) v.kind = HtmlValueKind::LongDesc;
            else if (gumboNameIs(name.c_str(), "usemap")) v.kind = HtmlValueKind::UseMap;
            else if (gumboNameIs(name.c_str(), "data") && strcasecmp(tagName.c_str(), "object") == 0) v.kind = HtmlValueKind::ObjectData;
            else if (gumboNameIs(name.c_str(), "manifest")) v.kind = HtmlValueKind::Manifest;
            else if (gumboNameIs(name.c_str(), "xlink:href")) v.kind = HtmlValueKind::XlinkHref;
            else if (gumboNameIs(name.c_str(), "content") && refresh && strcasecmp(tagName.c_str(), "meta") == 0) v.kind = HtmlValueKind::RefreshContent;
            else if (gumboNameIs(name.c_str(), "style")) v.kind = HtmlValueKind::StyleAttribute;
            else isLink = false;
            if (isLink && gumboValueRange(page, a, v))
                out.push_back(v);
        }
        if (strcasecmp(tagName.c_str(), "style") == 0 && e.tag_namespace == GUMBO_NAMESPACE_HTML) {
            for (unsigned k = 0; k < e.children.length; ++k) {
                const auto *c = static_cast<const GumboNode *>(e.children.data[k]);
                if ((c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE)
                    && c->v.text.original_text.length > 0) {
                    out.push_back({c->v.text.original_text.data - page,
                                   static_cast<qsizetype>(c->v.text.original_text.length),
                                   HtmlValueKind::StyleElement});
                }
            }
        }
    }
    const GumboVector &children = e.children;
    for (unsigned k = 0; k < children.length; ++k)
        gumboCollect(page, static_cast<const GumboNode *>(children.data[k]), out);
}

// Every link-bearing value gumbo finds in `page`, in page order.
inline std::vector<HtmlValue> gumboValues(QByteArrayView page)
{
    std::vector<HtmlValue> out;
    GumboOutput *tree = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    const GumboVector &top = tree->document->v.document.children;
    for (unsigned k = 0; k < top.length; ++k)
        gumboCollect(page.data(), static_cast<const GumboNode *>(top.data[k]), out);
    gumbo_destroy_output(&kGumboDefaultOptions, tree);
    std::stable_sort(out.begin(), out.end(),
                     [](const HtmlValue &a, const HtmlValue &b) { return a.offset < b.offset; });
    return out;
}

} // namespace tw::links::test
