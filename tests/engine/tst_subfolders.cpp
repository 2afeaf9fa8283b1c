// The subfolder walk and the three commands that start it.

#include "command_fixture.h"

#include "commands.h"
#include "filesystem.h"

#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

// Takes the list by value and sorts the copy, so expected names can be written in any order and
// compared with names() as these checks expect.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// The text of the second dialog label2Command shows, which decides whether folder names are
// lowered too.
const QString folderQuestion = QStringLiteral("Lower case on folders too?");

} // namespace

// Tests the subfolder walk through label2Command, doSubsCommand, doallSubsCommand and recursive.
// Each slot uses a fresh CommandWorld, with any answers queued before the call.
class TestSubfolders : public QObject {
    Q_OBJECT
    std::unique_ptr<CommandWorld> w;

    // c:\Site: a file of its own, two subfolders with files, a folder two
    // levels down, a hidden file and a hidden subfolder.
    void makeSite()
    {
        w->drives.file(QStringLiteral("Site/TOP.TXT"));
        w->drives.file(QStringLiteral("Site/DOCS/INDEX.HTML"), "index");
        w->drives.file(QStringLiteral("Site/DOCS/DEEP/X.TXT"), "x");
        w->drives.file(QStringLiteral("Site/Images/LOGO.GIF"), "logo");
        w->drives.file(QStringLiteral("Site/Images/.THUMBS.DB"));
        w->drives.file(QStringLiteral("Site/.SECRET/FILE.TXT"));
    }

    // The walk starts from the current folder of the chosen drive.
    bool enter(const QString &path)
    {
        // The && chain short-circuits: the drive and folder change only once the tree has opened
        // the path, and any false fails the caller's QVERIFY.
        return w->open(path) && fs().changeDrive(path) && fs().changeFolder(path);
    }

private slots:
    void init()
    {
        w = std::make_unique<CommandWorld>();
        QVERIFY(w->drives.isValid());
    }
    void cleanup() { w.reset(); }

    void label2FilesThenFolders();
    void label2FoldersDeclined();
    void label2StopsWhenBatchDeclinedOrRefused_data();
    void label2StopsWhenBatchDeclinedOrRefused();
    void doSubsWalksWhateverTheBatchSaid();
    void noSubfolderNoCue();
    void emptySubfolderStillVisited();
    void failedRenamesListedOnce();
    void unusableNamesListed();
    void walkAfterBatchRecoveryStaysInChosenFolder();
    void rootWalks_data();
    void rootWalks();
    void secondWalkDoesNotTakeOverTheFirst();
    void exitDuringWalk();
    void linksToFoldersNotEntered();
};

