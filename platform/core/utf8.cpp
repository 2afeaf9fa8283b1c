/*
 * Decodes one strict UTF-8 sequence at a time, and counts the UTF-16 units a UTF-8 buffer would
 * need by skipping eight-byte ASCII runs and decoding the rest; any malformed sequence makes the
 * count -1.
 */
#include "utf8.h"

#include <cstring>

namespace tw {

int decodeUtf8(const unsigned char *s, qsizetype n, char32_t *cp)
{
    const unsigned char b = s[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    // The bound is checked before the byte is read, so a sequence cut off at the end of the buffer
    // gives 0 rather than reading past n.
    auto cont = [&](int i) { return i < n && (s[i] & 0xC0) == 0x80; };
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall through to
    // 0.
    if (b >= 0xC2 && b <= 0xDF) {
        if (!cont(1))
            return 0;
        *cp = (char32_t(b & 0x1F) << 6) | (s[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if (b == 0xE0 && s[1] < 0xA0)
            return 0;   // overlong
        if (b == 0xED && s[1] >= 0xA0)
            return 0;   // surrogate
        *cp = (char32_t(b & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if (b == 0xF0 && s[1] < 0x90)
            return 0;   // overlong
        if (b == 0xF4 && s[1] >= 0x90)
            return 0;   // past U+10FFFF
        *cp = (char32_t(b & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12)
            | (char32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
        return 4;
    }
    return 0;
}

qsizetype utf8Utf16Length(const unsigned char *p, qsizetype n)
{
    qsizetype units = 0;
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time: a large text file is mostly ASCII.
        while (i + 8 <= n) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL)
                break;
            i += 8;
            units += 8;
        }
        if (i >= n)
            break;
        char32_t cp = 0;
        const int len = decodeUtf8(p + i, n - i, &cp);
        if (len == 0)
            return -1;
        i += len;
        // Only four-byte sequences encode code points above U+FFFF, which UTF-16 writes as a
        // surrogate pair of two units.
        units += len == 4 ? 2 : 1;
    }
    return units;
}

} // namespace tw
