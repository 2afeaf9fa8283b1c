#pragma once
// text1: a QPlainTextEdit without line wrapping that keeps the exact text.
// Each line's own terminator (CR LF, lone CR, LF, none) is remembered when
// the text is set and used again when the text is read back; every line
// still shows on its own row.

#include <QPlainTextEdit>
#include <functional>
#include <memory>

namespace tw {

class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr);
    ~TextBox() override;
    void setExactText(const QString &text);   // one step; the whole content replaced
    QString exactText() const;
    // Build, on another thread, the document for a text that is likely to
    // be set next (the lowered form of a text just shown): if setExactText
    // is then given exactly that text, the prepared document is shown at
    // once instead of being built (waiting for the rest of the build if it
    // is not done yet). Any other text, and the box's end, cancel it without
    // waiting for it; so does a text set before makeText has given its text.
    void prepare(std::function<QString()> makeText);
    // The prepared text is known (setExactText can tell it from others).
    bool preparedTextKnown() const;
    static constexpr qsizetype Capacity = 32 * 1024 * 1024;   // characters
    // A line longer than this many characters is shown in rows of this
    // length (laying out a row of millions of characters takes seconds); it
    // is still one line of the exact text.
    static constexpr qsizetype RowLimit = 16 * 1024;

    // The drag rule, run on every drag entering, moving over and dropped on
    // the box (`source` as QDropEvent::source gives it): a control of this
    // program being dragged raises textDragged(nullptr) and returns true;
    // text or files from another program, and text dragged out of any text
    // box, change nothing and return false. Nothing dropped is inserted.
    bool dragArrives(QObject *source);

signals:
    // A preparation has finished building its document.
    void prepared();

    // Drops and drag moves over the box (the text of a dragged text box, or
    // nullptr when something else is dragged).
    void textDragged(const QString *textBoxText);

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    struct Preparation;
    void fillDocument(const QString &text);
    void watchDocument(QTextDocument *doc);
    bool takePrepared(const QString &text);
    void dropPrepared();
    std::shared_ptr<Preparation> m_prepared;
    void showPending();
    bool m_settingText = false;
    // A short text set but not yet put into the document (see setExactText).
    bool m_pending = false;
    bool m_showQueued = false;
    // The text last set, while the user has not changed it.
    QString m_exact;
    bool m_exactValid = false;
};

} // namespace tw
