// Command-line mode: the question, the help message, the rename of the one
// named file and the exit status.

#include "commands.h"
#include "lowering.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

// The help text the tests expect in an untitled OK box. It appears after a No answer, and straight
// away for "/?" and " ?". Rows compare it through describe(), so it is prefixed with "[default] OK
// ".
const QString kHelp = QStringLiteral(
    "You can specify one file at a time at the DOS prompt to be changed to lower case.  As a command "
    "switch you would: Type: 'tarnwick.exe MYFILE.EXT'  The output would be, 'myfile.ext'  Type in "
    "'DIR' at the DOS prompt to see the changes.");

// One message box as a line: "[title] BUTTONS text"; "[default]" when the
// caller passed no title.
QString describe(const Message &m)
{
    // A title that is present but empty prints as "[]", which is different from "[default]". The
    // question rows expect "[]" and the help box expects "[default]", so the question must pass an
    // empty title while the help passes none.
    const QString title = m.title ? QStringLiteral("[") + *m.title + QStringLiteral("]") : QStringLiteral("[default]");
    // Any button value other than YesNo or Ok prints as "OKCancel". For example, the Yes/No
    // question becomes "[] YesNo Change MYFILE.EXT to myfile.ext ?".
    const QString buttons = m.buttons == Buttons::YesNo ? QStringLiteral("YesNo")
                          : m.buttons == Buttons::Ok    ? QStringLiteral("OK")
                                                        : QStringLiteral("OKCancel");
    // Single spaces join the three parts, so a message with empty text still ends in a space. Rows
    // compare the whole string, so that space matters.
    return title + QLatin1Char(' ') + buttons + QLatin1Char(' ') + m.text;
}

// Everything written to standard error while it lives.
class StderrCapture {
public:
    // The order matters. stdio is flushed before fd 2 is redirected, so text buffered earlier
    // still reaches the real standard error and not the capture file. The original descriptor is
    // kept in m_saved so it can be put back.
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Restores standard error even if text() was never called, for example when a QVERIFY returns
    // early.
    ~StderrCapture() { restore(); }
    QString text()
    {
        // Restoring first flushes anything stdio still buffers into the file, so the read below
        // sees all of it. Writes made after this call go to the real standard error again.
        restore();
        // Opens the file again by name with a separate QFile and reads it from the start, whatever
        // m_file's own position is.
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll());
    }

private:
    void restore()
    {
        // m_saved is -1 once restored, which makes restore() idempotent. text() followed by the
        // destructor therefore calls dup2 and close only once.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    // Receives fd 2 while capturing. Its name is kept so text() can read it back.
    QTemporaryFile m_file;
    // A duplicate of the original standard error descriptor, or -1 when there is nothing to
    // restore.
    int m_saved = -1;
};

} // namespace

// Each slot runs GetCommandLine against a DriveFixture and a TestServices. It then checks the
// message boxes, end requests, feedback events, the names on disk and what reached standard error.
class TestCmdline : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void questionFollowsBeepsAndRenameFollowsPause();
    void foundOnlyInTheStartFolder_data();
    void foundOnlyInTheStartFolder();
    void nameNotValidTextLeftAlone();
    void noBoxWhenStandardErrorIsATerminal();
};

