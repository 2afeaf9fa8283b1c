#include "text_box.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QPlainTextDocumentLayout>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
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
    // No terminator: a line longer than TextBox::RowLimit goes on in the
    // next block.
    TermNone = 6,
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
    case TermNone: break;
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

    watchDocument(document());
}

TextBox::~TextBox()
{
    dropPrepared();
}

void TextBox::watchDocument(QTextDocument *doc)
{
    // When the user breaks a line in two (Enter, a paste), the line's own
    // terminator belongs after its second part, and the new break is CR LF.
    // QTextDocument leaves the state with the first part; move it. (Joining
    // lines already keeps the state of the later line, whose terminator is
    // the one that remains.)
    connect(doc, &QTextDocument::contentsChange, this, [this, doc](int pos, int, int added) {
        if (m_settingText || doc != document())
            return;
        m_exactValid = false;
        if (added <= 0)
            return;
        QTextBlock first = doc->findBlock(pos);
        QTextBlock last = doc->findBlock(pos + added);
        if (!first.isValid() || !last.isValid() || first == last)
            return;
        const int state = first.userState();
        first.setUserState(-1);
        last.setUserState(state);
    });
}

namespace {

struct Mark {
    int block;
    int state;
};

int breakState(const char16_t *p, qsizetype n, qsizetype *i)
{
    switch (p[*i]) {
    case u'\r':
        if (*i + 1 < n && p[*i + 1] == u'\n') {
            ++*i;
            return TermCrLf;
        }
        return TermCr;
    case u'\n': return TermLf;
    case 0x2029: return TermParagraphSep;
    case 0xFDD0: return TermFrameStart;
    default: return TermFrameEnd;
    }
}

// The text as the document takes it when lines must be cut into rows: every
// break a "\n", a break without terminator every RowLimit characters of a
// longer line (never inside a surrogate pair).
QString joinedRows(const QString &text, qsizetype rowLimit, std::vector<Mark> *marks)
{
    marks->clear();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    QString joined;
    joined.reserve(n + n / rowLimit + 1);
    int block = 0;
    qsizetype row = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (isBlockBreak(c)) {
            const int state = breakState(p, n, &i);
            if (state != TermCrLf)
                marks->push_back({block, state});
            joined.append(QLatin1Char('\n'));
            ++block;
            row = 0;
            continue;
        }
        if (row >= rowLimit && !QChar::isLowSurrogate(c)) {
            marks->push_back({block, TermNone});
            joined.append(QLatin1Char('\n'));
            ++block;
            row = 0;
        }
        joined.append(QChar(c));
        ++row;
    }
    return joined;
}

} // namespace

void TextBox::setExactText(const QString &text)
{
    // A short one-line text (the rename commands show one per file, many
    // times a second) reaches the document when the window next handles
    // events, so only the last of a quick series is laid out; the exact
    // text is there at once.
    constexpr qsizetype ShortText = 4096;
    const char16_t *c = reinterpret_cast<const char16_t *>(text.constData());
    if (text.size() <= ShortText && std::none_of(c, c + text.size(), isBlockBreak)) {
        m_exact = text;
        m_exactValid = true;
        m_pending = true;
        if (!m_showQueued) {
            m_showQueued = true;
            QMetaObject::invokeMethod(this, &TextBox::showPending, Qt::QueuedConnection);
        }
        return;
    }
    m_pending = false;
    fillDocument(text);
}

void TextBox::showPending()
{
    m_showQueued = false;
    if (!m_pending)
        return;
    m_pending = false;
    const QString text = m_exact;
    fillDocument(text);
}

bool TextBox::event(QEvent *e)
{
    if (m_pending && e->type() != QEvent::MetaCall)
        showPending();
    return QPlainTextEdit::event(e);
}

bool TextBox::viewportEvent(QEvent *e)
{
    if (m_pending)
        showPending();
    return QPlainTextEdit::viewportEvent(e);
}

