// text1 keeps the exact text it was given: every line's own terminator, every
// character, one row per line; drags from outside change nothing.

#include "text_box.h"

#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <QTextBlock>

using tw::TextBox;

class TestTextBox : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a text and the row count its document must have: one row per line, plus an
    // empty last row when the text ends in a terminator.
    void keepsExactText_data();
    void keepsExactText();
    void secondTextReplacesFirst();
    void textSetOtherwiseReadsBack();
    void linesTypedByTheUserEndInCrLf_data();
    void linesTypedByTheUserEndInCrLf();
    void preparedTextShownAsBuilt();
    void preparedTextDroppedForAnother();
    void preparationNeverWaitedForOtherwise_data();
    void preparationNeverWaitedForOtherwise();
    void noWrappingAndBothScrollBars();
    void dragsFromOutsideChangeNothing();
    void dragRule();
};

void TestTextBox::keepsExactText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");

    // An empty text still has one empty row, as every QTextDocument holds at least one block.
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("crlf lines") << QStringLiteral("Hello\r\nWorld\r\n") << 3;
    QTest::newRow("lf lines") << QStringLiteral("a\nb\n") << 3;
    QTest::newRow("lone cr lines") << QStringLiteral("a\rb\r") << 3;
    QTest::newRow("mixed") << QStringLiteral("a\r\nb\nc\rd") << 4;
    QTest::newRow("no terminator") << QStringLiteral("just one line") << 1;
    QTest::newRow("empty lines") << QStringLiteral("\r\n\r\n") << 3;
    // CR, then CR LF, then LF are read as three terminators, so three lines end and an empty
    // fourth row follows; the CR LF counts once, not as a CR and then an LF.
    QTest::newRow("cr then crlf then lf") << QStringLiteral("\r\r\n\n") << 4;
    // LF followed by CR is not one terminator: it is two, giving the rows "x", "" and "y".
    QTest::newRow("lf before cr") << QStringLiteral("x\n\ry") << 3;
    QTest::newRow("ends in lone cr") << QStringLiteral("x\r") << 2;
    QTest::newRow("no-break space and tab")
        << QStringLiteral("a\u00A0b\tc\r\n\u00A0\r\n") << 3;
    // U+2028 does not start a new row, so "a", the separator and "b" share the first row and the
    // final CR LF leaves an empty second row.
    QTest::newRow("line separator stays in its line") << QStringLiteral("a\u2028b\r\n") << 2;
    // Unlike U+2028, U+2029 splits a row: "a", "b" and "c" make three.
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b\r\nc") << 3;
    // Four rows are expected for three letters and one LF, so each of the two marks splits a row
    // like a terminator, while exactText still gives both marks back.
    QTest::newRow("frame marks") << QStringLiteral("a") + QChar(0xFDD0) + QStringLiteral("b")
                                        + QChar(0xFDD1) + QStringLiteral("c\n")
                                 << 4;
    QTest::newRow("latin-1 letters") << QStringLiteral("\u00C4RGER\n\u00FF\r\n") << 3;

    // Very long lines are shown in rows of RowLimit characters and still
    // read back as one line.
    const qsizetype limit = TextBox::RowLimit;
    // A line of exactly RowLimit characters fills one row and spills no empty row after it.
    QTest::newRow("line of exactly the row limit") << QString(limit, QLatin1Char('y')) << 1;
    // 2 * RowLimit + 5 characters fill rows of RowLimit, RowLimit and 5, then "short" and the
    // empty row after the final LF: 3 + 1 + 1 = 5 rows.
    QTest::newRow("long line")
        << QString(2 * limit + 5, QLatin1Char('x')) + QStringLiteral("\r\nshort\n") << 5;
    // "a" ends in a lone CR (one row), the RowLimit + 1 x's take two rows and the final LF leaves
    // an empty fourth.
    QTest::newRow("long lf line after a short one")
        << QStringLiteral("a\r") + QString(limit + 1, QLatin1Char('x')) + QStringLiteral("\n") << 4;
    // RowLimit - 1 letters, then the two UTF-16 units of the emoji, which straddle position
    // RowLimit, then "b": two rows, and the text still reads back whole.
    QTest::newRow("surrogate pair at the cut")
        << QString(limit - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600b") << 2;
}