void TestCmdline::commandLine_data()
{
    // In the texts, %HOST% stands for the test's drive c: folder on the host
    // and %host% for the same text lowered.
    QTest::addColumn<QStringList>("files");        // created below c:
    QTest::addColumn<QString>("currentFolder");    // made current first ("" keeps c:\)
    QTest::addColumn<QString>("command");
    // These are queued for the message boxes. Rows that show the help at once still supply Yes,
    // and the tests never check that it goes unused.
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QStringList>("dialogs");      // every message box, in order
    QTest::addColumn<QStringList>("namesAfter");   // every entry below c:, sorted
    QTest::addColumn<int>("status");               // returned when the rename ran
    QTest::addColumn<QList<int>>("endCodes");      // process end requests
    // 3 whenever the question is asked, 0 when the help is shown without a question.
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("renameTried");         // pointer and refresh ran

    const QList<Answer> yes = {Answer::Yes};
    const QList<Answer> no = {Answer::No};
    // The help box has no title, so describe() prints "[default]".
    const QString help = QStringLiteral("[default] OK ") + kHelp;

    // The plain case: one question, Yes, and the file is renamed. The result is 0 with no end
    // request.
    QTest::newRow("Yes renames")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("MYFILE.EXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change MYFILE.EXT to myfile.ext ?")}
        << QStringList{QStringLiteral("myfile.ext")} << 0 << QList<int>() << 3 << true;
    // After No, the file keeps its name and an end request with code 0 is made. No rename is
    // tried, so the result is checked against 0 in the else branch.
    QTest::newRow("No shows the help and ends")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("MYFILE.EXT") << no
        << QStringList{QStringLiteral("[] YesNo Change MYFILE.EXT to myfile.ext ?"), help}
        << QStringList{QStringLiteral("MYFILE.EXT")} << 0 << QList<int>{0} << 3 << false;
    // "/?" skips the question entirely, so there are no beeps. The queued Yes is never consumed.
    QTest::newRow("/? shows the help at once")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("/?") << yes
        << QStringList{help} << QStringList{QStringLiteral("MYFILE.EXT")} << 0 << QList<int>{0} << 0 << false;
    // A leading blank before "?" still counts as a help request, even with no files on the drive.
    QTest::newRow("blank and ? shows the help at once")
        << QStringList() << QString() << QStringLiteral(" ?") << yes
        << QStringList{help} << QStringList() << 0 << QList<int>{0} << 0 << false;
    // Lowering leaves "?" unchanged. The rename is still tried and fails with status 1 because no
    // file has that name.
    QTest::newRow("? alone is a name")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("?") << yes
        << QStringList{QStringLiteral("[] YesNo Change ? to ? ?")}
        << QStringList{QStringLiteral("MYFILE.EXT")} << 1 << QList<int>() << 3 << true;
    // The trailing blank belongs to the name, which is why the question shows "/? " followed by
    // the separating space.
    QTest::newRow("/? with a blank after it is a name")
        << QStringList() << QString() << QStringLiteral("/? ") << yes
        << QStringList{QStringLiteral("[] YesNo Change /?  to /?  ?")}
        << QStringList() << 1 << QList<int>() << 3 << true;
    // The question is asked and status 0 returned even though the new name equals the old.
    QTest::newRow("already lower: nothing to change")
        << QStringList{QStringLiteral("readme.txt")} << QString() << QStringLiteral("readme.txt") << yes
        << QStringList{QStringLiteral("[] YesNo Change readme.txt to readme.txt ?")}
        << QStringList{QStringLiteral("readme.txt")} << 0 << QList<int>() << 3 << true;
    // Status 1 also makes commandLine() expect one extra failure box at the end of the dialogs.
    QTest::newRow("missing file fails, nothing changed")
        << QStringList{QStringLiteral("OTHER.TXT")} << QString() << QStringLiteral("MISSING.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change MISSING.TXT to missing.txt ?")}
        << QStringList{QStringLiteral("OTHER.TXT")} << 1 << QList<int>() << 3 << true;
    // The whole command line is one name. "A.TXT B.TXT" does not exist, so both files stay and the
    // status is 1.
    QTest::newRow("two words are one name")
        << QStringList{QStringLiteral("A.TXT"), QStringLiteral("B.TXT")} << QString()
        << QStringLiteral("A.TXT B.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change A.TXT B.TXT to a.txt b.txt ?")}
        << QStringList{QStringLiteral("A.TXT"), QStringLiteral("B.TXT")} << 1 << QList<int>() << 3 << true;
    // Quotes are kept as part of the name rather than stripped, so nothing matches.
    QTest::newRow("quoted name is not found")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("\"MYFILE.EXT\"") << yes
        << QStringList{QStringLiteral("[] YesNo Change \"MYFILE.EXT\" to \"myfile.ext\" ?")}
        << QStringList{QStringLiteral("MYFILE.EXT")} << 1 << QList<int>() << 3 << true;
    // The question lowers the whole path. On disk only the last part changes, so the folder stays
    // DOCS.
    QTest::newRow("drive path: the folder keeps its case")
        << QStringList{QStringLiteral("DOCS/FILE.TXT")} << QString() << QStringLiteral("c:\\DOCS\\FILE.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change c:\\DOCS\\FILE.TXT to c:\\docs\\file.txt ?")}
        << QStringList{QStringLiteral("DOCS"), QStringLiteral("DOCS/file.txt")} << 0 << QList<int>() << 3 << true;
    // The drive letter is lowered in the question as well.
    QTest::newRow("upper-case drive letter")
        << QStringList{QStringLiteral("DOCS/FILE.TXT")} << QString() << QStringLiteral("C:\\DOCS\\FILE.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change C:\\DOCS\\FILE.TXT to c:\\docs\\file.txt ?")}
        << QStringList{QStringLiteral("DOCS"), QStringLiteral("DOCS/file.txt")} << 0 << QList<int>() << 3 << true;
    // With c:\DOCS current, the name resolves there. The c:\FILE.TXT of the same name is left as
    // it was.
    QTest::newRow("relative to the current folder")
        << QStringList{QStringLiteral("DOCS/FILE.TXT"), QStringLiteral("FILE.TXT")} << QStringLiteral("c:\\DOCS")
        << QStringLiteral("FILE.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change FILE.TXT to file.txt ?")}
        << QStringList{QStringLiteral("DOCS"), QStringLiteral("DOCS/file.txt"), QStringLiteral("FILE.TXT")}
        << 0 << QList<int>() << 3 << true;
    // A relative path with a folder: Site keeps its case and only INDEX.HTML is lowered.
    QTest::newRow("relative folder and name")
        << QStringList{QStringLiteral("Site/INDEX.HTML")} << QString() << QStringLiteral("Site\\INDEX.HTML") << yes
        << QStringList{QStringLiteral("[] YesNo Change Site\\INDEX.HTML to site\\index.html ?")}
        << QStringList{QStringLiteral("Site"), QStringLiteral("Site/index.html")} << 0 << QList<int>() << 3 << true;
    // The question shows the host path lowered as a whole, via lowered(host), but only the file
    // name changes on disk.
    QTest::newRow("host path: only the last part is lowered")
        << QStringList{QStringLiteral("Site/INDEX.HTML")} << QString() << QStringLiteral("%HOST%/Site/INDEX.HTML") << yes
        << QStringList{QStringLiteral("[] YesNo Change %HOST%/Site/INDEX.HTML to %host%/site/index.html ?")}
        << QStringList{QStringLiteral("Site"), QStringLiteral("Site/index.html")} << 0 << QList<int>() << 3 << true;
    // A host path to a missing file fails with status 1, and the folder's other file is not
    // touched.
    QTest::newRow("host path to a missing file")
        << QStringList{QStringLiteral("Site/OTHER.HTML")} << QString() << QStringLiteral("%HOST%/Site/INDEX.HTML") << yes
        << QStringList{QStringLiteral("[] YesNo Change %HOST%/Site/INDEX.HTML to %host%/site/index.html ?")}
        << QStringList{QStringLiteral("Site"), QStringLiteral("Site/OTHER.HTML")} << 1 << QList<int>() << 3 << true;
    // readme.txt already exists, so nothing is renamed and the status is 1. The inventory check in
    // commandLine() shows that neither content replaced the other.
    QTest::newRow("new name held by another file: both kept")
        << QStringList{QStringLiteral("README.TXT"), QStringLiteral("readme.txt")} << QString()
        << QStringLiteral("README.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change README.TXT to readme.txt ?")}
        << QStringList{QStringLiteral("README.TXT"), QStringLiteral("readme.txt")} << 1 << QList<int>() << 3 << true;
    // The same clash, reached through a host path.
    QTest::newRow("host path, new name held by another file")
        << QStringList{QStringLiteral("README.TXT"), QStringLiteral("readme.txt")} << QString()
        << QStringLiteral("%HOST%/README.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change %HOST%/README.TXT to %host%/readme.txt ?")}
        << QStringList{QStringLiteral("README.TXT"), QStringLiteral("readme.txt")} << 1 << QList<int>() << 3 << true;
}

