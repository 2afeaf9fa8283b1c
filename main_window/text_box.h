#pragma once
// text1: a QPlainTextEdit without line wrapping that keeps the exact text.
// Each line's own terminator (CR LF, lone CR, LF, none) is remembered when
// the text is set and used again when the text is read back; every line
// still shows on its own row.

#include <QPlainTextEdit>

namespace tw {

class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr);
    void setExactText(const QString &text);   // one step; the whole content replaced
    QString exactText() const;
    static constexpr qsizetype Capacity = 32 * 1024 * 1024;   // characters
signals:
    // Drops and drag moves over the box (the text of a dragged text box, or
    // nullptr when something else is dragged).
    void textDragged(const QString *textBoxText);
};

} // namespace tw
