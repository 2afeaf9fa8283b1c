#pragma once
// How the viewer turns a file's bytes into the text text1 shows, and the
// text back into bytes for the save.

#include <QByteArray>
#include <QString>
#include <optional>

namespace tw {

// The system's encoding, or ISO 8859-1 for a file that is not valid in it:
// every byte is one character, so every byte comes back as it was.
enum class TextEncoding { System, Latin1 };

struct ShownText {
    QString text;
    TextEncoding encoding = TextEncoding::System;
};

// The text shown for a file's bytes: lines end at CR LF or a lone CR (a lone
// LF stays inside its line), and every line is shown followed by CR LF.
// nullopt when the bytes hold a NUL (a binary file) or the text would be
// longer than `capacity` characters. `bytes` is used up.
std::optional<ShownText> shownText(QByteArray &&bytes, qsizetype capacity);
inline std::optional<ShownText> shownText(const QByteArray &bytes, qsizetype capacity)
{
    return shownText(QByteArray(bytes), capacity);
}

// The text in `encoding`. When some characters have no form in it,
// `unencodable` gets them (the first few, quoted) and the result must not be
// written.
QByteArray encodeText(const QString &text, TextEncoding encoding, QString *unencodable);

QString encodingName(TextEncoding encoding);

// The lowering rule (tw::lowered) applied to a whole text in place, quick
// for long texts that are mostly ASCII.
void lowerInPlace(QString &text);

} // namespace tw
