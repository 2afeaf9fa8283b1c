// The scanner walks the page once, byte by byte where it must and with
// memchr where the tokenizer only waits for one byte (text waiting for '<',
// a quoted value waiting for its quote, a comment waiting for '-'). Its
// states are the tokenizer's; where the tree construction switches the
// tokenizer (raw text after <style>, CDATA only in foreign content), the
// scanner keeps the little it needs to know: the raw-text element it is in,
// and a small stack of the open SVG and MathML elements.

#include "html_scanner.h"

#include <cstring>
#include <vector>

namespace tw::links {

namespace {

inline bool isSpace(unsigned char c)
{
    // The tokenizer's whitespace; a CR reaches it as a line feed.
    return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
}

inline bool isAlpha(unsigned char c)
{
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

inline unsigned char asciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// The tag names the scanner tells apart.
enum class Tag : std::uint8_t {
    Other,
    Base, Meta, Object, Font,
    Script, Style, Textarea, Title, Xmp, Iframe, Noembed, Noframes, Plaintext,
    Svg, Math,
    ForeignObject, Desc,                  // SVG's HTML integration points (and title)
    Mi, Mo, Mn, Ms, Mtext, AnnotationXml, // MathML's integration points
    Mglyph, Malignmark,
    Breakout,                             // an HTML tag that ends foreign content
};

struct NameEntry {
    const char *name;
    Tag tag;
    Tag value() const { return tag; }
};

// HTML elements that close open SVG and MathML elements when they start
// inside them (font only with color, face or size).
constexpr NameEntry kTags[] = {
    {"base", Tag::Base}, {"meta", Tag::Meta}, {"object", Tag::Object}, {"font", Tag::Font},
    {"script", Tag::Script}, {"style", Tag::Style}, {"textarea", Tag::Textarea},
    {"title", Tag::Title}, {"xmp", Tag::Xmp}, {"iframe", Tag::Iframe},
    {"noembed", Tag::Noembed}, {"noframes", Tag::Noframes}, {"plaintext", Tag::Plaintext},
    {"svg", Tag::Svg}, {"math", Tag::Math},
    {"foreignobject", Tag::ForeignObject}, {"desc", Tag::Desc},
    {"mi", Tag::Mi}, {"mo", Tag::Mo}, {"mn", Tag::Mn}, {"ms", Tag::Ms}, {"mtext", Tag::Mtext},
    {"annotation-xml", Tag::AnnotationXml}, {"mglyph", Tag::Mglyph}, {"malignmark", Tag::Malignmark},
    {"b", Tag::Breakout}, {"big", Tag::Breakout}, {"blockquote", Tag::Breakout},
    {"body", Tag::Breakout}, {"br", Tag::Breakout}, {"center", Tag::Breakout},
    {"code", Tag::Breakout}, {"dd", Tag::Breakout}, {"div", Tag::Breakout},
    {"dl", Tag::Breakout}, {"dt", Tag::Breakout}, {"em", Tag::Breakout},
    {"embed", Tag::Breakout}, {"h1", Tag::Breakout}, {"h2", Tag::Breakout},
    {"h3", Tag::Breakout}, {"h4", Tag::Breakout}, {"h5", Tag::Breakout},
    {"h6", Tag::Breakout}, {"head", Tag::Breakout}, {"hr", Tag::Breakout},
    {"i", Tag::Breakout}, {"img", Tag::Breakout}, {"li", Tag::Breakout},
    {"listing", Tag::Breakout}, {"menu", Tag::Breakout}, {"nobr", Tag::Breakout},
    {"ol", Tag::Breakout}, {"p", Tag::Breakout}, {"pre", Tag::Breakout},
    {"ruby", Tag::Breakout}, {"s", Tag::Breakout}, {"small", Tag::Breakout},
    {"span", Tag::Breakout}, {"strong", Tag::Breakout}, {"strike", Tag::Breakout},
    {"sub", Tag::Breakout}, {"sup", Tag::Breakout}, {"table", Tag::Breakout},
    {"tt", Tag::Breakout}, {"u", Tag::Breakout}, {"ul", Tag::Breakout},
    {"var", Tag::Breakout},
};

// The attribute names the scanner tells apart.
enum class Att : std::uint8_t {
    Other,
    Href, Src, Srcset, Action, FormAction, Poster, Background, Cite, LongDesc,
    UseMap, Data, Manifest, XlinkHref, Style, Content, HttpEquiv, Encoding,
    Color, Face, Size,
    Count
};

struct AttEntry {
    const char *name;
    Att att;
    Att value() const { return att; }
};

constexpr AttEntry kAtts[] = {
    {"href", Att::Href}, {"src", Att::Src}, {"srcset", Att::Srcset},
    {"action", Att::Action}, {"formaction", Att::FormAction}, {"poster", Att::Poster},
    {"background", Att::Background}, {"cite", Att::Cite}, {"longdesc", Att::LongDesc},
    {"usemap", Att::UseMap}, {"data", Att::Data}, {"manifest", Att::Manifest},
    {"xlink:href", Att::XlinkHref}, {"style", Att::Style}, {"content", Att::Content},
    {"http-equiv", Att::HttpEquiv}, {"encoding", Att::Encoding},
    {"color", Att::Color}, {"face", Att::Face}, {"size", Att::Size},
};

// A lower-cased name of at most kNameMax bytes; longer names match nothing
// the scanner looks for.
constexpr int kNameMax = 15;
struct Name {
    char text[kNameMax + 1] = {};   // zero after the name, so that it packs
    int length = 0;
    bool tooLong = false;

    void clear()
    {
        std::memset(text, 0, sizeof text);
        length = 0;
        tooLong = false;
    }
    void add(unsigned char c)
    {
        if (length == kNameMax) {
            tooLong = true;
            return;
        }
        text[length++] = static_cast<char>(asciiLower(c));
    }
};

// A name of up to 16 bytes as two numbers, compared at once.
struct Packed {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    bool operator==(const Packed &o) const { return a == o.a && b == o.b; }
};

Packed pack(const char (&text)[kNameMax + 1])
{
    Packed p;
    std::memcpy(&p.a, text, 8);
    std::memcpy(&p.b, text + 8, 8);
    return p;
}

// Lookups by length, so that a name is compared with the few of its length.
template<typename Value>
struct ByLength {
    struct Item {
        Packed key;
        Value value;
    };
    std::vector<Item> buckets[kNameMax + 1];

    template<typename Entry, size_t N>
    explicit ByLength(const Entry (&entries)[N])
    {
        for (const Entry &e : entries) {
            Name n;
            for (const char *c = e.name; *c; ++c)
                n.add(static_cast<unsigned char>(*c));
            buckets[n.length].push_back({pack(n.text), e.value()});
        }
    }

    Value find(const Name &name, Value none) const
    {
        const Packed key = pack(name.text);
        for (const Item &i : buckets[name.length])
            if (i.key == key)
                return i.value;
        return none;
    }
};

Tag tagOf(const Name &name)
{
    static const ByLength<Tag> table(kTags);
    if (name.tooLong || name.length == 0)
        return Tag::Other;
    return table.find(name, Tag::Other);
}

Att attOf(const Name &name)
{
    static const ByLength<Att> table(kAtts);
    if (name.tooLong || name.length < 3)
        return Att::Other;
    return table.find(name, Att::Other);
}

bool equalsIgnoringAsciiCase(QByteArrayView a, const char *b)
{
    const size_t n = std::strlen(b);
    if (static_cast<size_t>(a.size()) != n)
        return false;
    for (size_t k = 0; k < n; ++k)
        if (asciiLower(static_cast<unsigned char>(a[k])) != static_cast<unsigned char>(b[k]))
            return false;
    return true;
}

// One open element of foreign content.
struct ForeignElement {
    Name name;
    Tag tag;
    bool math;
    bool htmlIntegration; // its children are HTML
};

enum class TextMode { Data, RcData, RawText, ScriptData, PlainText };

class Scanner
{
public:
    Scanner(QByteArrayView page, std::vector<HtmlValue> &out)
        : m_p(reinterpret_cast<const unsigned char *>(page.data())), m_n(page.size()), m_out(out)
    {
    }

    void run()
    {
        while (m_i < m_n) {
            switch (m_mode) {
            case TextMode::Data: data(); break;
            case TextMode::RcData:
            case TextMode::RawText: rawText(); break;
            case TextMode::ScriptData: scriptData(); break;
            case TextMode::PlainText: m_i = m_n; break;
            }
        }
    }

private:
    const unsigned char *m_p;
    qsizetype m_n;
    qsizetype m_i = 0;
    std::vector<HtmlValue> &m_out;
    TextMode m_mode = TextMode::Data;
    Name m_rawEnd;          // the tag name that ends the raw text
    bool m_rawIsStyle = false;
    std::vector<ForeignElement> m_foreign;

    // The tag being read.
    Name m_tagName;
    bool m_endTag = false;
    bool m_selfClosing = false;
    struct Value { qsizetype offset; qsizetype length; };
    Value m_values[static_cast<int>(Att::Count)];
    std::uint32_t m_seen = 0;

    unsigned char at(qsizetype k) const { return m_p[k]; }

    // True when the tokenizer's "adjusted current node" is not an HTML
    // element, which is what lets "<![CDATA[" open a CDATA section.
    bool inForeign() const { return !m_foreign.empty(); }

    void data()
    {
        const void *lt = std::memchr(m_p + m_i, '<', static_cast<size_t>(m_n - m_i));
        if (!lt) {
            m_i = m_n;
            return;
        }
        m_tagStart = static_cast<const unsigned char *>(lt) - m_p;
        m_i = m_tagStart + 1;
        tagOpen();
    }

    // After '<' in text.
    void tagOpen()
    {
        if (m_i >= m_n)
            return;
        const unsigned char c = at(m_i);
        if (c == '!') {
            ++m_i;
            markupDeclaration();
        } else if (c == '/') {
            ++m_i;
            endTagOpen();
        } else if (isAlpha(c)) {
            m_endTag = false;
            tag();
        } else if (c == '?') {
            bogusComment();
        }
        // Anything else: the '<' was text.
    }

    void endTagOpen()
    {
        if (m_i >= m_n)
            return;
        const unsigned char c = at(m_i);
        if (isAlpha(c)) {
            m_endTag = true;
            tag();
        } else if (c == '>') {
            ++m_i;
        } else {
            bogusComment();
        }
    }

    void bogusComment()
    {
        const void *gt = std::memchr(m_p + m_i, '>', static_cast<size_t>(m_n - m_i));
        m_i = gt ? static_cast<const unsigned char *>(gt) - m_p + 1 : m_n;
    }

    void markupDeclaration()
    {
        const qsizetype left = m_n - m_i;
        if (left >= 2 && at(m_i) == '-' && at(m_i + 1) == '-') {
            m_i += 2;
            comment();
        } else if (left >= 7 && equalsIgnoringAsciiCase(QByteArrayView(m_p + m_i, 7), "doctype")) {
            // Every doctype state ends at the first '>', quoted identifiers too.
            bogusComment();
        } else if (left >= 7 && inForeign() && std::memcmp(m_p + m_i, "[CDATA[", 7) == 0) {
            m_i += 7;
            const QByteArrayView rest(m_p + m_i, m_n - m_i);
            const qsizetype end = rest.indexOf(QByteArrayView("]]>"));
            m_i = end < 0 ? m_n : m_i + end + 3;
        } else {
            bogusComment();
        }
    }

    // After "<!--": the comment states, ending at "-->", "--!>", or the
    // "<!-->" and "<!--->" of the comment start states.
    void comment()
    {
        if (m_i < m_n && at(m_i) == '>') {
            ++m_i;
            return;
        }
        if (m_i + 1 < m_n && at(m_i) == '-' && at(m_i + 1) == '>') {
            m_i += 2;
            return;
        }
        enum { Text, EndDash, End, EndBang } s = Text;
        while (m_i < m_n) {
            if (s == Text) {
                const void *dash = std::memchr(m_p + m_i, '-', static_cast<size_t>(m_n - m_i));
                if (!dash) {
                    m_i = m_n;
                    return;
                }
                m_i = static_cast<const unsigned char *>(dash) - m_p + 1;
                s = EndDash;
                continue;
            }
            const unsigned char c = at(m_i);
            if (s == EndDash) {
                if (c == '-') {
                    ++m_i;
                    s = End;
                } else {
                    s = Text;
                }
            } else if (s == End) {
                ++m_i;
                if (c == '>')
                    return;
                if (c == '!')
                    s = EndBang;
                else if (c != '-')
                    s = Text;
            } else {
                ++m_i;
                if (c == '>')
                    return;
                s = c == '-' ? EndDash : Text;
            }
        }
    }

    // At the first letter of a tag name; m_endTag tells which kind.
    void tag()
    {
        m_tagName.clear();
        m_selfClosing = false;
        m_seen = 0;
        while (m_i < m_n) {
            const unsigned char c = at(m_i);
            if (isSpace(c) || c == '/' || c == '>')
                break;
            m_tagName.add(c);
            ++m_i;
        }
        attributes();
    }

    void markSeen(Att a, qsizetype offset, qsizetype length)
    {
        if (a == Att::Other)
            return;
        const std::uint32_t bit = 1u << static_cast<int>(a);
        if (m_seen & bit)
            return; // a repeated attribute: the first one counts
        m_seen |= bit;
        m_values[static_cast<int>(a)] = {offset, length};
    }

    // Before attribute name state, after the tag name.
    void attributes()
    {
        Name attName;
        for (;;) {
            // Before attribute name.
            while (m_i < m_n && isSpace(at(m_i)))
                ++m_i;
            if (m_i >= m_n)
                return; // a tag cut short by the end is dropped
            unsigned char c = at(m_i);
            if (c == '>') {
                ++m_i;
                emitTag();
                return;
            }
            if (c == '/') {
                ++m_i;
                if (m_i >= m_n)
                    return;
                if (at(m_i) == '>') {
                    ++m_i;
                    m_selfClosing = true;
                    emitTag();
                    return;
                }
                continue; // reconsumed in the before attribute name state
            }
            // Attribute name: its first character may be '=' and the like.
            attName.clear();
            attName.add(c);
            ++m_i;
            while (m_i < m_n) {
                c = at(m_i);
                if (isSpace(c) || c == '/' || c == '>' || c == '=')
                    break;
                attName.add(c);
                ++m_i;
            }
            // After attribute name.
            while (m_i < m_n && isSpace(at(m_i)))
                ++m_i;
            if (m_i >= m_n)
                return;
            c = at(m_i);
            const Att att = attOf(attName);
            if (c != '=') {
                // No value: an empty one.
                markSeen(att, m_i, 0);
                continue; // '/', '>' or the next name, all seen above
            }
            ++m_i;
            // Before attribute value.
            while (m_i < m_n && isSpace(at(m_i)))
                ++m_i;
            if (m_i >= m_n)
                return;
            c = at(m_i);
            if (c == '"' || c == '\'') {
                const qsizetype start = m_i + 1;
                const void *q = std::memchr(m_p + start, c, static_cast<size_t>(m_n - start));
                if (!q)
                    return;
                const qsizetype end = static_cast<const unsigned char *>(q) - m_p;
                markSeen(att, start, end - start);
                m_i = end + 1;
                // After attribute value (quoted): anything but whitespace,
                // '/' or '>' starts the next name at once.
                continue;
            }
            if (c == '>') {
                markSeen(att, m_i, 0);
                ++m_i;
                emitTag();
                return;
            }
            const qsizetype start = m_i;
            while (m_i < m_n) {
                c = at(m_i);
                if (isSpace(c) || c == '>')
                    break;
                ++m_i;
            }
            if (m_i >= m_n)
                return;
            markSeen(att, start, m_i - start);
        }
    }

    bool has(Att a) const { return m_seen & (1u << static_cast<int>(a)); }
    Value value(Att a) const { return m_values[static_cast<int>(a)]; }

    void report(Att a, HtmlValueKind kind)
    {
        if (!has(a))
            return;
        const Value v = value(a);
        if (v.length > 0)
            m_out.push_back({v.offset, v.length, kind});
    }

    bool valueIs(Att a, const char *text) const
    {
        if (!has(a))
            return false;
        const Value v = value(a);
        return equalsIgnoringAsciiCase(QByteArrayView(m_p + v.offset, v.length), text);
    }

    void emitTag()
    {
        const Tag t = tagOf(m_tagName);
        if (m_endTag) {
            endTag(t);
            return;
        }
        // Foreign content: an HTML tag closes the open SVG and MathML
        // elements down to an integration point; other tags stay foreign.
        bool html = true;
        if (inForeign()) {
            const ForeignElement &top = m_foreign.back();
            const bool breakout = t == Tag::Breakout
                || (t == Tag::Font && (has(Att::Color) || has(Att::Face) || has(Att::Size)));
            if (top.htmlIntegration) {
                html = !(top.tag == Tag::AnnotationXml && t == Tag::Svg);
                if (top.math && top.tag != Tag::AnnotationXml && (t == Tag::Mglyph || t == Tag::Malignmark))
                    html = false;
            } else if (breakout) {
                while (!m_foreign.empty() && !m_foreign.back().htmlIntegration)
                    m_foreign.pop_back();
            } else {
                html = false;
            }
        }
        reportValues(t, html);
        if (html) {
            if (t == Tag::Svg || t == Tag::Math) {
                if (!m_selfClosing)
                    pushForeign(t, t == Tag::Math);
                return;
            }
            switch (t) {
            case Tag::Script: enterText(TextMode::ScriptData, false); break;
            case Tag::Style: enterText(TextMode::RawText, true); break;
            case Tag::Xmp:
            case Tag::Iframe:
            case Tag::Noembed:
            case Tag::Noframes: enterText(TextMode::RawText, false); break;
            case Tag::Textarea:
            case Tag::Title: enterText(TextMode::RcData, false); break;
            case Tag::Plaintext: m_mode = TextMode::PlainText; break;
            default: break;
            }
        } else if (!m_selfClosing) {
            pushForeign(t, t == Tag::Svg ? false : t == Tag::Math ? true : m_foreign.back().math);
        }
    }

    void pushForeign(Tag t, bool math)
    {
        ForeignElement e{m_tagName, t, math, false};
        if (math) {
            e.htmlIntegration = t == Tag::Mi || t == Tag::Mo || t == Tag::Mn || t == Tag::Ms
                || t == Tag::Mtext
                || (t == Tag::AnnotationXml
                    && (valueIs(Att::Encoding, "text/html") || valueIs(Att::Encoding, "application/xhtml+xml")));
        } else {
            e.htmlIntegration = t == Tag::ForeignObject || t == Tag::Desc || t == Tag::Title;
        }
        m_foreign.push_back(e);
    }

    void endTag(Tag t)
    {
        // An end tag of an open foreign element closes it and all inside it.
        for (auto k = m_foreign.size(); k-- > 0;) {
            const Name &n = m_foreign[k].name;
            if (!n.tooLong && !m_tagName.tooLong && n.length == m_tagName.length
                && std::memcmp(n.text, m_tagName.text, n.length) == 0) {
                m_foreign.resize(k);
                return;
            }
        }
        (void)t;
    }

    void enterText(TextMode mode, bool style)
    {
        m_mode = mode;
        m_rawEnd = m_tagName;
        m_rawIsStyle = style;
    }

    void reportValues(Tag t, bool html)
    {
        (void)html;
        if (m_seen == 0)
            return;
        if (t == Tag::Base) {
            report(Att::Href, HtmlValueKind::BaseHref);
        } else {
            report(Att::Href, HtmlValueKind::Href);
        }
        report(Att::Src, HtmlValueKind::Src);
        report(Att::Srcset, HtmlValueKind::Srcset);
        report(Att::Action, HtmlValueKind::Action);
        report(Att::FormAction, HtmlValueKind::FormAction);
        report(Att::Poster, HtmlValueKind::Poster);
        report(Att::Background, HtmlValueKind::Background);
        report(Att::Cite, HtmlValueKind::Cite);
        report(Att::LongDesc, HtmlValueKind::LongDesc);
        report(Att::UseMap, HtmlValueKind::UseMap);
        if (t == Tag::Object)
            report(Att::Data, HtmlValueKind::ObjectData);
        report(Att::Manifest, HtmlValueKind::Manifest);
        report(Att::XlinkHref, HtmlValueKind::XlinkHref);
        if (t == Tag::Meta && valueIs(Att::HttpEquiv, "refresh"))
            report(Att::Content, HtmlValueKind::RefreshContent);
        report(Att::Style, HtmlValueKind::StyleAttribute);
        // Values come out in attribute order, as the page holds them.
        if (m_out.size() > 1)
            sortTail();
    }

    qsizetype m_tagStart = 0;
    void sortTail()
    {
        // The values of one tag were pushed by kind; put them in page order.
        auto end = m_out.end();
        auto begin = end;
        while (begin != m_out.begin() && (begin - 1)->offset >= m_tagStart)
            --begin;
        for (auto a = begin + 1; a < end; ++a)
            for (auto b = a; b > begin && (b - 1)->offset > b->offset; --b)
                std::swap(*(b - 1), *b);
    }

    // Raw text and escapable raw text: text until "</name" followed by
    // whitespace, '/' or '>'.
    void rawText()
    {
        const qsizetype start = m_i;
        for (;;) {
            const void *lt = std::memchr(m_p + m_i, '<', static_cast<size_t>(m_n - m_i));
            if (!lt) {
                finishRawText(start, m_n);
                m_i = m_n;
                return;
            }
            const qsizetype k = static_cast<const unsigned char *>(lt) - m_p;
            if (appropriateEndTag(k)) {
                finishRawText(start, k);
                m_i = k + 2;
                m_mode = TextMode::Data;
                m_endTag = true;
                m_tagStart = k;
                tag();
                return;
            }
            m_i = k + 1;
        }
    }

    // True when "</" + the raw-text element's name + a tag-ending byte
    // starts at k.
    bool appropriateEndTag(qsizetype k) const
    {
        const qsizetype len = m_rawEnd.length;
        if (k + 2 + len >= m_n || at(k + 1) != '/')
            return false;
        for (qsizetype j = 0; j < len; ++j)
            if (asciiLower(at(k + 2 + j)) != static_cast<unsigned char>(m_rawEnd.text[j]))
                return false;
        const unsigned char c = at(k + 2 + len);
        return isSpace(c) || c == '/' || c == '>';
    }

    void finishRawText(qsizetype start, qsizetype end)
    {
        if (m_rawIsStyle && end > start)
            m_out.push_back({start, end - start, HtmlValueKind::StyleElement});
        m_rawIsStyle = false;
    }

    // Script data with its escaped and double-escaped states: inside
    // "<!--", a "<script" makes the next "</script>" part of the text.
    void scriptData()
    {
        enum S { Plain, Escaped, EscapedDash, EscapedDashDash, Double, DoubleDash, DoubleDashDash };
        S s = Plain;
        while (m_i < m_n) {
            if (s == Plain) {
                const void *lt = std::memchr(m_p + m_i, '<', static_cast<size_t>(m_n - m_i));
                if (!lt) {
                    m_i = m_n;
                    return;
                }
                const qsizetype k = static_cast<const unsigned char *>(lt) - m_p;
                if (appropriateEndTag(k)) {
                    endScript(k);
                    return;
                }
                m_i = k + 1;
                if (m_i + 2 < m_n + 0 && at(m_i) == '!' && at(m_i + 1) == '-' && at(m_i + 2) == '-') {
                    // Script data escape start: "<!--"; the second dash
                    // counts toward "-->" at once.
                    m_i += 3;
                    s = EscapedDashDash;
                }
                continue;
            }
            const unsigned char c = at(m_i);
            if (s == Escaped || s == EscapedDash || s == EscapedDashDash) {
                if (c == '-') {
                    s = s == Escaped ? EscapedDash : EscapedDashDash;
                    ++m_i;
                } else if (c == '<') {
                    if (appropriateEndTag(m_i)) {
                        endScript(m_i);
                        return;
                    }
                    ++m_i;
                    if (m_i < m_n && isAlpha(at(m_i)) && nameFollows("script")) {
                        s = Double;
                    } else {
                        s = Escaped;
                    }
                } else if (c == '>' && s == EscapedDashDash) {
                    s = Plain;
                    ++m_i;
                } else {
                    s = Escaped;
                    ++m_i;
                }
            } else {
                if (c == '-') {
                    s = s == Double ? DoubleDash : DoubleDashDash;
                    ++m_i;
                } else if (c == '<') {
                    ++m_i;
                    s = Double;
                    if (m_i < m_n && at(m_i) == '/') {
                        ++m_i;
                        if (nameFollows("script"))
                            s = Escaped;
                    }
                } else if (c == '>' && s == DoubleDashDash) {
                    s = Plain;
                    ++m_i;
                } else {
                    s = Double;
                    ++m_i;
                }
            }
        }
    }

    // Double escape start and end: the letters at m_i spell `name` and are
    // followed by whitespace, '/' or '>'. The letters are consumed either
    // way (they are text); the byte after them is not.
    bool nameFollows(const char *name)
    {
        const qsizetype start = m_i;
        while (m_i < m_n && isAlpha(at(m_i)))
            ++m_i;
        if (m_i >= m_n)
            return false;
        const unsigned char c = at(m_i);
        if (!(isSpace(c) || c == '/' || c == '>'))
            return false;
        return equalsIgnoringAsciiCase(QByteArrayView(m_p + start, m_i - start), name);
    }

    void endScript(qsizetype k)
    {
        m_i = k + 2;
        m_mode = TextMode::Data;
        m_endTag = true;
        m_tagStart = k;
        tag();
    }
};

} // namespace

void scanHtml(QByteArrayView page, std::vector<HtmlValue> &out)
{
    Scanner(page, out).run();
}

const char *htmlValueKindName(HtmlValueKind kind)
{
    switch (kind) {
    case HtmlValueKind::Href: return "href";
    case HtmlValueKind::Src: return "src";
    case HtmlValueKind::Srcset: return "srcset";
    case HtmlValueKind::Action: return "action";
    case HtmlValueKind::FormAction: return "formaction";
    case HtmlValueKind::Poster: return "poster";
    case HtmlValueKind::Background: return "background";
    case HtmlValueKind::Cite: return "cite";
    case HtmlValueKind::LongDesc: return "longdesc";
    case HtmlValueKind::UseMap: return "usemap";
    case HtmlValueKind::ObjectData: return "data";
    case HtmlValueKind::Manifest: return "manifest";
    case HtmlValueKind::XlinkHref: return "xlink:href";
    case HtmlValueKind::BaseHref: return "href";
    case HtmlValueKind::RefreshContent: return "content";
    case HtmlValueKind::StyleAttribute: return "style";
    case HtmlValueKind::StyleElement: return "style";
    }
    return "";
}

} // namespace tw::links
