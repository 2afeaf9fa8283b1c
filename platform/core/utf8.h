#pragma once
// Strict UTF-8, as both the file names and the viewer's files are checked:
// no overlong forms, no surrogates, nothing past U+10FFFF, nothing cut off.

#include <QtGlobal>

namespace tw {

// Length of the well-formed UTF-8 sequence at `s` (`n` bytes left) and its
// code point; 0 when the bytes there are not a well-formed sequence.
int decodeUtf8(const unsigned char *s, qsizetype n, char32_t *cp);

// The length in UTF-16 units of `n` bytes of strictly valid UTF-8; -1 when
// they are not valid.
qsizetype utf8Utf16Length(const unsigned char *p, qsizetype n);

} // namespace tw