void TestTextBox::keepsExactText()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    TextBox box;
    box.setExactText(text);
    // Every character and every terminator comes back exactly, even where a long line was split
    // into several rows.
    QCOMPARE(box.exactText(), text);
    QCOMPARE(box.document()->blockCount(), rows);
}

void TestTextBox::secondTextReplacesFirst()
{
    TextBox box;
    box.setExactText(QStringLiteral("one\ntwo\rthree\n"));
    box.setExactText(QStringLiteral("A\r\nB\r\nC"));
    QCOMPARE(box.exactText(), QStringLiteral("A\r\nB\r\nC"));
    // Only the second text's three rows remain; a block's text holds no terminator, so the first
    // row reads "A".
    QCOMPARE(box.document()->blockCount(), 3);
    QCOMPARE(box.document()->firstBlock().text(), QStringLiteral("A"));
}

void TestTextBox::textSetOtherwiseReadsBack()
{
    TextBox box;
    box.setExactText(QStringLiteral("a\nb"));
    QTest::keyClick(&box, Qt::Key_Z);
    // A keystroke leaves an undo step, which the next setExactText must clear.
    QVERIFY(box.document()->isUndoAvailable());
    box.setExactText(QStringLiteral("First\rSecond\n"));
    QVERIFY(!box.document()->isUndoAvailable());   // nothing to undo into the old text
    // setExactText also puts the cursor at the start of the text.
    QCOMPARE(box.textCursor().position(), 0);
    QCOMPARE(box.exactText(), QStringLiteral("First\rSecond\n"));

    // Filled past setExactText: each line break reads back as CR LF.
    box.setPlainText(QStringLiteral("x\ny\u00A0z"));
    QCOMPARE(box.exactText(), QStringLiteral("x\r\ny\u00A0z"));
}

void TestTextBox::linesTypedByTheUserEndInCrLf_data()
{
    QTest::addColumn<QString>("text");
    // A negative position means Backspace at its absolute value, zero means x typed and then
    // Return, any other position Return and then x. Positions count each row break as one,
    // whatever its terminator.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");

    QTest::newRow("at the end") << QStringLiteral("a\nb") << 3 << QStringLiteral("a\nb\r\nx");
    // "Hello\r\n" has seven characters, yet position 6 is the start of the empty last row, since
    // the CR LF is one break: Return there adds CR LF, then x.
    QTest::newRow("after a final crlf")
        << QStringLiteral("Hello\r\n") << 6 << QStringLiteral("Hello\r\n\r\nx");
    // Return after "a" ends that row in CR LF, while "b" keeps the lone CR it had.
    QTest::newRow("inside a lone-cr line") << QStringLiteral("ab\rc") << 1 << QStringLiteral("a\r\nxb\rc");
    QTest::newRow("at the start") << QStringLiteral("a\rb") << 0 << QStringLiteral("x\r\na\rb");
    // Two x's, a CR LF, the typed x and the other RowLimit + 1 x's: the row splits of the long
    // line add no terminator of their own.
    QTest::newRow("enter in a long line")
        << QString(TextBox::RowLimit + 3, QLatin1Char('x')) + QStringLiteral("\n") << 2
        << QStringLiteral("xx\r\nx") + QString(TextBox::RowLimit + 1, QLatin1Char('x')) + QStringLiteral("\n");
    // Backspace at position 2, the start of "b", removes the LF after "a", and the joined line
    // ends in the CR that "b" had.
    QTest::newRow("joining lines keeps the later terminator")
        << QStringLiteral("a\nb\rc") << -2 << QStringLiteral("ab\rc");
}