void TestSubfolders::label2FilesThenFolders()
{
    makeSite();
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    const QStringList before = w->drives.inventory();

    // No answers are queued; the renamed files and folders show that both the batch question and
    // the folder question went ahead.
    label2Command(*w->win);

    // The walk goes one level down. Files in Site, DOCS and Images are lowered, hidden .THUMBS.DB
    // included, but X.TXT in DEEP and everything in hidden .SECRET keep their case. Only the
    // visited subfolders' own names are lowered, so DEEP and .SECRET stay.
    QCOMPARE(w->drives.names(QStringLiteral("Site")),
             sorted({QStringLiteral(".SECRET"), QStringLiteral("docs"), QStringLiteral("images"),
                     QStringLiteral("top.txt")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs")), sorted({QStringLiteral("DEEP"), QStringLiteral("index.html")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs/DEEP")), QStringList{QStringLiteral("X.TXT")});
    QCOMPARE(w->drives.names(QStringLiteral("Site/images")),
             sorted({QStringLiteral(".thumbs.db"), QStringLiteral("logo.gif")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/.SECRET")), QStringList{QStringLiteral("FILE.TXT")});
    QCOMPARE(w->drives.inventory(), before);

    // The batch question, then the folder question; no notice.
    QCOMPARE(w->messages().size(), 2);
    QCOMPARE(w->messages().last(), folderQuestion);
    QCOMPARE(w->services.dialogs.shown.last().buttons, Buttons::YesNo);

    // The press border from the start until just before the question.
    QCOMPARE(w->win->log.first(), QStringLiteral("border 2 on"));
    QCOMPARE(w->win->log.count(QStringLiteral("border 2 off")), 1);
    QCOMPARE(w->win->log.last(), QStringLiteral("border 2 off"));
    QVERIFY(!w->win->hasBorder(MenuLabel::Label2));

    // Per file: old path, one blank, new path; the bar restarts per folder.
    QVERIFY(w->win->texts.contains(QStringLiteral("c:\\Site\\DOCS\\INDEX.HTML c:\\Site\\DOCS\\index.html")));
    QVERIFY(w->win->texts.contains(QStringLiteral("c:\\Site\\Images\\LOGO.GIF c:\\Site\\Images\\logo.gif")));
    // There is one "Done! " per visited subfolder: two here, for DOCS and Images.
    QCOMPARE(w->win->texts.count(QStringLiteral("Done! ")), 2);
    QCOMPARE(w->win->text(), QStringLiteral("Done! "));
    QCOMPARE(w->win->bar.count(200), 3);
    QCOMPARE(w->win->bar.count(300), 1);
    QCOMPARE(w->win->bar.size(), 4);
    QVERIFY(!w->win->barVisible);

    // Batch 2, four per subfolder, one before the question, three of the
    // folder-name lowering.
    QCOMPARE(w->sounds(), 2 + 4 * 2 + 1 + 3);
    QCOMPARE(w->services.feedback.pointer, Pointer::Default);
    QCOMPARE(w->win->treePath(), QStringLiteral("c:\\Site"));
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\Site"));
    // batch_refused is 0 here, and 1 in the slots where the batch was declined or refused.
    QCOMPARE(batch_refused(), 0);
}

void TestSubfolders::label2FoldersDeclined()
{
    makeSite();
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    // Yes to the batch and No to the folder question: files are lowered but DOCS and Images keep
    // their names. The three folder-lowering cues are missing, giving 2 + 8 + 1 = 11.
    w->services.dialogs.answers << Answer::Yes << Answer::No;

    label2Command(*w->win);

    QCOMPARE(w->drives.names(QStringLiteral("Site")),
             sorted({QStringLiteral(".SECRET"), QStringLiteral("DOCS"), QStringLiteral("Images"),
                     QStringLiteral("top.txt")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/DOCS")), sorted({QStringLiteral("DEEP"), QStringLiteral("index.html")}));
    QCOMPARE(w->sounds(), 2 + 4 * 2 + 1);
}

void TestSubfolders::label2StopsWhenBatchDeclinedOrRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("answerNo");
    QTest::newRow("declined") << QStringLiteral("c:\\Site") << true;
    QTest::newRow("refused at a drive root") << QStringLiteral("c:\\") << false;
}

void TestSubfolders::label2StopsWhenBatchDeclinedOrRefused()
{
    QFETCH(QString, path);
    QFETCH(bool, answerNo);
    makeSite();
    QVERIFY(w->open(path));
    if (answerNo)
        w->services.dialogs.answers << Answer::No;
    const QStringList before = w->drives.names(QStringLiteral("Site/DOCS"));

    label2Command(*w->win);

    // Either way, batch_refused reads 1, there is one message and one sound, and the press border
    // goes on and off once.
    QCOMPARE(batch_refused(), 1);
    QCOMPARE(w->messages().size(), 1);   // no folder question
    QCOMPARE(w->drives.names(QStringLiteral("Site/DOCS")), before);
    QCOMPARE(w->win->log, (QStringList{QStringLiteral("border 2 on"), QStringLiteral("border 2 off")}));
    QCOMPARE(w->sounds(), 1);

    // doall_subs stops the same way.
    w->services.dialogs.shown.clear();
    if (answerNo)
        w->services.dialogs.answers << Answer::No;
    doallSubsCommand(*w->win);
    QCOMPARE(w->messages().size(), 1);
    QCOMPARE(w->drives.names(QStringLiteral("Site/DOCS")), before);
}

void TestSubfolders::doSubsWalksWhateverTheBatchSaid()
{
    makeSite();
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    // doSubsCommand walks on after a declined batch: TOP.TXT keeps its case while the file in DOCS
    // is lowered, and no folder question follows.
    w->services.dialogs.answers << Answer::No;

    doSubsCommand(*w->win);

    QCOMPARE(batch_refused(), 1);
    QVERIFY(w->drives.names(QStringLiteral("Site")).contains(QStringLiteral("TOP.TXT")));
    QVERIFY(w->drives.names(QStringLiteral("Site/DOCS")).contains(QStringLiteral("index.html")));
    QCOMPARE(w->messages().size(), 1);
}

void TestSubfolders::noSubfolderNoCue()
{
    w->drives.file(QStringLiteral("Flat/A.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Flat")));

    // A folder without subfolders gets the batch alone: its two sounds, one text in the batch's
    // form with bare names and no blank, and only the batch question.
    doallSubsCommand(*w->win);

    QCOMPARE(w->drives.names(QStringLiteral("Flat")), QStringList{QStringLiteral("a.txt")});
    QCOMPARE(w->sounds(), 2);   // the batch's own
    QCOMPARE(w->win->texts, QStringList{QStringLiteral("A.TXTa.txt")});
    QCOMPARE(w->messages().size(), 1);
}

void TestSubfolders::emptySubfolderStillVisited()
{
    // A subfolder holding no files still costs its four cues and shows "Done! ", while the bar
    // records nothing.
    w->drives.folder(QStringLiteral("Site/EMPTY"));
    QVERIFY(w->open(QStringLiteral("c:\\Site")));

    doallSubsCommand(*w->win);

    QCOMPARE(w->sounds(), 2 + 4);
    QCOMPARE(w->win->text(), QStringLiteral("Done! "));
    QVERIFY(w->win->bar.isEmpty());
    QCOMPARE(w->win->treePath(), QStringLiteral("c:\\Site"));
}

void TestSubfolders::failedRenamesListedOnce()
{
    // README.TXT cannot be lowered because readme.txt exists; the walk must still go on to
    // INDEX.HTML and to MORE.
    w->drives.file(QStringLiteral("Site/DOCS/README.TXT"), "upper");
    w->drives.file(QStringLiteral("Site/DOCS/readme.txt"), "lower");
    w->drives.file(QStringLiteral("Site/DOCS/INDEX.HTML"), "index");
    w->drives.file(QStringLiteral("Site/MORE/A.TXT"), "a");
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    const QStringList before = w->drives.inventory();

    doallSubsCommand(*w->win);

    QCOMPARE(w->drives.inventory(), before);
    QVERIFY(w->drives.names(QStringLiteral("Site/DOCS")).contains(QStringLiteral("index.html")));
    QVERIFY(w->drives.names(QStringLiteral("Site/MORE")).contains(QStringLiteral("a.txt")));

    // The batch question, then one notice at the end of the walk naming
    // the file that kept its name; no error message in between.
    QCOMPARE(w->messages().size(), 2);
    // The notice has an Ok button and no title, and names only the file that failed; errorMessage
    // never appears.
    const Message &n = w->services.dialogs.shown.last();
    QCOMPARE(n.buttons, Buttons::Ok);
    QVERIFY(!n.title.has_value());
    QVERIFY2(n.text.contains(QStringLiteral("c:\\Site\\DOCS\\README.TXT")), qPrintable(n.text));
    QVERIFY(!n.text.contains(QStringLiteral("INDEX")));
    QVERIFY(!w->messages().contains(errorMessage()));
}

void TestSubfolders::unusableNamesListed()
{
    // Names the program cannot use: a file in DOCS and a folder directly in Site, both created
    // from raw bytes.
    const QByteArray badFile("BAD\xE9.TXT");
    const QByteArray badFolder("DIR\xE9");
    QVERIFY(w->rawFile(QStringLiteral("Site/DOCS"), badFile));
    QVERIFY(::mkdir(QByteArray(w->drives.host(QStringLiteral("Site")) + '/' + badFolder).constData(), 0755) == 0);
    w->drives.file(QStringLiteral("Site/DOCS/GOOD.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Site")));

    doallSubsCommand(*w->win);

    // The good file beside the bad one is still lowered and the bad file stays on disk. The single
    // closing notice lists both unusable paths.
    QVERIFY(w->drives.names(QStringLiteral("Site/DOCS")).contains(QStringLiteral("good.txt")));
    QVERIFY(::access(QByteArray(w->drives.host(QStringLiteral("Site/DOCS")) + '/' + badFile).constData(), F_OK) == 0);
    QCOMPARE(w->messages().size(), 2);
    const QString text = w->messages().last();
    QVERIFY2(text.contains(QStringLiteral("c:\\Site\\DOCS\\") + displayName(badFile)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("c:\\Site\\") + displayName(badFolder)), qPrintable(text));
}

void TestSubfolders::walkAfterBatchRecoveryStaysInChosenFolder()
{
    // The application folder lies on the chosen drive, so the batch's
    // recovery moves that drive's current folder; the walk still visits
    // the subfolders of the folder the user chose.
    w->mapApplicationFolder();
    // The clash makes the batch fail, and the single errorMessage checked below confirms it.
    w->drives.file(QStringLiteral("Site/README.TXT"), "upper");
    w->drives.file(QStringLiteral("Site/readme.txt"), "lower");
    w->drives.file(QStringLiteral("Site/DOCS/INDEX.HTML"));
    // The folder as z: names it (c: holds it more closely).
    const std::optional<QString> site = fs().absolutePath(
        QStringLiteral("z:") + w->drives.hostStr(QStringLiteral("Site")).replace(QLatin1Char('/'), QLatin1Char('\\')));
    QVERIFY(site);
    QVERIFY(fs().applicationFolder().startsWith(QStringLiteral("z:\\")));
    QVERIFY(w->open(*site));
    // Should the walk wander off into the application folder, end the run
    // before its first rename there (each path is shown before its rename).
    w->win->onText = [&](const QString &t) {
        // Any shown text with a backslash that lies outside site ends the run with code 1, so
        // endCodes stays empty only if the walk never left the chosen folder.
        if (t.contains(QLatin1Char('\\')) && !t.startsWith(*site))
            endProcess(1);
    };

    doallSubsCommand(*w->win);

    QVERIFY(w->services.endCodes.isEmpty());
    QCOMPARE(w->messages().count(errorMessage()), 1);
    QVERIFY(w->drives.names(QStringLiteral("Site/DOCS")).contains(QStringLiteral("index.html")));
    QCOMPARE(w->win->treePath(), *site);
}

void TestSubfolders::rootWalks_data()
{
    // Drive letters other than c:, each mapped onto the host folder "drive".
    QTest::addColumn<QChar>("letter");
    QTest::newRow("a:") << QChar(QLatin1Char('a'));
    QTest::newRow("b: doubled separator") << QChar(QLatin1Char('b'));
    QTest::newRow("d: doubled separator") << QChar(QLatin1Char('d'));
}

void TestSubfolders::rootWalks()
{
    QFETCH(QChar, letter);
    w->addDrive(letter, QStringLiteral("drive"));
    w->drives.file(QStringLiteral("drive/SUB/FILE.TXT"));
    w->drives.file(QStringLiteral("drive/SUB/DEEP/KEEP.TXT"));
    const QString root = QString(letter) + QStringLiteral(":\\");
    QVERIFY(enter(root));

    // recursive asks nothing, and it lowers only files in the direct subfolder: SUB and DEEP keep
    // their names and KEEP.TXT two levels down stays.
    recursive(*w->win);

    QCOMPARE(w->drives.names(QStringLiteral("drive/SUB")), sorted({QStringLiteral("DEEP"), QStringLiteral("file.txt")}));
    QCOMPARE(w->drives.names(QStringLiteral("drive/SUB/DEEP")), QStringList{QStringLiteral("KEEP.TXT")});
    // For every letter, the shown text has a single backslash after the root, for example
    // b:\SUB\FILE.TXT, one blank, then b:\SUB\file.txt.
    QCOMPARE(w->win->texts.first(), root + QStringLiteral("SUB\\FILE.TXT ") + root + QStringLiteral("SUB\\file.txt"));
    QCOMPARE(w->win->treePath(), root);
    QVERIFY(w->messages().isEmpty());
}

void TestSubfolders::secondWalkDoesNotTakeOverTheFirst()
{
    w->drives.file(QStringLiteral("Site/ONE/F1.TXT"));
    w->drives.file(QStringLiteral("Site/TWO/F2.TXT"));
    w->drives.file(QStringLiteral("Other/X/G.TXT"));
    w->drives.file(QStringLiteral("Other/Y/H.TXT"));
    QVERIFY(enter(QStringLiteral("c:\\Site")));

    // A walk over another folder, started during the first pause of the
    // first walk.
    int nested = 0;
    // singleShot(0) fires only when the event loop runs, which happens during the first walk's
    // first pause, so the nested walk starts mid-walk.
    QTimer::singleShot(0, [&] {
        ++nested;
        QVERIFY(enter(QStringLiteral("c:\\Other")));
        recursive(*w->win);
    });
    recursive(*w->win);

    // The nested walk ran once and both walks lowered all their files. Each of the 4 subfolders
    // costs 4 cues, giving 16, and the tree ends on c:\Site rather than Other.
    QCOMPARE(nested, 1);
    QCOMPARE(w->drives.names(QStringLiteral("Site/ONE")), QStringList{QStringLiteral("f1.txt")});
    QCOMPARE(w->drives.names(QStringLiteral("Site/TWO")), QStringList{QStringLiteral("f2.txt")});
    QCOMPARE(w->drives.names(QStringLiteral("Other/X")), QStringList{QStringLiteral("g.txt")});
    QCOMPARE(w->drives.names(QStringLiteral("Other/Y")), QStringList{QStringLiteral("h.txt")});
    // Each subfolder visited once: 4 cues each.
    QCOMPARE(w->sounds(), 4 * 4);
    QCOMPARE(w->win->treePath(), QStringLiteral("c:\\Site"));
    QVERIFY(w->messages().isEmpty());
}

void TestSubfolders::exitDuringWalk()
{
    w->drives.file(QStringLiteral("Site/ONE/F1.TXT"));
    w->drives.file(QStringLiteral("Site/TWO/F2.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    // The exit is asked for as the first subfolder is done.
    w->win->onText = [](const QString &t) {
        if (t == QStringLiteral("Done! "))
            QTimer::singleShot(0, [] { endProcess(0); });
    };

    doallSubsCommand(*w->win);

    // endCodes records the single requested exit, with code 0.
    QCOMPARE(w->services.endCodes, QList<int>{0});
    const QStringList one = w->drives.names(QStringLiteral("Site/ONE"));
    const QStringList two = w->drives.names(QStringLiteral("Site/TWO"));
    // Exactly one subfolder was done; the walk never resumed.
    QCOMPARE(int(one.contains(QStringLiteral("f1.txt"))) + int(two.contains(QStringLiteral("f2.txt"))), 1);
    QCOMPARE(w->win->texts.count(QStringLiteral("Done! ")), 1);
    QCOMPARE(w->messages().size(), 1);
}

// A link to a folder is not entered: it may lead to the parent or out of
// the chosen folder altogether. Its own name is lowered with the folders.
void TestSubfolders::linksToFoldersNotEntered()
{
    w->drives.file(QStringLiteral("PARENT.TXT"), "parent");
    w->drives.file(QStringLiteral("outside/OUTSIDE.TXT"), "outside");
    w->drives.file(QStringLiteral("Site/DOCS/A.TXT"), "a");
    // UP links to Site's parent and OUT to the sibling folder outside; both are relative links
    // created inside Site.
    QCOMPARE(::symlink("..", w->drives.host(QStringLiteral("Site/UP")).constData()), 0);
    QCOMPARE(::symlink("../outside", w->drives.host(QStringLiteral("Site/OUT")).constData()), 0);
    QVERIFY(w->open(QStringLiteral("c:\\Site")));

    label2Command(*w->win);

    // The parent level and outside are untouched, while the link names themselves are lowered to
    // up and out along with docs.
    QCOMPARE(w->drives.names(), sorted({QStringLiteral("PARENT.TXT"), QStringLiteral("Site"), QStringLiteral("outside")}));
    QCOMPARE(w->drives.names(QStringLiteral("outside")), QStringList{QStringLiteral("OUTSIDE.TXT")});
    QCOMPARE(w->drives.names(QStringLiteral("Site")),
             sorted({QStringLiteral("docs"), QStringLiteral("out"), QStringLiteral("up")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs")), QStringList{QStringLiteral("a.txt")});
    // Only the real subfolder was visited.
    QCOMPARE(w->win->texts.count(QStringLiteral("Done! ")), 1);
    // No shown text mentions the files reachable through the links.
    for (const QString &t : w->win->texts)
        QVERIFY2(!t.contains(QStringLiteral("PARENT")) && !t.contains(QStringLiteral("OUTSIDE")), qPrintable(t));
}

QTEST_MAIN(TestSubfolders)
#include "tst_subfolders.moc"
