#pragma once
// The links of a style sheet: a small tokenizer that follows CSS Syntax
// Level 3 as far as links need it (comments, strings with their escapes,
// identifiers, url(...) as an unquoted url token or as a function with a
// string, @import with a string or url()). It reads bytes and decodes
// nothing, so a sheet in any ASCII-compatible encoding keeps its bytes.

#include <QByteArrayView>
#include <vector>

namespace tw::links {

// One URL of a style sheet: its place in the bytes (inside the quotes of a
// string; without the blanks around an unquoted url), and whether it holds
// a backslash escape (read as written, never rewritten).
struct CssUrl {
    qsizetype offset = 0;
    qsizetype length = 0;
    bool escaped = false;
};

// Appends the URLs of `css` to `out`, their offsets counted from `base`
// (the place of the sheet in its page).
void scanCss(QByteArrayView css, qsizetype base, std::vector<CssUrl> &out);

} // namespace tw::links
