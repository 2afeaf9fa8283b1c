#include "viewer/text_file.h"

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

} // namespace

QString encodingName(TextEncoding encoding)
{
    if (encoding == TextEncoding::Latin1)
        return QStringLiteral("ISO 8859-1");
    return QString::fromLatin1(QStringConverter::nameForEncoding(QStringConverter::System));
}

std::optional<ShownText> shownText(const QByteArray &bytes, qsizetype capacity)
{
    if (std::memchr(bytes.constData(), 0, size_t(bytes.size())))
        return std::nullopt;

    ShownText out;
    QString decoded;
    {
        // A byte order mark is a character of the text like any other: it is
        // kept, so it is written back.
        QStringDecoder decoder(QStringConverter::System,
                               QStringConverter::Flag::ConvertInitialBom
                                   | QStringConverter::Flag::Stateless);
        decoded = decoder.decode(bytes);
        bool faithful = !decoder.hasError();
        if (faithful) {
            QStringEncoder encoder(QStringConverter::System);
            faithful = QByteArray(encoder.encode(decoded)) == bytes;
        }
        if (!faithful) {
            decoded = QString::fromLatin1(bytes);
            out.encoding = TextEncoding::Latin1;
        }
    }

    const char16_t *p = reinterpret_cast<const char16_t *>(decoded.constData());
    const qsizetype n = decoded.size();
    qsizetype loneCrs = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\r' && !(i + 1 < n && p[i + 1] == u'\n'))
            ++loneCrs;
    }
    const bool lastLineOpen = n > 0 && p[n - 1] != u'\r' && !(n >= 2 && p[n - 2] == u'\r' && p[n - 1] == u'\n');
    const qsizetype length = n + loneCrs + (lastLineOpen ? 2 : 0);
    if (length > capacity)
        return std::nullopt;

    if (loneCrs == 0) {
        out.text = std::move(decoded);
    } else {
        out.text.reserve(length);
        qsizetype runStart = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == u'\r' && !(i + 1 < n && p[i + 1] == u'\n')) {
                out.text.append(reinterpret_cast<const QChar *>(p) + runStart, i + 1 - runStart);
                out.text.append(QLatin1Char('\n'));
                runStart = i + 1;
            }
        }
        out.text.append(reinterpret_cast<const QChar *>(p) + runStart, n - runStart);
    }
    if (lastLineOpen)
        out.text.append(QLatin1String("\r\n"));
    return out;
}

QByteArray encodeText(const QString &text, TextEncoding encoding, QString *unencodable)
{
    unencodable->clear();
    int quoted = 0;
    if (encoding == TextEncoding::Latin1) {
        const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (p[i] > 0xFF) {
                qsizetype len = 1;
                if (QChar::isHighSurrogate(p[i]) && i + 1 < text.size() && QChar::isLowSurrogate(p[i + 1]))
                    len = 2;
                const QString c = text.mid(i, len);
                if (!unencodable->contains(c))
                    quoteUnencodable(unencodable, &quoted, c);
                i += len - 1;
            }
        }
        if (!unencodable->isEmpty())
            return QByteArray();
        return text.toLatin1();
    }

    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) {
        // Only a broken surrogate pair has no form in UTF-8.
        const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (QChar::isHighSurrogate(p[i]) && i + 1 < text.size() && QChar::isLowSurrogate(p[i + 1])) {
                ++i;
                continue;
            }
            if (QChar::isSurrogate(p[i]))
                quoteUnencodable(unencodable, &quoted,
                                 QStringLiteral("U+%1").arg(uint(p[i]), 4, 16, QLatin1Char('0')).toUpper());
        }
        if (unencodable->isEmpty())
            *unencodable = QStringLiteral("(unknown)");
        return QByteArray();
    }
    return bytes;
}

} // namespace tw
