// Folder-name lowering: Lowerfolders and LowerSubs.

#include "command_fixture.h"

#include "commands.h"
#include "filesystem.h"

#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

// Returns a sorted copy, so the expected lists can be written in any order before being compared
// with names().
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// The text LowerSubs is expected to show first, before anything else it asks or reports.
QString announcement(const QString &path)
{
    return QStringLiteral("This will lower case name for the folders ") + path + QStringLiteral(" and all below it");
}

} // namespace

// init() builds a fresh CommandWorld before each slot and cleanup() drops it afterwards, so no
// drive, window or service state carries over between tests.
class TestFolders : public QObject {
    Q_OBJECT
    std::unique_ptr<CommandWorld> w;

private slots:
    void init()
    {
        w = std::make_unique<CommandWorld>();
        // An invalid drive fixture stops the test before any file is made.
        QVERIFY(w->drives.isValid());
    }
    void cleanup() { w.reset(); }

    void lowersImmediateSubfolders();
    void noSubfolders();
    void failureEndsWithMessage();
    void driveRoots_data();
    void driveRoots();
    void unusableFolderNamesListed();

    void lowerSubsRefusedRoots();
    void lowerSubsAtRootOfA();
    void lowerSubsLowersEveryDepth();
    void lowerSubsFailureReportedAndGoesOn();
    void lowerSubsDoesNotFollowLinks();
};