void TestCmdline::commandLine()
{
    QFETCH(QStringList, files);
    QFETCH(QString, currentFolder);
    QFETCH(QString, command);
    QFETCH(QList<Answer>, answers);
    QFETCH(QStringList, dialogs);
    QFETCH(QStringList, namesAfter);
    QFETCH(int, status);
    QFETCH(QList<int>, endCodes);
    QFETCH(int, beeps);
    QFETCH(bool, renameTried);

    // Everything below runs in the fixture's drive. An invalid fixture stops the test before any
    // file is made.
    DriveFixture drive;
    QVERIFY(drive.isValid());
    TestServices services;
    const QString host = drive.hostStr();
    // Turns %HOST% and %host% into the real host folder and its lowered form. For example,
    // "%HOST%/README.TXT" becomes the host folder followed by "/README.TXT".
    auto fill = [&](QString t) {
        return t.replace(QLatin1String("%HOST%"), host).replace(QLatin1String("%host%"), lowered(host));
    };
    // Each file holds its own name, so a replaced file shows in the inventory.
    for (const QString &f : files)
        drive.file(f, f.toUtf8());
    // changeFolder must succeed, or the relative rows would resolve against the wrong folder.
    if (!currentFolder.isEmpty())
        QVERIFY(fs().changeFolder(currentFolder));
    // Taken before the command runs. The inventory must come out identical, since contents travel
    // with their names.
    const QStringList inventoryBefore = drive.inventory();

    services.dialogs.answers = answers;
    // Counts calls to the refresh callback. Exactly one is expected when a rename is tried, and
    // none otherwise.
    int refreshes = 0;
    // The capture covers only the GetCommandLine call, because text() restores standard error at
    // once.
    StderrCapture err;
    // The command goes through fill() so that host-path rows name the real folder.
    const int result = GetCommandLine(fill(command), [&] { ++refreshes; });
    const QString errText = err.text();

    QStringList shown;
    for (const Message &m : services.dialogs.shown)
        shown << describe(m);
    // The expected boxes are filled too, so both sides hold the same host text.
    for (QString &d : dialogs)
        d = fill(d);
    if (renameTried && status == 1) {
        // Standard error is a file here, not a terminal: the failure is
        // shown in a box as well, in one sentence.
        QVERIFY(!shown.isEmpty());
        // The failure box ends with a reason the table cannot know. It is taken off the end and
        // checked by prefix, final period and the absence of a newline, so the exact comparison
        // that follows covers only the predictable boxes.
        const QString box = shown.takeLast();
        const QString start = QStringLiteral("[default] OK ") + fill(command) + QStringLiteral(" was not renamed: ");
        QVERIFY2(box.startsWith(start) && box.endsWith(QLatin1Char('.')) && !box.contains(QLatin1Char('\n')),
                 qPrintable(box));
    }
    QCOMPARE(shown, dialogs);
    QCOMPARE(services.endCodes, endCodes);
    QCOMPARE(services.feedback.count(QStringLiteral("beep")), beeps);
    // Only beeps are expected as sound feedback, never a "sound" event.
    QCOMPARE(services.feedback.count(QStringLiteral("sound")), 0);

    // Every entry below c:, sub-folders included.
    QStringList names;
    // Two levels are listed: each top entry, then what names() returns for it. The deepest rows,
    // such as DOCS/file.txt, need no more.
    for (const QString &n : drive.names()) {
        names << n;
        for (const QString &sub : drive.names(n))
            names << n + QLatin1Char('/') + sub;
    }
    QCOMPARE(names, namesAfter);
    // Contents travel with their names; nothing replaced, nothing lost.
    QCOMPARE(drive.inventory(), inventoryBefore);

    if (renameTried) {
        QCOMPARE(result, status);
        QCOMPARE(refreshes, 1);
        // mid(beeps) skips the leading beeps. Exactly the hourglass and then the default pointer
        // must follow, in that order.
        QCOMPARE(services.feedback.events.mid(beeps),
                 (QStringList{QStringLiteral("pointer hourglass"), QStringLiteral("pointer default")}));
        if (status == 0) {
            // A successful rename writes nothing to standard error.
            QCOMPARE(errText, QString());
        } else {
            // One line naming the file.
            const QString start = QStringLiteral("tarnwick: ") + fill(command) + QStringLiteral(" was not renamed: ");
            QVERIFY2(errText.startsWith(start), qPrintable(errText));
            QVERIFY2(errText.endsWith(QLatin1Char('\n')) && errText.count(QLatin1Char('\n')) == 1, qPrintable(errText));
            // A single line ending in a newline, with at least one character of reason after the
            // prefix. The extra 1 in the size check accounts for the newline.
            QVERIFY(errText.size() > start.size() + 1);
        }
    } else {
        // When no rename was tried, the result is 0, there is no refresh, no pointer change and
        // nothing on standard error.
        QCOMPARE(result, 0);
        QCOMPARE(refreshes, 0);
        QCOMPARE(services.feedback.count(QStringLiteral("pointer")), 0);
        QCOMPARE(errText, QString());
    }
}