namespace {

// Fills `doc` with `text`, one block per line, each block knowing its own
// terminator. Touches nothing but the document, so it may run on another
// thread for a document that belongs to no widget yet.
void buildDocument(QTextDocument *doc, const QString &text)
{
    // QTextDocument makes one block per line and takes CR LF, a lone CR,
    // LF, U+2029 and the two frame marks each as one break. The text goes
    // in as it is; every break that is not CR LF is written into its block
    // afterwards, in one walk.
    std::vector<Mark> marks;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    int block = 0;
    qsizetype lineStart = 0;
    bool longLine = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (!isBlockBreak(p[i]))
            continue;
        longLine = longLine || i - lineStart > TextBox::RowLimit;
        const int state = breakState(p, n, &i);
        if (state != TermCrLf)
            marks.push_back({block, state});
        ++block;
        lineStart = i + 1;
    }
    longLine = longLine || n - lineStart > TextBox::RowLimit;

    // The document is filled directly: QPlainTextEdit::setPlainText would
    // also apply the insertion format to every character, which costs a
    // fifth of the time on long texts and changes nothing here.
    if (longLine) {
        // A row of a million characters takes seconds to lay out: such
        // lines are shown in rows of RowLimit characters.
        doc->setPlainText(joinedRows(text, TextBox::RowLimit, &marks));
    } else {
        doc->setPlainText(text);
        if (doc->blockCount() != block + 1) {
            // Should the document ever count lines otherwise, give it
            // every break as "\n".
            doc->setPlainText(joinedRows(text, std::numeric_limits<qsizetype>::max(), &marks));
        }
    }

    QTextBlock b = doc->begin();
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

} // namespace

void TextBox::fillDocument(const QString &text)
{
    m_settingText = true;
    m_exactValid = false;
    if (!takePrepared(text))
        buildDocument(document(), text);
    setTextCursor(QTextCursor(document()));   // at the start, the view at the top
    m_settingText = false;

    // Until the user edits it, the exact text is the one just given.
    m_exact = text;
    m_exactValid = true;
}

// One preparation, shared by the box and the pool thread that builds it.
// The box never waits for it except when it is given exactly the prepared
// text; it cancels it by setting `cancelled`, and whichever side comes
// last deletes a document that was built in vain.
struct TextBox::Preparation {
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<bool> cancelled{false};
    bool textKnown = false;              // `text` is set
    bool done = false;                   // the build has ended (document set, or cancelled)
    QString text;
    QTextDocument *document = nullptr;   // in the box's thread once done
    TextBox *owner = nullptr;            // told when done; cleared when cancelled
};

void TextBox::prepare(std::function<QString()> makeText)
{
    dropPrepared();
    auto job = std::make_shared<Preparation>();
    job->owner = this;
    m_prepared = job;
    QThread *home = thread();
    QThreadPool::globalInstance()->start([job, makeText = std::move(makeText), home] {
        QString text = job->cancelled ? QString() : makeText();
        {
            std::lock_guard<std::mutex> guard(job->lock);
            job->text = text;
            job->textKnown = true;
        }
        QTextDocument *doc = nullptr;
        if (!job->cancelled) {
            doc = new QTextDocument;
            doc->setUndoRedoEnabled(false);
            buildDocument(doc, text);
            doc->setUndoRedoEnabled(true);
        }
        std::lock_guard<std::mutex> guard(job->lock);
        if (job->cancelled || !doc) {
            delete doc;
        } else {
            doc->moveToThread(home);
            job->document = doc;
            if (job->owner)
                QMetaObject::invokeMethod(job->owner, &TextBox::prepared, Qt::QueuedConnection);
        }
        job->done = true;
        job->finished.notify_all();
    });
}

bool TextBox::preparedTextKnown() const
{
    if (!m_prepared)
        return false;
    std::lock_guard<std::mutex> guard(m_prepared->lock);
    return m_prepared->textKnown;
}

void TextBox::dropPrepared()
{
    if (!m_prepared)
        return;
    const std::shared_ptr<Preparation> job = std::move(m_prepared);
    m_prepared.reset();
    std::lock_guard<std::mutex> guard(job->lock);
    job->cancelled = true;
    job->owner = nullptr;
    // Built already: the document is this thread's to delete. Otherwise
    // the builder deletes it when it ends.
    delete job->document;
    job->document = nullptr;
}

