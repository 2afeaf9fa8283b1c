// The single-file rename of a double click in the file list.

#include "command_fixture.h"

#include "commands.h"
#include "filesystem.h"

#include <QTest>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

// Each slot runs ViewFileBtn against a fresh CommandWorld, then checks the dialogs, the sound and
// pointer events, and the files left on the fake drives.
class TestSingle : public QObject {
    Q_OBJECT
    std::unique_ptr<CommandWorld> w;

    // The expected feedback is three beeps followed by the hourglass and default pointer.
    // answeredNo shows the beeps come with the question and the pointer changes only with the
    // rename.
    QStringList beepsThenPointer() const
    {
        return {QStringLiteral("beep"), QStringLiteral("beep"), QStringLiteral("beep"),
                QStringLiteral("pointer hourglass"), QStringLiteral("pointer default")};
    }

private slots:
    void init()
    {
        // A new world per test keeps queued answers, recorded dialogs and files from leaking
        // between slots; isValid confirms the fake drives were set up.
        w = std::make_unique<CommandWorld>();
        QVERIFY(w->drives.isValid());
    }
    void cleanup() { w.reset(); }

    void asksThenRenamesTheFileOnly_data();
    void asksThenRenamesTheFileOnly();
    void answeredNo();
    void noSelection();
    void failureReported();
    void unusableNameLeft();
};

