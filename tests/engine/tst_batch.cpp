// The current-folder batch rename, run on the real main window over
// folders mapped as drives.

#include "command_fixture.h"

#include "commands.h"
#include "filesystem.h"

#include <QTest>
#include <cerrno>
#include <cstring>
#include <QTimer>
#include <QDir>
#include <QPushButton>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

// Builds the exact confirmation text the tests compare with, including the double space after "in"
// and the three spaces after the folder, so any change to that spacing fails each QCOMPARE that
// uses it.
QString questionFor(const QString &folder)
{
    return QStringLiteral("Change ALL files in  ") + folder
        + QStringLiteral("   to lower case?  Once the files are all changed to lower case, it is hard to "
                         "change them back! Are YOU SURE wish to continue??");
}

// The OK-only message expected when the batch is started at c:\, the root of the drive;
// refusedAtDriveRoot requires it to be the only message shown.
const QString refusal = QStringLiteral(
    "Sorry doing the root of your drive is NOT a good idea! Please try another operation. On the next "
    "version of Tarnwick, I'll address lowering files on rewritable CD ROM drives and Networked drives");

// Takes the list by value and returns it in QStringList::sort's default case-sensitive order (for
// example "Sub" before "notes.txt"), so an expected list can be written in any order.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

// Each test slot runs against a fresh CommandWorld: init() builds it and cleanup() drops it, so
// drives, dialogs, feedback and batch_refused never carry over between tests.
class TestBatch : public QObject {
    Q_OBJECT
    std::unique_ptr<CommandWorld> w;
    // The first feedback event, which is the batch's opening click cue; QList::value gives an
    // empty string when nothing was recorded, so the startsWith check below then fails instead of
    // crashing.
    QString sound() const { return w->services.feedback.events.value(0); }

private slots:
    void init()
    {
        w = std::make_unique<CommandWorld>();
        // Stops the test at once if the temporary drives could not be set up, before any command
        // runs on them.
        QVERIFY(w->drives.isValid());
    }
    // Dropping the world runs its destructor, which empties the temporary folder on raw bytes;
    // unusableNamesLeftAndListed depends on this for its file whose name is not valid UTF-8.
    void cleanup() { w.reset(); }

    void lowersEveryFileShown();
    void emptyFolder();
    void refusedAtDriveRoot();
    void declinedThenAccepted();
    void clashReportedOnceNothingLost();
    void unreadableFolderReportedOnce();
    void rootJoin_data();
    void rootJoin();
    void unusableNamesLeftAndListed();
    void exitDuringPauseEndsBatch();
    void lowerCaseTwinFolderUntouched();
    void folderLoweredToLongerName();
};