// Only Site's direct sub-folders are lowered. Files, .GIT, and everything inside DOCS keep their
// case, Site keeps its name, and contents stay put.
void TestFolders::lowersImmediateSubfolders()
{
    w->drives.file(QStringLiteral("Site/FILE.TXT"));
    w->drives.file(QStringLiteral("Site/DOCS/INNER.TXT"));
    w->drives.folder(QStringLiteral("Site/DOCS/SUB"));
    w->drives.folder(QStringLiteral("Site/Images"));
    w->drives.folder(QStringLiteral("Site/src"));
    w->drives.folder(QStringLiteral("Site/.GIT"));
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    w->win->setText(QStringLiteral("kept"));
    const QStringList before = w->drives.inventory();

    Lowerfolders(*w->win);

    QCOMPARE(w->drives.names(QStringLiteral("Site")),
             sorted({QStringLiteral(".GIT"), QStringLiteral("FILE.TXT"), QStringLiteral("docs"),
                     QStringLiteral("images"), QStringLiteral("src")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs")), sorted({QStringLiteral("INNER.TXT"), QStringLiteral("SUB")}));
    QVERIFY(w->drives.names().contains(QStringLiteral("Site")));
    QCOMPARE(w->drives.inventory(), before);

    QVERIFY(w->messages().isEmpty());
    // The first event is taken as the cue, whatever it is called. The whole sequence must then be
    // cue, cue, default pointer, cue, default pointer.
    const QString cue = w->services.feedback.events.value(0);
    QCOMPARE(w->services.feedback.events,
             (QStringList{cue, cue, QStringLiteral("pointer default"), cue, QStringLiteral("pointer default")}));
    QCOMPARE(w->win->text(), QStringLiteral("kept"));
    // The tree and the current folder still show c:\Site after the folders below it are renamed.
    QCOMPARE(w->win->treePath(), QStringLiteral("c:\\Site"));
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\Site"));
}

// A folder with no sub-folders gives three sounds, no message and no change.
void TestFolders::noSubfolders()
{
    w->drives.file(QStringLiteral("Flat/A.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Flat")));
    Lowerfolders(*w->win);
    QCOMPARE(w->sounds(), 3);
    QVERIFY(w->messages().isEmpty());
    QCOMPARE(w->drives.names(QStringLiteral("Flat")), QStringList{QStringLiteral("A.TXT")});
}

// A folder named docs already exists, so lowering DOCS fails.
void TestFolders::failureEndsWithMessage()
{
    // The lowered name is held by another folder.
    w->drives.file(QStringLiteral("Site/DOCS/A.TXT"), "a");
    w->drives.file(QStringLiteral("Site/docs/B.TXT"), "b");
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    const QStringList before = w->drives.inventory();

    Lowerfolders(*w->win);

    // One OK box naming the folder. The pointer is back to default, and both folders keep their
    // names and contents.
    QCOMPARE(w->messages(), QStringList{QStringLiteral("Renameing folder DOCS has caused an error!")});
    QCOMPARE(w->services.dialogs.shown.first().buttons, Buttons::Ok);
    QCOMPARE(w->services.feedback.events.last(), QStringLiteral("pointer default"));
    QCOMPARE(w->drives.inventory(), before);
    QCOMPARE(w->drives.names(QStringLiteral("Site")), sorted({QStringLiteral("DOCS"), QStringLiteral("docs")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/DOCS")), QStringList{QStringLiteral("A.TXT")});
}

void TestFolders::driveRoots_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a: walked as a:\\") << QChar(QLatin1Char('a')) << false;
    // b: is set up like a: and walked the same way.
    QTest::newRow("b: walked with a doubled separator") << QChar(QLatin1Char('b')) << false;
    // The roots the batch refuses: c: is the home folder (Desktop,
    // Documents ...), and folder lowering is refused there the same way.
    QTest::newRow("c: refused") << QChar(QLatin1Char('c')) << true;
    QTest::newRow("d: refused") << QChar(QLatin1Char('d')) << true;
}

void TestFolders::driveRoots()
{
    QFETCH(QChar, letter);
    QFETCH(bool, refused);
    // c: uses the fixture's own root, which names() reaches with an empty string. Other letters
    // get a "drive" folder added as their root.
    const QString drive = letter == QLatin1Char('c') ? QString() : QStringLiteral("drive");
    if (!drive.isEmpty())
        w->addDrive(letter, drive);
    // The prefix for creating files under the chosen drive's folder; it is empty for c:.
    const QString base = drive.isEmpty() ? QString() : QString(drive + QLatin1Char('/'));
    w->drives.file(base + QStringLiteral("Documents/INNER/X.TXT"));
    w->drives.file(base + QStringLiteral("TOP.TXT"));
    QVERIFY(w->open(QString(letter) + QStringLiteral(":\\")));

    Lowerfolders(*w->win);

    // A refused root shows one OK box and leaves Documents as it was.
    if (refused) {
        QCOMPARE(w->messages(), QStringList{QStringLiteral(
            "Sorry doing the root of your drive is NOT a good idea! Please try another operation. "
            "On the next version of Tarnwick, I'll address lowering files on rewritable CD ROM "
            "drives and Networked drives")});
        QCOMPARE(w->services.dialogs.shown.first().buttons, Buttons::Ok);
        QVERIFY(w->drives.names(drive).contains(QStringLiteral("Documents")));
        return;
    }
    QVERIFY(w->messages().isEmpty());
    // Only the top-level folder is lowered. INNER below it keeps its case.
    QCOMPARE(w->drives.names(drive), sorted({QStringLiteral("TOP.TXT"), QStringLiteral("documents")}));
    QCOMPARE(w->drives.names(base + QStringLiteral("documents")), QStringList{QStringLiteral("INNER")});
}

void TestFolders::unusableFolderNamesListed()
{
    // The folder name is raw bytes, so it is made with mkdir on the host path.
    const QByteArray bad("DIR\xE9");
    w->drives.folder(QStringLiteral("Site/GOOD"));
    QVERIFY(::mkdir(QByteArray(w->drives.host(QStringLiteral("Site")) + '/' + bad).constData(), 0755) == 0);
    QVERIFY(w->open(QStringLiteral("c:\\Site")));

    Lowerfolders(*w->win);

    QVERIFY(w->drives.names(QStringLiteral("Site")).contains(QStringLiteral("good")));
    QVERIFY(::access(QByteArray(w->drives.host(QStringLiteral("Site")) + '/' + bad).constData(), F_OK) == 0);
    QCOMPARE(w->messages().size(), 1);
    QVERIFY2(w->messages().first().contains(QStringLiteral("c:\\Site\\") + displayName(bad)),
             qPrintable(w->messages().first()));
}

void TestFolders::lowerSubsRefusedRoots()
{
    w->drives.folder(QStringLiteral("DOCS"));
    QVERIFY(w->open(QStringLiteral("c:\\")));

    LowerSubs(*w->win);

    QCOMPARE(w->messages(), (QStringList{announcement(QStringLiteral("c:\\")),
                                         QStringLiteral("Root NOT recommended for this operation!")}));
    for (const Message &m : w->services.dialogs.shown)
        QCOMPARE(m.buttons, Buttons::Ok);
    QVERIFY(w->drives.names().contains(QStringLiteral("DOCS")));
}

void TestFolders::lowerSubsAtRootOfA()
{
    w->addDrive(QLatin1Char('a'), QStringLiteral("floppy"));
    w->drives.file(QStringLiteral("floppy/FILE.TXT"));
    w->drives.folder(QStringLiteral("floppy/DIR"));
    QVERIFY(w->open(QStringLiteral("a:\\")));

    LowerSubs(*w->win);

    // The announcement, then the batch rename's own question: files only.
    QCOMPARE(w->messages().size(), 2);
    QCOMPARE(w->messages().first(), announcement(QStringLiteral("a:\\")));
    QVERIFY(w->messages().last().startsWith(QStringLiteral("Change ALL files in  a:\\   to lower case?")));
    QCOMPARE(w->drives.names(QStringLiteral("floppy")), sorted({QStringLiteral("DIR"), QStringLiteral("file.txt")}));
}

// Folders are lowered at every depth below Site. .HIDDEN and its contents keep their case, and so
// do files.
void TestFolders::lowerSubsLowersEveryDepth()
{
    w->drives.file(QStringLiteral("Site/TOP.TXT"));
    w->drives.file(QStringLiteral("Site/DOCS/DEEP/MORE/FILE.TXT"), "f");
    w->drives.folder(QStringLiteral("Site/DOCS/.HIDDEN/INNER"));
    w->drives.folder(QStringLiteral("Site/Images/Thumbs"));
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    const QStringList before = w->drives.inventory();

    LowerSubs(*w->win);

    QCOMPARE(w->messages(), QStringList{announcement(QStringLiteral("c:\\Site"))});
    QVERIFY(w->drives.names().contains(QStringLiteral("Site")));   // the working folder keeps its name
    QCOMPARE(w->drives.names(QStringLiteral("Site")),
             sorted({QStringLiteral("TOP.TXT"), QStringLiteral("docs"), QStringLiteral("images")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs")), sorted({QStringLiteral(".HIDDEN"), QStringLiteral("deep")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs/.HIDDEN")), QStringList{QStringLiteral("INNER")});
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs/deep")), QStringList{QStringLiteral("more")});
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs/deep/more")), QStringList{QStringLiteral("FILE.TXT")});
    QCOMPARE(w->drives.names(QStringLiteral("Site/images")), QStringList{QStringLiteral("thumbs")});
    QCOMPARE(w->drives.inventory(), before);

    // The fixed steps after each of the two passes.
    QCOMPARE(w->win->texts, (QStringList{QStringLiteral("Done! "), QStringLiteral("Done! ")}));
    QCOMPARE(w->win->barHides, 2);
    QCOMPARE(w->sounds(), 2);
    QCOMPARE(w->services.feedback.pointer, Pointer::Default);
    QCOMPARE(w->win->treePath(), QStringLiteral("c:\\Site"));
}

// DOCS/A cannot become DOCS/a, which already exists. The error is reported once, and the walk
// still lowers DOCS and Images.
void TestFolders::lowerSubsFailureReportedAndGoesOn()
{
    w->drives.file(QStringLiteral("Site/DOCS/A/ONE.TXT"), "1");
    w->drives.file(QStringLiteral("Site/DOCS/a/TWO.TXT"), "2");
    w->drives.folder(QStringLiteral("Site/Images"));
    QVERIFY(w->open(QStringLiteral("c:\\Site")));
    const QStringList before = w->drives.inventory();

    LowerSubs(*w->win);

    QCOMPARE(w->messages().count(errorMessage()), 1);
    // The announcement and the single error message make up the only two boxes.
    QCOMPARE(w->messages().size(), 2);
    QCOMPARE(w->drives.inventory(), before);
    QCOMPARE(w->drives.names(QStringLiteral("Site")), sorted({QStringLiteral("docs"), QStringLiteral("images")}));
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs")), sorted({QStringLiteral("A"), QStringLiteral("a")}));
    QCOMPARE(w->win->texts.count(QStringLiteral("Done! ")), 2);
}

void TestFolders::lowerSubsDoesNotFollowLinks()
{
    // A link back up the tree would lead the walk round for ever.
    w->drives.folder(QStringLiteral("Site/DOCS/INNER"));
    // UP is a link from inside DOCS back to Site.
    QVERIFY(QFile::link(w->drives.hostStr(QStringLiteral("Site")), w->drives.hostStr(QStringLiteral("Site/DOCS/UP"))));
    QVERIFY(w->open(QStringLiteral("c:\\Site")));

    LowerSubs(*w->win);

    QCOMPARE(w->drives.names(QStringLiteral("Site")), QStringList{QStringLiteral("docs")});
    // The link's own name is lowered, but the walk does not enter it. Only the announcement is
    // shown.
    QCOMPARE(w->drives.names(QStringLiteral("Site/docs")), sorted({QStringLiteral("inner"), QStringLiteral("up")}));
    QCOMPARE(w->messages().size(), 1);
}

QTEST_MAIN(TestFolders)
#include "tst_folders.moc"