bool TextBox::takePrepared(const QString &text)
{
    if (!m_prepared)
        return false;
    QString preparedText;
    {
        std::lock_guard<std::mutex> guard(m_prepared->lock);
        if (m_prepared->textKnown)
            preparedText = m_prepared->text;
    }
    // Another text, or one set before the prepared text was known: the
    // preparation is dropped, not waited for.
    if (preparedText.isNull() || preparedText != text) {
        dropPrepared();
        return false;
    }
    // Exactly the prepared text (the lowering click): the rest of its build
    // is worth waiting for.
    const std::shared_ptr<Preparation> job = std::move(m_prepared);
    m_prepared.reset();
    QTextDocument *doc = nullptr;
    {
        std::unique_lock<std::mutex> guard(job->lock);
        job->finished.wait(guard, [&job] { return job->done; });
        doc = job->document;
        job->document = nullptr;
        job->owner = nullptr;
    }
    if (!doc)
        return false;
    QTextDocument *previous = document();
    doc->setDefaultFont(previous->defaultFont());
    doc->setDefaultTextOption(previous->defaultTextOption());
    doc->setDocumentMargin(previous->documentMargin());
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    // The document the box started with belongs to the box's editing
    // control, which deletes it when another is set; one taken from here
    // belongs to the box, which deletes it.
    const bool previousIsOurs = previous->parent() == this;
    doc->setParent(this);
    watchDocument(doc);
    setDocument(doc);
    if (previousIsOurs)
        delete previous;
    return true;
}

QString TextBox::exactText() const
{
    // The raw text keeps every character as it is (a no-break space stays
    // one, unlike toPlainText) and has U+2029 between blocks; each of those
    // becomes the terminator of the block before it.
    if (m_exactValid)
        return m_exact;
    const QTextDocument *doc = document();
    const QString raw = doc->toRawText();
    const int blocks = doc->blockCount();

    std::vector<signed char> states;
    states.reserve(size_t(blocks));
    qsizetype length = raw.size();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const int state = b.userState();
        states.push_back(static_cast<signed char>(state));
        if (state < 0 || state == TermCrLf)
            ++length;
        else if (state == TermNone)
            --length;
    }
    if (!states.empty()) {   // the last block has no terminator
        if (states.back() < 0 || states.back() == TermCrLf)
            --length;
        else if (states.back() == TermNone)
            ++length;
    }

    const char16_t *p = reinterpret_cast<const char16_t *>(raw.constData());
    const qsizetype n = raw.size();
    if (qsizetype(std::count(p, p + n, char16_t(0x2029))) != qsizetype(blocks) - 1) {
        // Not the shape expected: read the blocks one by one.
        QString out;
        out.reserve(length);
        for (QTextBlock b = doc->begin(); b.isValid();) {
            out += b.text();
            const QTextBlock next = b.next();
            if (next.isValid())
                appendTerminator(out, b.userState());
            b = next;
        }
        return out;
    }

    QString out(length, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    size_t block = 0;
    qsizetype runStart = 0;
    auto copyRun = [&](qsizetype end) {
        std::memcpy(d, p + runStart, size_t(end - runStart) * sizeof(char16_t));
        d += end - runStart;
    };
    for (const char16_t *sep = std::find(p, p + n, char16_t(0x2029)); sep != p + n;
         sep = std::find(sep + 1, p + n, char16_t(0x2029))) {
        const qsizetype at = sep - p;
        copyRun(at);
        switch (states[block++]) {
        case TermCr: *d++ = u'\r'; break;
        case TermLf: *d++ = u'\n'; break;
        case TermParagraphSep: *d++ = 0x2029; break;
        case TermFrameStart: *d++ = 0xFDD0; break;
        case TermFrameEnd: *d++ = 0xFDD1; break;
        case TermNone: break;
        default:
            *d++ = u'\r';
            *d++ = u'\n';
            break;
        }
        runStart = at + 1;
    }
    copyRun(n);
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