void TestSingle::asksThenRenamesTheFileOnly_data()
{
    QTest::addColumn<QString>("drive");       // "" : c:
    QTest::addColumn<QString>("folder");      // relative host folder
    QTest::addColumn<QString>("openPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("questionText");
    QTest::addColumn<QString>("newName");

    // The question shows the whole path lowered, folder included, but only the file is renamed. No
    // answer is queued, and the checks show the rename goes ahead.
    QTest::newRow("folder keeps its case")
        << QString() << QStringLiteral("Docs") << QStringLiteral("c:\\Docs") << QStringLiteral("MyFile.TXT")
        << QStringLiteral("Change c:\\Docs\\MyFile.TXT to c:\\docs\\myfile.txt ?") << QStringLiteral("myfile.txt");
    QTest::newRow("root: no second separator")
        << QStringLiteral("a") << QStringLiteral("floppy") << QStringLiteral("a:\\") << QStringLiteral("FILE.TXT")
        << QStringLiteral("Change a:\\FILE.TXT to a:\\file.txt ?") << QStringLiteral("file.txt");
    // İ lowers to i plus a combining dot, so the lowered folder text is one unit longer than the
    // original. The question shows it whole while the folder on disk keeps its name.
    QTest::newRow("folder lowered to a longer name")
        << QString() << QStringLiteral("İDocs") << QStringLiteral("c:\\İDocs") << QStringLiteral("FILE.TXT")
        << QStringLiteral("Change c:\\İDocs\\FILE.TXT to c:\\i\u0307docs\\file.txt ?") << QStringLiteral("file.txt");
    // An already-lower file still gets the question; the two paths differ only in the folder's
    // case.
    QTest::newRow("already lower: same path twice")
        << QString() << QStringLiteral("Docs") << QStringLiteral("c:\\Docs") << QStringLiteral("low.txt")
        << QStringLiteral("Change c:\\Docs\\low.txt to c:\\docs\\low.txt ?") << QStringLiteral("low.txt");
}

void TestSingle::asksThenRenamesTheFileOnly()
{
    QFETCH(QString, drive);
    QFETCH(QString, folder);
    QFETCH(QString, openPath);
    QFETCH(QString, name);
    QFETCH(QString, questionText);
    QFETCH(QString, newName);

    // Rows with a drive letter map that letter onto the host folder; the others use c:.
    if (!drive.isEmpty())
        w->addDrive(drive.at(0), folder);
    w->drives.file(folder + QLatin1Char('/') + name, "contents");
    // A second file in the folder checks that only the selected file is renamed.
    w->drives.file(folder + QStringLiteral("/OTHER.TXT"));
    QVERIFY(w->open(openPath));
    QVERIFY(w->select(name));
    const QString current = fs().currentFolder();
    const QStringList before = w->drives.inventory();

    ViewFileBtn(*w->win);

    // Exactly one dialog: a Yes/No question whose title is present but empty.
    QCOMPARE(w->services.dialogs.shown.size(), 1);
    const Message &q = w->services.dialogs.shown.first();
    QCOMPARE(q.text, questionText);
    QVERIFY(q.title.has_value());
    QCOMPARE(*q.title, QString());
    QCOMPARE(q.buttons, Buttons::YesNo);
    QCOMPARE(w->services.feedback.events, beepsThenPointer());

    QVERIFY(w->drives.names(folder).contains(newName));
    QVERIFY(w->drives.names(folder).contains(QStringLiteral("OTHER.TXT")));
    QCOMPARE(w->drives.inventory(), before);
    if (drive.isEmpty())
        QVERIFY(w->drives.names().contains(folder));   // the folder keeps its case
    // The file list shows the new name; nothing else moved.
    bool listed = false;
    // The file list is refreshed to show the new name, while the current folder, tree path and
    // status text stay as they were.
    for (int i = 0; i < w->win->fileCount(); ++i)
        listed = listed || w->win->fileEntry(i).name == newName;
    QVERIFY(listed);
    QCOMPARE(fs().currentFolder(), current);
    QCOMPARE(w->win->treePath(), openPath);
    QVERIFY(w->win->texts.isEmpty());
}

void TestSingle::answeredNo()
{
    w->drives.file(QStringLiteral("Docs/MyFile.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));
    QVERIFY(w->select(QStringLiteral("MyFile.TXT")));
    // A queued No ends the command after the question: the beeps sound, but no pointer change and
    // no rename follow.
    w->services.dialogs.answers << Answer::No;

    ViewFileBtn(*w->win);

    QCOMPARE(w->services.dialogs.shown.size(), 1);
    QCOMPARE(w->services.feedback.events.size(), 3);   // the three beeps only
    QCOMPARE(w->drives.names(QStringLiteral("Docs")), QStringList{QStringLiteral("MyFile.TXT")});
}

void TestSingle::noSelection()
{
    w->drives.file(QStringLiteral("Docs/MyFile.TXT"));
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));
    // Index -1 leaves nothing selected, so the command returns with no question and no sound.
    w->win->selectIndex(-1);

    ViewFileBtn(*w->win);

    QVERIFY(w->services.dialogs.shown.isEmpty());
    QVERIFY(w->services.feedback.events.isEmpty());
    QCOMPARE(w->drives.names(QStringLiteral("Docs")), QStringList{QStringLiteral("MyFile.TXT")});
}

void TestSingle::failureReported()
{
    // Both spellings exist, so the lowered name is already taken and the rename must fail without
    // touching either file.
    w->drives.file(QStringLiteral("Docs/MyFile.TXT"), "mine");
    w->drives.file(QStringLiteral("Docs/myfile.txt"), "another");
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));
    QVERIFY(w->select(QStringLiteral("MyFile.TXT")));
    const QStringList before = w->drives.inventory();

    ViewFileBtn(*w->win);

    // Two dialogs appear, the question and then errorMessage with an Ok button, and the pointer is
    // back at default afterwards.
    QCOMPARE(w->messages().size(), 2);
    QCOMPARE(w->messages().last(), errorMessage());
    QCOMPARE(w->services.dialogs.shown.last().buttons, Buttons::Ok);
    QCOMPARE(w->services.feedback.events, beepsThenPointer());
    QCOMPARE(w->services.feedback.pointer, Pointer::Default);
    QCOMPARE(w->drives.inventory(), before);
    QCOMPARE(w->drives.names(QStringLiteral("Docs")).size(), 2);
}

void TestSingle::unusableNameLeft()
{
    // The name is written as raw bytes so it reaches the disk unchanged; displayName gives the
    // text the file list shows for it.
    const QByteArray bad("BAD\xE9.TXT");
    QVERIFY(w->rawFile(QStringLiteral("Docs"), bad));
    QVERIFY(w->open(QStringLiteral("c:\\Docs")));
    QVERIFY(w->select(displayName(bad)));

    ViewFileBtn(*w->win);

    // Such a name gets one message holding its full path instead of the question, and access on
    // the raw bytes shows the file is still there.
    QVERIFY(w->services.feedback.events.isEmpty());   // no beeps, no question
    QCOMPARE(w->messages().size(), 1);
    QVERIFY(w->messages().first().contains(QStringLiteral("c:\\Docs\\") + displayName(bad)));
    QVERIFY(::access(QByteArray(w->drives.host(QStringLiteral("Docs")) + '/' + bad).constData(), F_OK) == 0);
}

QTEST_MAIN(TestSingle)
#include "tst_single.moc"