void TestTextBox::linesTypedByTheUserEndInCrLf()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, expected);
    TextBox box;
    box.setExactText(text);
    QTextCursor c = box.textCursor();
    c.setPosition(qAbs(position));
    box.setTextCursor(c);
    if (position < 0) {
        QTest::keyClick(&box, Qt::Key_Backspace);
    } else if (position == 0) {
        QTest::keyClick(&box, Qt::Key_X);
        QTest::keyClick(&box, Qt::Key_Return);
    } else {
        QTest::keyClick(&box, Qt::Key_Return);
        QTest::keyClick(&box, Qt::Key_X);
    }
    QCOMPARE(box.exactText(), expected);
}

void TestTextBox::noWrappingAndBothScrollBars()
{
    TextBox box;
    QCOMPARE(box.lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Drops are accepted at the widget level, even though drags from outside are then refused by
    // their events.
    QVERIFY(box.acceptDrops());
}

void TestTextBox::dragsFromOutsideChangeNothing()
{
    TextBox box;
    box.resize(300, 200);
    box.setExactText(QStringLiteral("Keep Me\r\n"));
    QSignalSpy spy(&box, &TextBox::textDragged);

    QMimeData mime;
    mime.setText(QStringLiteral("DROPPED"));
    // Both the text and the file link are offered, and neither may reach the box.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/Some File.TXT"))});
    const QPointF at(20, 20);

    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    // Sent straight to the viewport, where a plain-text edit takes its drag events.
    QCoreApplication::sendEvent(box.viewport(), &enter);
    QVERIFY(!enter.isAccepted());

    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &move);
    QVERIFY(!move.isAccepted());

    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &drop);
    QVERIFY(!drop.isAccepted());

    // Refused at enter, move and drop alike, the text stays as it was and no textDragged is
    // emitted.
    QCOMPARE(box.exactText(), QStringLiteral("Keep Me\r\n"));
    QCOMPARE(spy.count(), 0);
}

void TestTextBox::dragRule()
{
    QWidget window;
    auto *box = new TextBox(&window);
    auto *other = new TextBox(&window);
    auto *label = new QLabel(QStringLiteral("Label3"), &window);
    QSignalSpy spy(box, &TextBox::textDragged);

    // From another program: no source in this process.
    QVERIFY(!box->dragArrives(nullptr));
    // Its own selected text, and text from another text box: text drags.
    QVERIFY(!box->dragArrives(box->viewport()));
    // Its own viewport and another box's viewport are text drags: dragArrives returns false and
    // emits nothing.
    QVERIFY(!box->dragArrives(other->viewport()));
    QCOMPARE(spy.count(), 0);

    // A control of the program being dragged reaches text1's handler.
    QVERIFY(box->dragArrives(label));
    QCOMPARE(spy.count(), 1);
    // One emission, whose QString pointer argument is null.
    QCOMPARE(spy.at(0).at(0).value<const QString *>(), nullptr);
}

void TestTextBox::preparedTextShownAsBuilt()
{
    const QString lowered = QStringLiteral("one\ntwo\rthree\r\nfour");
    TextBox box;
    box.setExactText(QStringLiteral("ONE\nTWO\rTHREE\r\nFOUR"));
    for (int round = 0; round < 2; ++round) {   // the second replaces a prepared document
        // The builder returns the text to show; QTRY_VERIFY keeps processing events until the
        // prepared text is known.
        box.prepare([lowered] { return lowered; });
        QTRY_VERIFY(box.preparedTextKnown());
        box.setExactText(lowered);
        // A prepared document is used only when the text asked for is the very text prepared; its
        // parent is the box itself.
        QCOMPARE(box.document()->parent(), &box);   // the prepared one is shown
        QCOMPARE(box.exactText(), lowered);
        QCOMPARE(box.document()->blockCount(), 4);
        QCOMPARE(box.document()->firstBlock().text(), QStringLiteral("one"));
        QCOMPARE(box.textCursor().position(), 0);
    }

    // Edits in the prepared document keep every terminator.
    QTextCursor c = box.textCursor();
    c.setPosition(1);
    box.setTextCursor(c);
    QTest::keyClick(&box, Qt::Key_Return);
    // Return at position 1 splits "one" with CR LF, and the LF, CR and CR LF of the later lines
    // stay as they were.
    QCOMPARE(box.exactText(), QStringLiteral("o\r\nne\ntwo\rthree\r\nfour"));

    box.setExactText(QStringLiteral("next\r\nfile"));
    QCOMPARE(box.exactText(), QStringLiteral("next\r\nfile"));
    // A text that was not prepared goes back to a document built on the spot, with its own two
    // rows.
    QCOMPARE(box.document()->blockCount(), 2);
}

