#include "text_file.h"

#include "lowering.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace tw {

namespace {

constexpr int MaxQuoted = 5;

void quoteUnencodable(QString *list, int *count, const QString &chars)
{
    if (*count >= MaxQuoted)
        return;
    if (!list->isEmpty())
        *list += QLatin1String(", ");
    *list += QLatin1Char('"') + chars + QLatin1Char('"');
    ++*count;
}

bool systemIsUtf8()
{
    static const bool utf8 = [] {
        QStringEncoder e(QStringConverter::System);
        return QByteArray(e.encode(QStringView(u"\u00E9\U0001F600"))) == QByteArray("\xC3\xA9\xF0\x9F\x98\x80");
    }();
    return utf8;
}

// The length in UTF-16 units of strictly valid UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF, nothing cut off); -1 when not valid.
qsizetype utf8Length(const uchar *p, qsizetype n)
{
    qsizetype units = 0;
    qsizetype i = 0;
    while (i < n) {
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
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            ++units;
            continue;
        }
        auto cont = [&](qsizetype k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
        if (c < 0xC2)
            return -1;
        if (c < 0xE0) {
            if (!cont(1))
                return -1;
            i += 2;
            units += 1;
        } else if (c < 0xF0) {
            if (!cont(1) || !cont(2))
                return -1;
            if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0))
                return -1;
            i += 3;
            units += 1;
        } else if (c < 0xF5) {
            if (!cont(1) || !cont(2) || !cont(3))
                return -1;
            if ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] >= 0x90))
                return -1;
            i += 4;
            units += 2;
        } else {
            return -1;
        }
    }
    return units;
}

// Decoding in a system encoding other than UTF-8: accepted only when the
// text encodes back to the very same bytes.
std::optional<QString> decodeOtherSystem(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::System,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QStringEncoder encoder(QStringConverter::System);
    if (QByteArray(encoder.encode(text)) != bytes)
        return std::nullopt;
    return text;
}

} // namespace

QString encodingName(TextEncoding encoding)
{
    if (encoding == TextEncoding::Latin1)
        return QStringLiteral("ISO 8859-1");
    if (systemIsUtf8())
        return QStringLiteral("UTF-8");
    return QString::fromLatin1(QStringConverter::nameForEncoding(QStringConverter::System));
}

std::optional<ShownText> shownText(QByteArray &&bytes, qsizetype capacity)
{
    if (std::memchr(bytes.constData(), 0, size_t(bytes.size())))
        return std::nullopt;

    // Line ends are ASCII in both encodings, so the lines are made on the
    // bytes: a lone CR becomes CR LF, and an open last line gets CR LF.
    {
        const char *p = bytes.constData();
        const qsizetype n = bytes.size();
        qsizetype loneCrs = 0;
        for (const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(n))); cr;
             cr = static_cast<const char *>(std::memchr(cr + 1, '\r', size_t(p + n - cr - 1)))) {
            if (cr + 1 == p + n || cr[1] != '\n')
                ++loneCrs;
        }
        const bool lastLineOpen = n > 0 && p[n - 1] != '\r' && !(n >= 2 && p[n - 2] == '\r' && p[n - 1] == '\n');
        if (loneCrs > 0) {
            QByteArray fixed;
            fixed.reserve(n + loneCrs + 2);
            for (qsizetype i = 0; i < n; ++i) {
                fixed.append(p[i]);
                if (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n'))
                    fixed.append('\n');
            }
            bytes = std::move(fixed);
        }
        if (lastLineOpen)
            bytes.append("\r\n", 2);
    }

    ShownText out;
    const auto *u = reinterpret_cast<const uchar *>(bytes.constData());
    if (systemIsUtf8()) {
        const qsizetype units = utf8Length(u, bytes.size());
        if (units >= 0) {
            if (units > capacity)
                return std::nullopt;
            // Valid UTF-8 decodes exactly; a byte order mark is kept as a
            // character, so it is written back.
            QStringDecoder decoder(QStringConverter::Utf8,
                                   QStringConverter::Flag::ConvertInitialBom
                                       | QStringConverter::Flag::Stateless);
            out.text = decoder.decode(bytes);
            return out;
        }
    } else if (auto text = decodeOtherSystem(bytes)) {
        if (text->size() > capacity)
            return std::nullopt;
        out.text = std::move(*text);
        return out;
    }

    if (bytes.size() > capacity)
        return std::nullopt;
    out.text = QString::fromLatin1(bytes);
    out.encoding = TextEncoding::Latin1;
    return out;
}

QByteArray encodeText(const QString &text, TextEncoding encoding, QString *unencodable)
{
    unencodable->clear();
    int quoted = 0;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    if (encoding == TextEncoding::Latin1) {
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] <= 0xFF)
                continue;
            qsizetype len = 1;
            if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                len = 2;
            const QString c = text.mid(i, len);
            if (!unencodable->contains(c))
                quoteUnencodable(unencodable, &quoted, c);
            i += len - 1;
        }
        if (!unencodable->isEmpty())
            return QByteArray();
        return text.toLatin1();
    }

    // Only a broken surrogate pair has no form in UTF-8.
    for (qsizetype i = 0; i < n; ++i) {
        if (!QChar::isSurrogate(p[i]))
            continue;
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            ++i;
            continue;
        }
        quoteUnencodable(unencodable, &quoted,
                         QStringLiteral("U+%1").arg(uint(p[i]), 4, 16, QLatin1Char('0')).toUpper());
    }
    if (!unencodable->isEmpty())
        return QByteArray();
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        *unencodable = QStringLiteral("(characters of the text)");
        return QByteArray();
    }
    return bytes;
}

void lowerInPlace(QString &text)
{
    // ASCII letters directly; every run of other characters through the
    // lowering rule itself. The rule maps each character on its own, so
    // lowering the runs apart gives the same text as lowering it whole.
    char16_t *d = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = d[i];
        if (c < 0x80) {
            if (char16_t(c - u'A') < 26)
                d[i] = char16_t(c + 32);
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && d[j] >= 0x80)
            ++j;
        const QString run = lowered(QString(reinterpret_cast<const QChar *>(d + i), j - i));
        if (run.size() != j - i) {
            // A character whose lower case is longer (U+0130): the rest
            // goes the plain way.
            text = text.left(i) + run + lowered(text.mid(j));
            return;
        }
        std::memcpy(d + i, run.constData(), size_t(j - i) * sizeof(char16_t));
        i = j;
    }
}

} // namespace tw