// Only files directly in the listed folder are lowered: the Sub folder and INNER.TXT inside it
// keep their case. The inventory taken before the run must match the one taken after.
void TestBatch::lowersEveryFileShown()
{
    w->drives.file(QStringLiteral("Docs/README.TXT"), "readme");
    w->drives.file(QStringLiteral("Docs/notes.txt"), "notes");
    w->drives.file(QStringLiteral("Docs/Photo.JPG"), "photo");
    w->drives.file(QStringLiteral("Docs/.HIDDEN.TXT"), "hidden");
    w->drives.file(QStringLiteral("Docs/Sub/INNER.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));
    // The file list and the current folder elsewhere: the command brings
    // them to the folder list's folder first.
    w->win->setFilePath(QStringLiteral("c:\\"));
    (void)fs().changeFolder(QStringLiteral("c:\\"));
    const QStringList before = w->drives.inventory();

    // The file list and the current folder start on c:\, so this also checks that the command
    // first moves both to the folder list's folder.
    batchRename(*w->win);

    QCOMPARE(batch_refused(), 0);
    QCOMPARE(w->drives.names(QStringLiteral("Docs")),
             sorted({QStringLiteral(".hidden.txt"), QStringLiteral("notes.txt"), QStringLiteral("photo.jpg"),
                     QStringLiteral("readme.txt"), QStringLiteral("Sub")}));
    QCOMPARE(w->drives.names(QStringLiteral("Docs/Sub")), QStringList{QStringLiteral("INNER.TXT")});
    QCOMPARE(w->drives.inventory(), before);

    // Exactly one dialog, the Yes/No question with no title; a successful run shows nothing else.
    QCOMPARE(w->services.dialogs.shown.size(), 1);
    const Message &q = w->services.dialogs.shown.first();
    QCOMPARE(q.text, questionFor(QStringLiteral("c:\\Docs")));
    QVERIFY(!q.title.has_value());
    QCOMPARE(q.buttons, Buttons::YesNo);

    // One pair of names per file, in the list's order, nothing between them.
    QCOMPARE(w->win->texts, (QStringList{QStringLiteral(".HIDDEN.TXT.hidden.txt"),
                                         QStringLiteral("notes.txtnotes.txt"),
                                         QStringLiteral("Photo.JPGphoto.jpg"),
                                         QStringLiteral("README.TXTreadme.txt")}));
    // text() is the last pair shown, README.TXTreadme.txt, so the final file's names stay visible
    // after the run.
    QCOMPARE(w->win->text(), QStringLiteral("README.TXTreadme.txt"));
    // One bar value per lowered file, rising by 100 from 200 for the four files, and the bar is
    // hidden once at the end.
    QCOMPARE(w->win->bar, (QList<int>{200, 300, 400, 500}));
    QCOMPARE(w->win->barHides, 1);
    QVERIFY(!w->win->barVisible);

    const QString cue = sound();
    QVERIFY(cue.startsWith(QStringLiteral("sound ")));
    // The order is click cue, hourglass pointer, default pointer, then the same cue again.
    QCOMPARE(w->services.feedback.events,
             (QStringList{cue, QStringLiteral("pointer hourglass"), QStringLiteral("pointer default"), cue}));

    // All three views end on c:\Docs. The file list shows four entries because the Sub folder is
    // not among them, and readme.txt is at index 3.
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\Docs"));
    QCOMPARE(w->win->treePath(), QStringLiteral("c:\\Docs"));
    QCOMPARE(w->win->filePath(), QStringLiteral("c:\\Docs"));
    QCOMPARE(w->win->fileCount(), 4);
    QCOMPARE(w->win->fileEntry(3).name, QStringLiteral("readme.txt"));
}

// With no files there are no name pairs and no bar values, but the bar is still hidden once and
// the full cue and pointer sequence still plays.
void TestBatch::emptyFolder()
{
    w->drives.folder(QStringLiteral("Empty"));
    QVERIFY(w->open(QStringLiteral("c:\\Empty")));
    batchRename(*w->win);
    QCOMPARE(batch_refused(), 0);
    QVERIFY(w->win->bar.isEmpty());
    QCOMPARE(w->win->barHides, 1);
    QVERIFY(w->win->texts.isEmpty());
    const QString cue = sound();
    QCOMPARE(w->services.feedback.events,
             (QStringList{cue, QStringLiteral("pointer hourglass"), QStringLiteral("pointer default"), cue}));
}

void TestBatch::refusedAtDriveRoot()
{
    w->drives.file(QStringLiteral("ROOT.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\")));
    batchRename(*w->win);

    QCOMPARE(batch_refused(), 1);
    QCOMPARE(w->messages(), QStringList{refusal});
    QVERIFY(!w->services.dialogs.shown.first().title.has_value());
    QCOMPARE(w->services.dialogs.shown.first().buttons, Buttons::Ok);
    QVERIFY(w->drives.names().contains(QStringLiteral("ROOT.TXT")));
    // One click cue, the pointer never touched.
    QCOMPARE(w->services.feedback.events.size(), 1);
    QCOMPARE(w->sounds(), 1);
    // The lists and the current folder were still brought to the root.
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\"));
}

// The queued No declines the question, which counts as a refusal, and no pointer or name events
// follow. The second run has no answer queued; it lowers the file and sets batch_refused back to
// 0.
void TestBatch::declinedThenAccepted()
{
    w->drives.file(QStringLiteral("Docs/README.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));
    w->services.dialogs.answers << Answer::No;
    batchRename(*w->win);

    QCOMPARE(batch_refused(), 1);
    QCOMPARE(w->drives.names(QStringLiteral("Docs")), QStringList{QStringLiteral("README.TXT")});
    QCOMPARE(w->sounds(), 1);
    QCOMPARE(w->services.feedback.count(QStringLiteral("pointer")), 0);
    QVERIFY(w->win->texts.isEmpty());

    // The next run starts afresh.
    batchRename(*w->win);
    QCOMPARE(batch_refused(), 0);
    QCOMPARE(w->drives.names(QStringLiteral("Docs")), QStringList{QStringLiteral("readme.txt")});
}

void TestBatch::clashReportedOnceNothingLost()
{
    w->mapApplicationFolder();
    w->drives.file(QStringLiteral("Docs/OTHER.TXT"), "other");
    w->drives.file(QStringLiteral("Docs/README.TXT"), "upper");
    w->drives.file(QStringLiteral("Docs/readme.txt"), "lower");
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));
    const QStringList before = w->drives.inventory();

    batchRename(*w->win);

    QCOMPARE(w->messages().count(errorMessage()), 1);
    QCOMPARE(w->messages().size(), 2);   // the question and the one error
    QVERIFY(!w->services.dialogs.shown.last().title.has_value());
    QCOMPARE(w->services.dialogs.shown.last().buttons, Buttons::Ok);
    QCOMPARE(w->drives.inventory(), before);
    QCOMPARE(w->drives.names(QStringLiteral("Docs")),
             sorted({QStringLiteral("other.txt"), QStringLiteral("README.TXT"), QStringLiteral("readme.txt")}));
    QCOMPARE(batch_refused(), 0);

    // Recovery: the application folder is current, the welcome text shows
    // until the next file's names replace it, and the pointer stays the
    // default for the rest of the run.
    QCOMPARE(fs().currentFolder(), fs().applicationFolder());
    QCOMPARE(w->win->texts, (QStringList{QStringLiteral("OTHER.TXTother.txt"),
                                         QStringLiteral("README.TXTreadme.txt"), welcome(),
                                         QStringLiteral("readme.txtreadme.txt")}));
    const QString cue = sound();
    // The recovery adds a second "pointer default" between the hourglass and the closing cue.
    QCOMPARE(w->services.feedback.events,
             (QStringList{cue, QStringLiteral("pointer hourglass"), QStringLiteral("pointer default"),
                          QStringLiteral("pointer default"), cue}));
    // The lists stay on the batch folder.
    QCOMPARE(w->win->treePath(), QStringLiteral("c:\\Docs"));
}

// The folder is opened and then deleted on the host, so the listing fails. One OK message names
// the folder and the ENOENT reason, no question is asked, and the run counts as refused.
void TestBatch::unreadableFolderReportedOnce()
{
    w->mapApplicationFolder();
    w->drives.folder(QStringLiteral("Gone"));
    QVERIFY(w->open(QStringLiteral("c:\\Gone")));
    QVERIFY(QDir(w->drives.hostStr(QStringLiteral("Gone"))).removeRecursively());

    batchRename(*w->win);

    // One message naming the folder and the reason; no question.
    QCOMPARE(w->messages().size(), 1);
    const QString text = w->messages().first();
    QVERIFY2(text.startsWith(QStringLiteral("The folder c:\\Gone cannot be read: ")), qPrintable(text));
    QVERIFY2(text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(text));
    QCOMPARE(batch_refused(), 1);
    QCOMPARE(w->services.dialogs.shown.first().buttons, Buttons::Ok);
}

// Both rows run the same body; they differ only in the drive letter mapped onto the same
// subfolder.
void TestBatch::rootJoin_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::newRow("a: joined without a second separator") << QChar(QLatin1Char('a'));
    QTest::newRow("b: joined with a doubled separator") << QChar(QLatin1Char('b'));
}

// Unlike c:\, the root of a drive mapped to a subfolder is not refused: the question names, for
// example, "a:\", FILE.TXT is lowered, and Dir and its contents keep their case.
void TestBatch::rootJoin()
{
    QFETCH(QChar, letter);
    w->addDrive(letter, QStringLiteral("drive"));
    w->drives.file(QStringLiteral("drive/FILE.TXT"), "f");
    w->drives.file(QStringLiteral("drive/Dir/KEEP.TXT"));
    const QString root = QString(letter) + QStringLiteral(":\\");
    QVERIFY(w->open(root));

    batchRename(*w->win);

    QCOMPARE(w->messages(), QStringList{questionFor(root)});
    QCOMPARE(batch_refused(), 0);
    QCOMPARE(w->drives.names(QStringLiteral("drive")), sorted({QStringLiteral("Dir"), QStringLiteral("file.txt")}));
    QCOMPARE(w->drives.names(QStringLiteral("drive/Dir")), QStringList{QStringLiteral("KEEP.TXT")});
    QCOMPARE(w->win->text(), QStringLiteral("FILE.TXTfile.txt"));
}

// The name's bytes are not valid UTF-8. The file is checked with access() on its raw host path
// because it must still exist under those exact bytes.
void TestBatch::unusableNamesLeftAndListed()
{
    const QByteArray bad("BAD\xE9.TXT");
    QVERIFY(w->rawFile(QStringLiteral("Docs"), bad));
    w->drives.file(QStringLiteral("Docs/GOOD.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));

    batchRename(*w->win);

    QVERIFY(::access(QByteArray(w->drives.host(QStringLiteral("Docs")) + '/' + bad).constData(), F_OK) == 0);
    QVERIFY(w->drives.names(QStringLiteral("Docs")).contains(QStringLiteral("good.txt")));
    QCOMPARE(w->win->texts, QStringList{QStringLiteral("GOOD.TXTgood.txt")});
    // Only GOOD.TXT produces a name pair and a bar value; the unusable file gets neither.
    QCOMPARE(w->win->bar, QList<int>{200});

    // The question, then one notice naming the file as the list shows it.
    QCOMPARE(w->messages().size(), 2);
    const Message &n = w->services.dialogs.shown.last();
    QCOMPARE(n.buttons, Buttons::Ok);
    QVERIFY(!n.title.has_value());
    // The notice names the skipped file as displayName renders it, under c:\Docs\, and leaves out
    // the file that was renamed.
    QVERIFY2(n.text.contains(QStringLiteral("c:\\Docs\\") + displayName(bad)), qPrintable(n.text));
    QVERIFY(!n.text.contains(QStringLiteral("GOOD")));
    QCOMPARE(batch_refused(), 0);
}

// A clock step of 0.01 makes each 0.05 pause run the event loop. The zero-delay timer set while
// B.TXT's names are shown therefore fires inside that pause, ending the process with code 0 before
// B.TXT is renamed.
void TestBatch::exitDuringPauseEndsBatch()
{
    w->drives.file(QStringLiteral("Docs/A.TXT"));
    w->drives.file(QStringLiteral("Docs/B.TXT"));
    w->drives.file(QStringLiteral("Docs/C.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));
    w->services.clock.step = 0.01;   // the 0.05 pauses process events
    // The exit is asked for while the second file's names are shown.
    w->win->onText = [](const QString &t) {
        if (t.startsWith(QStringLiteral("B.TXT")))
            QTimer::singleShot(0, [] { endProcess(0); });
    };

    batchRename(*w->win);

    QCOMPARE(w->services.endCodes, QList<int>{0});
    QCOMPARE(w->drives.names(QStringLiteral("Docs")),
             sorted({QStringLiteral("a.txt"), QStringLiteral("B.TXT"), QStringLiteral("C.TXT")}));
    // Only A.TXT was lowered, so there is one bar value. The closing cue and the pointer reset
    // never happen, which leaves the hourglass in place.
    QCOMPARE(w->win->bar, QList<int>{200});
    QCOMPARE(w->sounds(), 1);   // the batch never reached its last click cue
    QCOMPARE(w->services.feedback.pointer, Pointer::Hourglass);
}


void TestBatch::lowerCaseTwinFolderUntouched()
{
    // Where letter case counts, the lowered folder name may be another
    // folder: the batch renames the files it listed, in the folder it
    // listed, and nothing in the twin.
    w->drives.file(QStringLiteral("DOCS/README.TXT"), "upper folder");
    w->drives.file(QStringLiteral("docs/README.TXT"), "lower folder");
    QVERIFY(w->open(QStringLiteral("c:\\DOCS")));
    // The inventory must be equal afterwards, and the twin docs folder keeps README.TXT.
    const QStringList before = w->drives.inventory();

    batchRename(*w->win);

    QCOMPARE(w->drives.names(QStringLiteral("DOCS")), QStringList{QStringLiteral("readme.txt")});
    QCOMPARE(w->drives.names(QStringLiteral("docs")), QStringList{QStringLiteral("README.TXT")});
    QCOMPARE(w->drives.inventory(), before);
}

// "İ" lowers to two characters ("i" and a combining dot): the lowered
// batch folder is still the folder on disk.
void TestBatch::folderLoweredToLongerName()
{
    w->drives.file(QStringLiteral("İNDEX/PAGE.HTML"), "page");
    w->drives.file(QStringLiteral("İNDEX/LOGO.GIF"), "logo");
    QVERIFY(w->open(QStringLiteral("c:\\İNDEX")));
    const QStringList before = w->drives.inventory();

    batchRename(*w->win);

    QCOMPARE(w->drives.names(QStringLiteral("İNDEX")), sorted({QStringLiteral("logo.gif"), QStringLiteral("page.html")}));
    QCOMPARE(w->drives.inventory(), before);
    // Only the question is shown: no error is raised even though the lowered folder name is longer
    // than the one on disk.
    QCOMPARE(w->messages().size(), 1);   // the question only
}

// Builds a full application for the test, since the batch runs on the real main window and on its
// event loop.
QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
