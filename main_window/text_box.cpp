#include "main_window/text_box.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <vector>

namespace tw {

namespace {

// How a block ended in the text that was set. Kept in the block's user
// state; a block the user made by typing has -1 (no state) and ends in CR LF.
enum Terminator : int {
    TermCrLf = 0,
    TermCr = 1,
    TermLf = 2,
    // Characters QTextDocument turns into a block break of its own.
    TermParagraphSep = 3,   // U+2029
    TermFrameStart = 4,     // U+FDD0
    TermFrameEnd = 5,       // U+FDD1
};

inline bool isBlockBreak(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

void appendTerminator(QString &out, int state)
{
    switch (state) {
    case TermCr: out += QLatin1Char('\r'); break;
    case TermLf: out += QLatin1Char('\n'); break;
    case TermParagraphSep: out += QChar(0x2029); break;
    case TermFrameStart: out += QChar(0xFDD0); break;
    case TermFrameEnd: out += QChar(0xFDD1); break;
    default: out += QLatin1String("\r\n"); break;
    }
}

} // namespace

TextBox::TextBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(true);

    // When the user breaks a line in two (Enter, a paste), the line's own
    // terminator belongs after its second part, and the new break is CR LF.
    // QTextDocument leaves the state with the first part; move it. (Joining
    // lines already keeps the state of the later line, whose terminator is
    // the one that remains.)
    connect(document(), &QTextDocument::contentsChange, this, [this](int pos, int, int added) {
        if (m_settingText || added <= 0)
            return;
        QTextBlock first = document()->findBlock(pos);
        QTextBlock last = document()->findBlock(pos + added);
        if (!first.isValid() || !last.isValid() || first == last)
            return;
        const int state = first.userState();
        first.setUserState(-1);
        last.setUserState(state);
    });
}

void TextBox::setExactText(const QString &text)
{
    // The document gets the lines joined by "\n"; every terminator that is
    // not CR LF is written into its block afterwards, in one walk.
    struct Mark {
        int block;
        int state;
    };
    std::vector<Mark> marks;
    QString joined;
    joined.reserve(text.size());

    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    int block = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (!isBlockBreak(c))
            continue;
        int state;
        qsizetype termLen = 1;
        switch (c) {
        case u'\r':
            if (i + 1 < n && p[i + 1] == u'\n') {
                state = TermCrLf;
                termLen = 2;
            } else {
                state = TermCr;
            }
            break;
        case u'\n': state = TermLf; break;
        case 0x2029: state = TermParagraphSep; break;
        case 0xFDD0: state = TermFrameStart; break;
        default: state = TermFrameEnd; break;
        }
        joined.append(text.constData() + runStart, i - runStart);
        joined.append(QLatin1Char('\n'));
        if (state != TermCrLf)
            marks.push_back({block, state});
        ++block;
        i += termLen - 1;
        runStart = i + 1;
    }
    joined.append(text.constData() + runStart, n - runStart);

    m_settingText = true;
    setPlainText(joined);
    m_settingText = false;

    QTextBlock b = document()->begin();
    int at = 0;
    for (const Mark &m : marks) {
        while (at < m.block && b.isValid()) {
            b = b.next();
            ++at;
        }
        if (!b.isValid())
            break;
        b.setUserState(m.state);
    }
}

QString TextBox::exactText() const
{
    const QTextDocument *doc = document();
    QString out;
    out.reserve(doc->characterCount() + doc->blockCount());
    for (QTextBlock b = doc->begin(); b.isValid();) {
        // QTextBlock::text keeps every character as it is (a no-break space
        // stays one), unlike toPlainText.
        out += b.text();
        const QTextBlock next = b.next();
        if (next.isValid())
            appendTerminator(out, b.userState());
        b = next;
    }
    return out;
}

bool TextBox::dragArrives(QObject *source)
{
    // Text and files dragged from other programs (no source in this
    // process), and text dragged out of a text box of this program (its
    // selection, this box's own included), are text drags: they change
    // nothing. What is left is a control of this program being dragged,
    // which the drag handler of text1 answers.
    if (!source)
        return false;
    for (QObject *o = source; o; o = o->parent()) {
        if (o == this || qobject_cast<QPlainTextEdit *>(o) || qobject_cast<QTextEdit *>(o)
            || qobject_cast<QLineEdit *>(o))
            return false;
    }
    emit textDragged(nullptr);
    return true;
}

void TextBox::dragEnterEvent(QDragEnterEvent *e)
{
    if (dragArrives(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TextBox::dragMoveEvent(QDragMoveEvent *e)
{
    if (dragArrives(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TextBox::dropEvent(QDropEvent *e)
{
    // Nothing dropped is inserted: the handler decides what text1 shows.
    if (dragArrives(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

} // namespace tw