// Snapshots taken from inside the callbacks show the order of events. onShow records the feedback
// events and the clock at the moment the question appears. The refresh callback records the names,
// the pointer and the clock when the list is re-read.
void TestCmdline::questionFollowsBeepsAndRenameFollowsPause()
{
    DriveFixture drive;
    QVERIFY(drive.isValid());
    TestServices services;
    // The test sets the fake clock's step to 0.01 and reads its time t at the question and again
    // at the refresh. The gap between the two readings must reach 0.75.
    services.clock.step = 0.01;
    drive.file(QStringLiteral("MYFILE.EXT"));

    QStringList atQuestion;
    double askedAt = 0;
    services.dialogs.onShow = [&](const Message &) {
        atQuestion = services.feedback.events;
        askedAt = services.clock.t;
    };
    QStringList namesAtRefresh;
    Pointer pointerAtRefresh = Pointer::Hourglass;
    double refreshedAt = 0;
    const int status = GetCommandLine(QStringLiteral("MYFILE.EXT"), [&] {
        namesAtRefresh = drive.names();
        pointerAtRefresh = services.feedback.pointer;
        refreshedAt = services.clock.t;
    });

    QCOMPARE(status, 0);
    // All three beeps are already recorded when the question box is shown.
    QCOMPARE(atQuestion, (QStringList{QStringLiteral("beep"), QStringLiteral("beep"), QStringLiteral("beep")}));
    // The rename has happened, and the pointer is back, when the list is re-read.
    QCOMPARE(namesAtRefresh, QStringList{QStringLiteral("myfile.ext")});
    QCOMPARE(pointerAtRefresh, Pointer::Default);
    // The 0.75-second wait ran between the answer and the rename.
    QVERIFY2(refreshedAt - askedAt >= 0.75, qPrintable(QString::number(refreshedAt - askedAt)));
}

