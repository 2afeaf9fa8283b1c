/*
 * Finds the URLs in a style sheet with one forward pass of CssScanner over its bytes. run() looks
 * at each byte and hands it to a helper that moves the shared cursor m_i past one token; only
 * string() and url() append to the output. A string counts as a link only right after "@import",
 * with blanks or comments between, while every url(...) counts. Bad strings and bad urls are
 * consumed but never reported, and each CssUrl is a byte range of the sheet shifted by base.
 */
#include "css_scanner.h"

#include <cctype>
#include <cstring>

namespace tw::links {

namespace {

inline bool isCssSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline bool isNameStart(unsigned char c)
{
    // Bytes of 0x80 and above start names, so the bytes of a multi-byte UTF-8 letter stay inside
    // one identifier.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

inline bool isName(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-';
}

inline bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

class CssScanner
{
public:
    CssScanner(QByteArrayView css, qsizetype base, std::vector<CssUrl> &out)
        : m_p(reinterpret_cast<const unsigned char *>(css.data())), m_n(css.size()), m_base(base), m_out(out)
    {
    }

    void run()
    {
        while (m_i < m_n) {
            const unsigned char c = m_p[m_i];
            if (c == '/' && m_i + 1 < m_n && m_p[m_i + 1] == '*') {
                skipComment();
            } else if (c == '"' || c == '\'') {
                // The flag is cleared before the string is read, so only the first string after
                // "@import" is taken and a later one such as a media query string is not.
                const bool wanted = m_importPending;
                m_importPending = false;
                string(wanted);
            } else if (isCssSpace(c)) {
                ++m_i;
            } else if (c == '@') {
                ++m_i;
                m_importPending = false;
                if (startsIdent(m_i)) {
                    const qsizetype start = m_i;
                    ident();
                    m_importPending = identIs(start, "import");
                }
            } else if (c == '#') {
                // The hash token is consumed whole, so "#url(a)" leaves only "(a)", which is never
                // taken as a url.
                ++m_i;
                m_importPending = false;
                while (m_i < m_n && (isName(m_p[m_i]) || validEscape(m_i))) {
                    if (m_p[m_i] == '\\')
                        skipEscape();
                    else
                        ++m_i;
                }
            } else if (isDigit(c) || ((c == '.' || c == '+' || c == '-') && m_i + 1 < m_n && isDigit(m_p[m_i + 1]))) {
                // A number, with its unit: "10url(" is a dimension, not a url.
                m_importPending = false;
                ++m_i;
                while (m_i < m_n && (isDigit(m_p[m_i]) || m_p[m_i] == '.'))
                    ++m_i;
                // The unit is eaten here, so "10url(x)" reports nothing: the ident branch below
                // never sees "url".
                if (startsIdent(m_i))
                    ident();
            } else if (startsIdent(m_i)) {
                const qsizetype start = m_i;
                ident();
                // identIs compares the bytes as written, so an escaped spelling of url differs in
                // length and is not taken as url(.
                if (m_i < m_n && m_p[m_i] == '(' && identIs(start, "url")) {
                    ++m_i;
                    const bool wanted = true;
                    m_importPending = false;
                    url(wanted);
                } else {
                    m_importPending = false;
                }
            } else {
                m_importPending = false;
                ++m_i;
            }
        }
    }

private:
    const unsigned char *m_p;
    qsizetype m_n;
    qsizetype m_base;
    std::vector<CssUrl> &m_out;
    qsizetype m_i = 0;
    // Set only by an "@import" at-keyword; whitespace and comments leave it alone, and every other
    // token clears it.
    bool m_importPending = false;

    void skipComment()
    {
        const QByteArrayView rest(m_p + m_i + 2, m_n - m_i - 2);
        const qsizetype end = rest.indexOf(QByteArrayView("*/"));
        m_i = end < 0 ? m_n : m_i + 2 + end + 2;
    }

    bool validEscape(qsizetype k) const
    {
        // A backslash that is the sheet's last byte, or that comes before a newline, is not an
        // escape.
        return k + 1 < m_n && m_p[k] == '\\' && m_p[k + 1] != '\n' && m_p[k + 1] != '\r' && m_p[k + 1] != '\f';
    }

    bool startsIdent(qsizetype k) const
    {
        if (k >= m_n)
            return false;
        const unsigned char c = m_p[k];
        // A '-' starts an ident only before a name start, another '-' as in "--x", or an escape;
        // "-5" has already gone to the number branch, which run tests first.
        if (c == '-') {
            if (k + 1 >= m_n)
                return false;
            const unsigned char d = m_p[k + 1];
            return isNameStart(d) || d == '-' || validEscape(k + 1);
        }
        return isNameStart(c) || validEscape(k);
    }

    void skipEscape()
    {
        // After the backslash: up to six hex digits and one blank, or one
        // character.
        ++m_i;
        if (m_i >= m_n)
            return;
        int hex = 0;
        // For "\41 b" the two hex digits are read, then the one space after them, leaving m_i on
        // 'b'; CR LF counts as a single blank.
        while (m_i < m_n && hex < 6 && std::isxdigit(m_p[m_i])) {
            ++m_i;
            ++hex;
        }
        if (hex == 0) {
            ++m_i;
        } else if (m_i < m_n && isCssSpace(m_p[m_i])) {
            if (m_p[m_i] == '\r' && m_i + 1 < m_n && m_p[m_i + 1] == '\n')
                ++m_i;
            ++m_i;
        }
    }

    void ident()
    {
        while (m_i < m_n) {
            if (isName(m_p[m_i]))
                ++m_i;
            else if (validEscape(m_i))
                skipEscape();
            else
                break;
        }
    }

    bool identIs(qsizetype start, const char *word) const
    {
        const size_t n = std::strlen(word);
        // The word must be lower case; only ASCII letters of the sheet are folded.
        if (static_cast<size_t>(m_i - start) != n)
            return false;
        for (size_t k = 0; k < n; ++k) {
            unsigned char c = m_p[start + k];
            if (c >= 'A' && c <= 'Z')
                c += 32;
            if (c != static_cast<unsigned char>(word[k]))
                return false;
        }
        return true;
    }

    // A string token; reports it when it is a link.
    void string(bool wanted)
    {
        const unsigned char quote = m_p[m_i];
        // start lies past the quote, so the reported range excludes both quotes; "" gives m_i ==
        // start and nothing is reported.
        const qsizetype start = ++m_i;
        bool escaped = false;
        while (m_i < m_n) {
            const unsigned char c = m_p[m_i];
            if (c == quote) {
                if (wanted && m_i > start)
                    m_out.push_back({m_base + start, m_i - start, escaped});
                ++m_i;
                return;
            }
            // m_i stays on the newline, which run then skips as whitespace.
            if (c == '\n' || c == '\r' || c == '\f')
                return; // a bad string: not a link
            if (c == '\\') {
                escaped = true;
                // A backslash before a newline continues the string: both bytes are skipped and
                // the link is flagged as escaped.
                if (m_i + 1 < m_n && (m_p[m_i + 1] == '\n' || m_p[m_i + 1] == '\f'))
                    m_i += 2;
                else if (m_i + 2 < m_n && m_p[m_i + 1] == '\r' && m_p[m_i + 2] == '\n')
                    m_i += 3;
                else
                    skipEscape();
                continue;
            }
            ++m_i;
        }
        // The end of the sheet closes the string.
        if (wanted && m_i > start)
            m_out.push_back({m_base + start, m_i - start, escaped});
    }

    // After "url(": a string inside the function, or an unquoted url token.
    void url(bool wanted)
    {
        while (m_i < m_n && isCssSpace(m_p[m_i]))
            ++m_i;
        if (m_i >= m_n)
            return;
        // string() stops after the closing quote, leaving the ')' for run's last branch to skip.
        if (m_p[m_i] == '"' || m_p[m_i] == '\'') {
            string(wanted);
            return;
        }
        const qsizetype start = m_i;
        bool escaped = false;
        while (m_i < m_n) {
            const unsigned char c = m_p[m_i];
            if (c == ')') {
                if (wanted && m_i > start)
                    m_out.push_back({m_base + start, m_i - start, escaped});
                ++m_i;
                return;
            }
            if (isCssSpace(c)) {
                // Trailing blanks are trimmed: "url( a.png )" reports just "a.png", while "url(a
                // b)" is a bad url.
                const qsizetype end = m_i;
                while (m_i < m_n && isCssSpace(m_p[m_i]))
                    ++m_i;
                if (m_i >= m_n || m_p[m_i] == ')') {
                    if (wanted && end > start)
                        m_out.push_back({m_base + start, end - start, escaped});
                    if (m_i < m_n)
                        ++m_i;
                    return;
                }
                badUrl();
                return;
            }
            // Quotes, '(' and control bytes make a bad url, which badUrl consumes up to ')'
            // without reporting anything.
            if (c == '"' || c == '\'' || c == '(' || c < 0x20 || c == 0x7f) {
                badUrl();
                return;
            }
            if (c == '\\') {
                if (!validEscape(m_i)) {
                    badUrl();
                    return;
                }
                escaped = true;
                skipEscape();
                continue;
            }
            ++m_i;
        }
        // The end of the sheet closes the url.
        if (wanted && m_i > start)
            m_out.push_back({m_base + start, m_i - start, escaped});
    }

    // The remnants of a bad url: up to the next ')' not escaped.
    void badUrl()
    {
        while (m_i < m_n) {
            if (m_p[m_i] == ')') {
                ++m_i;
                return;
            }
            if (validEscape(m_i))
                skipEscape();
            else
                ++m_i;
        }
    }
};

} // namespace

// Each call uses a fresh scanner and only appends to out, so several sheets can share one vector,
// each with its own base.
void scanCss(QByteArrayView css, qsizetype base, std::vector<CssUrl> &out)
{
    CssScanner(css, base, out).run();
}

} // namespace tw::links