void TestTextBox::preparedTextDroppedForAnother()
{
    TextBox box;
    box.prepare([] { return QStringLiteral("prepared\r\n"); });
    // A different text asked for before the preparation is known: it is shown at once, and the
    // prepared one is dropped.
    box.setExactText(QStringLiteral("typed\r\nover"));
    QCOMPARE(box.exactText(), QStringLiteral("typed\r\nover"));
    QCOMPARE(box.document()->firstBlock().text(), QStringLiteral("typed"));
    QVERIFY(box.document()->parent() != &box);   // still the box's own document
}

void TestTextBox::preparationNeverWaitedForOtherwise_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("another text set") << false;
    QTest::newRow("the box destroyed") << true;
}

// While the preparation is still at work, setting another text or
// destroying the box returns at once: the builder is still held when they
// have returned. It ends later on its own, and nothing is shown from it.
void TestTextBox::preparationNeverWaitedForOtherwise()
{
    QFETCH(bool, destroy);
    // The builder waits on gate for up to 60 s, so it stays at work until the test lets it go.
    auto gate = std::make_shared<QSemaphore>();
    // Stays true until the builder is past the gate, which marks whether the box waited for it.
    auto holding = std::make_shared<std::atomic<bool>>(true);
    auto ended = std::make_shared<QSemaphore>();
    auto entered = std::make_shared<QSemaphore>();
    auto box = std::make_unique<TextBox>();
    box->setExactText(QStringLiteral("SHOWN\r\n"));
    // The builder holds its own references to the semaphores and the flag, so they live as long as
    // it does, even after the box is destroyed.
    box->prepare([gate, holding, ended, entered] {
        entered->release();
        gate->tryAcquire(1, 60000);
        holding->store(false);
        ended->release();
        return QStringLiteral("shown\r\n");
    });
    // Made before any events are processed, so a prepared signal queued from the builder would
    // still be counted.
    QSignalSpy prepared(box.get(), &TextBox::prepared);
    // Only once the builder is known to be running do the calls below have something to wait for.
    QVERIFY(entered->tryAcquire(1, 60000));   // the builder is at work

    if (destroy)
        box.reset();
    else
        box->setExactText(QStringLiteral("another\r\ntext"));
    // Still true: the call returned while the builder was held at the gate.
    QVERIFY(holding->load());   // returned without waiting for the builder

    gate->release();
    QVERIFY(ended->tryAcquire(1, 60000));
    // The builder runs on the global thread pool; waiting for it lets any late delivery reach the
    // event loop below.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    if (!destroy) {
        // The late result is neither announced nor shown; the box keeps "another\r\ntext" in its
        // own document.
        QCOMPARE(prepared.size(), 0);
        QCOMPARE(box->exactText(), QStringLiteral("another\r\ntext"));
        QVERIFY(box->document()->parent() != box.get());
        // The next lowering click builds the text itself.
        box->setExactText(QStringLiteral("shown\r\n"));
        QCOMPARE(box->exactText(), QStringLiteral("shown\r\n"));
    }
}

QTEST_MAIN(TestTextBox)
#include "tst_text_box.moc"