void TestCmdline::foundOnlyInTheStartFolder_data()
{
    QTest::addColumn<QStringList>("files");      // below c:, each holding its own name
    QTest::addColumn<QString>("start");          // the start folder, relative to c:
    QTest::addColumn<bool>("current");           // the start folder has a drive path and is current
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    // Each entry has the form "old>new", with paths relative to c:. It is used to rewrite both the
    // expected inventory and the expected names.
    QTest::addColumn<QStringList>("changed");    // "old>new" of the entries that changed

    // A start folder with "\\" in its name has no drive path: a name is
    // found there by its host path, or not at all; never in c:\.
    QTest::newRow("start folder without a drive path")
        << QStringList{QStringLiteral("odd\\cwd/FOO.TXT"), QStringLiteral("FOO.TXT")}
        << QStringLiteral("odd\\cwd") << false << QStringLiteral("FOO.TXT") << 0
        << QStringList{QStringLiteral("odd\\cwd/FOO.TXT>odd\\cwd/foo.txt")};
    // MISSING.TXT exists in c:\, but the start folder has no drive path, so it must not be found
    // there. The result is status 1 with nothing changed.
    QTest::newRow("start folder without a drive path, name missing there")
        << QStringList{QStringLiteral("odd\\cwd/OTHER.TXT"), QStringLiteral("MISSING.TXT")}
        << QStringLiteral("odd\\cwd") << false << QStringLiteral("MISSING.TXT") << 1 << QStringList();
    QTest::newRow("start folder without a drive path, name in another spelling")
        << QStringList{QStringLiteral("odd\\cwd/FOO.TXT"), QStringLiteral("foo.TXT")}
        << QStringLiteral("odd\\cwd") << false << QStringLiteral("foo.TXT") << 1 << QStringList();
    // A full drive path still reaches c:\DOCS, even when the start folder has none.
    QTest::newRow("start folder without a drive path, drive path still works")
        << QStringList{QStringLiteral("odd\\cwd/X.TXT"), QStringLiteral("DOCS/FILE.TXT")}
        << QStringLiteral("odd\\cwd") << false << QStringLiteral("c:\\DOCS\\FILE.TXT") << 0
        << QStringList{QStringLiteral("DOCS/FILE.TXT>DOCS/file.txt")};
    // A real name that reads as a drive path is the entry meant.
    QTest::newRow("name with a drive letter")
        << QStringList{QStringLiteral("Site/C:FOO.TXT"), QStringLiteral("Site/FOO.TXT")}
        << QStringLiteral("Site") << true << QStringLiteral("C:FOO.TXT") << 0
        << QStringList{QStringLiteral("Site/C:FOO.TXT>Site/c:foo.txt")};
    // An entry whose name really contains a backslash is the one renamed, not Site/A/B.TXT.
    QTest::newRow("name with a backslash")
        << QStringList{QStringLiteral("Site/A\\B.TXT"), QStringLiteral("Site/A/B.TXT")}
        << QStringLiteral("Site") << true << QStringLiteral("A\\B.TXT") << 0
        << QStringList{QStringLiteral("Site/A\\B.TXT>Site/a\\b.txt")};
    // Without such an entry, A\B.TXT is read as a path below Site, and only its last part is
    // lowered.
    QTest::newRow("no such entry: the drive path")
        << QStringList{QStringLiteral("Site/A/B.TXT")}
        << QStringLiteral("Site") << true << QStringLiteral("A\\B.TXT") << 0
        << QStringList{QStringLiteral("Site/A/B.TXT>Site/A/b.txt")};
}

// A command-line name is found where the user meant it, or the command
// fails; never another folder's file.
void TestCmdline::foundOnlyInTheStartFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, start);
    QFETCH(bool, current);
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QStringList, changed);

    DriveFixture drive;
    QVERIFY(drive.isValid());
    TestServices services;
    for (const QString &f : files)
        drive.file(f, f.toUtf8());
    drive.folder(start);
    // current decides whether the start folder is expected to become the current folder.
    if (current)
        QVERIFY(fs().setCurrentHostFolder(drive.host(start)));
    else
        QVERIFY(!fs().setCurrentHostFolder(drive.host(start)));   // c:\ stays current
    // The expected inventory comes from the current one. Each line starting with the lowered old
    // name and " = " gets the lowered new name in its place.
    QStringList expected = drive.inventory();
    for (const QString &c : changed) {
        const QStringList pair = c.split(QLatin1Char('>'));
        for (QString &line : expected) {
            if (line.startsWith(pair.at(0).toLower() + QStringLiteral(" = ")))
                line.replace(0, pair.at(0).size(), pair.at(1).toLower());
        }
    }
    // Sorted before the comparison with drive.inventory().
    expected.sort();
    QStringList namesExpected;
    for (const QString &f : files)
        namesExpected << f;
    for (const QString &c : changed) {
        const QStringList pair = c.split(QLatin1Char('>'));
        // Every old name in changed must be one of the files, or indexOf would find nothing to
        // replace.
        namesExpected.replace(namesExpected.indexOf(pair.at(0)), pair.at(1));
    }

    StderrCapture err;
    // The command is passed as bytes, together with the host start folder and whether that folder
    // is current.
    const int result = GetCommandLine(command.toUtf8(), StartFolder{drive.host(start), current});
    const QString errText = err.text();

    QCOMPARE(result, status);
    QCOMPARE(drive.inventory(), expected);
    for (const QString &f : namesExpected)
        QVERIFY2(QFileInfo::exists(drive.hostStr(f)) || QFileInfo(drive.hostStr(f)).isSymLink(), qPrintable(f));
    if (status == 1)
        QVERIFY2(errText.startsWith(QStringLiteral("tarnwick: ") + command + QStringLiteral(" was not renamed: ")),
                 qPrintable(errText));
    else
        QCOMPARE(errText, QString());
}

// A name that is not valid UTF-8 reaches nothing: it is left alone and
// said so (bytes escaped); a file whose name holds U+FFFD is not touched.
void TestCmdline::nameNotValidTextLeftAlone()
{
    DriveFixture drive;
    QVERIFY(drive.isValid());
    TestServices services;
    // The file is named with U+FFFD, the replacement character. A name decoded lossily would land
    // on it, and it must stay untouched.
    drive.file(QStringLiteral("\uFFFD.TXT"), "replacement character");
    const QByteArray raw("\xFF.TXT");
    // Created with open() because the name is raw bytes and cannot be written as a QString path.
    const int fd = ::open(QByteArray(drive.host() + '/' + raw).constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const QStringList before = drive.inventory();

    StderrCapture err;
    const int result = GetCommandLine(raw, StartFolder{drive.host(), true});
    const QString errText = err.text();

    QCOMPARE(result, 1);
    QCOMPARE(drive.inventory(), before);
    QCOMPARE(errText, QStringLiteral("tarnwick: \\xFF.TXT was left alone: the name is not valid text, so it cannot be "
                                     "lowered safely\n"));
    // No beep is expected, and the only box is the notice checked next, so no question is asked.
    QCOMPARE(services.feedback.count(QStringLiteral("beep")), 0);
    // The box repeats the standard error text with a final period instead of the newline.
    QCOMPARE(services.dialogs.texts(),
             QStringList{QStringLiteral("\\xFF.TXT was left alone: the name is not valid text, so it cannot be "
                                        "lowered safely.")});
    ::unlink(QByteArray(drive.host() + '/' + raw).constData());
}

// Standard error on a terminal is seen: no box is added there.
void TestCmdline::noBoxWhenStandardErrorIsATerminal()
{
    DriveFixture drive;
    QVERIFY(drive.isValid());
    TestServices services;
    // A pseudo-terminal serves as the terminal. Its slave side becomes standard error and its
    // master side reads what was written.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        QSKIP("no pseudo-terminal to stand for a terminal");
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    // stdio is flushed before the redirect so earlier buffered output does not reach the terminal.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(terminal, STDERR_FILENO);

    // Only the name is passed; MISSING.TXT was never created, so the rename fails.
    const int result = GetCommandLine(QStringLiteral("MISSING.TXT"));

    // Standard error is put back before the master is read, so the test's own output does not go
    // to the terminal.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(terminal);
    // The buffer is zeroed and the read takes at most 4095 bytes, so the text stays NUL-terminated
    // for QByteArray(line) and for QVERIFY2's message.
    char line[4096] = {};
    const ssize_t n = ::read(master, line, sizeof line - 1);
    ::close(master);
    QCOMPARE(result, 1);
    QVERIFY2(n > 0 && QByteArray(line).startsWith("tarnwick: MISSING.TXT was not renamed: "), line);
    // Only the question box appears. The failure box that commandLine() expects when standard
    // error is a file is absent.
    QCOMPARE(services.dialogs.texts(), QStringList{QStringLiteral("Change MISSING.TXT to missing.txt ?")});
}

QTEST_MAIN(TestCmdline)
#include "tst_cmdline.moc"
