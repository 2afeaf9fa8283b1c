// Command-line mode: the question, the help message, the rename of the one
// named file and the exit status.

#include "commands.h"
#include "lowering.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

const QString kHelp = QStringLiteral(
    "You can specify one file at a time at the DOS prompt to be changed to lower case.  As a command "
    "switch you would: Type: 'tarnwick.exe MYFILE.EXT'  The output would be, 'myfile.ext'  Type in "
    "'DIR' at the DOS prompt to see the changes.");

// One message box as a line: "[title] BUTTONS text"; "[default]" when the
// caller passed no title.
QString describe(const Message &m)
{
    const QString title = m.title ? QStringLiteral("[") + *m.title + QStringLiteral("]") : QStringLiteral("[default]");
    const QString buttons = m.buttons == Buttons::YesNo ? QStringLiteral("YesNo")
                          : m.buttons == Buttons::Ok    ? QStringLiteral("OK")
                                                        : QStringLiteral("OKCancel");
    return title + QLatin1Char(' ') + buttons + QLatin1Char(' ') + m.text;
}

// Everything written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        restore();
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(f.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

class TestCmdline : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void questionFollowsBeepsAndRenameFollowsPause();
};

void TestCmdline::commandLine_data()
{
    // In the texts, %HOST% stands for the test's drive c: folder on the host
    // and %host% for the same text lowered.
    QTest::addColumn<QStringList>("files");        // created below c:
    QTest::addColumn<QString>("currentFolder");    // made current first ("" keeps c:\)
    QTest::addColumn<QString>("command");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<QStringList>("dialogs");      // every message box, in order
    QTest::addColumn<QStringList>("namesAfter");   // every entry below c:, sorted
    QTest::addColumn<int>("status");               // returned when the rename ran
    QTest::addColumn<QList<int>>("endCodes");      // process end requests
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("renameTried");         // pointer and refresh ran

    const QList<Answer> yes = {Answer::Yes};
    const QList<Answer> no = {Answer::No};
    const QString help = QStringLiteral("[default] OK ") + kHelp;

    QTest::newRow("Yes renames")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("MYFILE.EXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change MYFILE.EXT to myfile.ext ?")}
        << QStringList{QStringLiteral("myfile.ext")} << 0 << QList<int>() << 3 << true;
    QTest::newRow("No shows the help and ends")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("MYFILE.EXT") << no
        << QStringList{QStringLiteral("[] YesNo Change MYFILE.EXT to myfile.ext ?"), help}
        << QStringList{QStringLiteral("MYFILE.EXT")} << 0 << QList<int>{0} << 3 << false;
    QTest::newRow("/? shows the help at once")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("/?") << yes
        << QStringList{help} << QStringList{QStringLiteral("MYFILE.EXT")} << 0 << QList<int>{0} << 0 << false;
    QTest::newRow("blank and ? shows the help at once")
        << QStringList() << QString() << QStringLiteral(" ?") << yes
        << QStringList{help} << QStringList() << 0 << QList<int>{0} << 0 << false;
    QTest::newRow("? alone is a name")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("?") << yes
        << QStringList{QStringLiteral("[] YesNo Change ? to ? ?")}
        << QStringList{QStringLiteral("MYFILE.EXT")} << 1 << QList<int>() << 3 << true;
    QTest::newRow("/? with a blank after it is a name")
        << QStringList() << QString() << QStringLiteral("/? ") << yes
        << QStringList{QStringLiteral("[] YesNo Change /?  to /?  ?")}
        << QStringList() << 1 << QList<int>() << 3 << true;
    QTest::newRow("already lower: nothing to change")
        << QStringList{QStringLiteral("readme.txt")} << QString() << QStringLiteral("readme.txt") << yes
        << QStringList{QStringLiteral("[] YesNo Change readme.txt to readme.txt ?")}
        << QStringList{QStringLiteral("readme.txt")} << 0 << QList<int>() << 3 << true;
    QTest::newRow("missing file fails, nothing changed")
        << QStringList{QStringLiteral("OTHER.TXT")} << QString() << QStringLiteral("MISSING.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change MISSING.TXT to missing.txt ?")}
        << QStringList{QStringLiteral("OTHER.TXT")} << 1 << QList<int>() << 3 << true;
    QTest::newRow("two words are one name")
        << QStringList{QStringLiteral("A.TXT"), QStringLiteral("B.TXT")} << QString()
        << QStringLiteral("A.TXT B.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change A.TXT B.TXT to a.txt b.txt ?")}
        << QStringList{QStringLiteral("A.TXT"), QStringLiteral("B.TXT")} << 1 << QList<int>() << 3 << true;
    QTest::newRow("quoted name is not found")
        << QStringList{QStringLiteral("MYFILE.EXT")} << QString() << QStringLiteral("\"MYFILE.EXT\"") << yes
        << QStringList{QStringLiteral("[] YesNo Change \"MYFILE.EXT\" to \"myfile.ext\" ?")}
        << QStringList{QStringLiteral("MYFILE.EXT")} << 1 << QList<int>() << 3 << true;
    QTest::newRow("drive path: the folder keeps its case")
        << QStringList{QStringLiteral("DOCS/FILE.TXT")} << QString() << QStringLiteral("c:\\DOCS\\FILE.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change c:\\DOCS\\FILE.TXT to c:\\docs\\file.txt ?")}
        << QStringList{QStringLiteral("DOCS"), QStringLiteral("DOCS/file.txt")} << 0 << QList<int>() << 3 << true;
    QTest::newRow("upper-case drive letter")
        << QStringList{QStringLiteral("DOCS/FILE.TXT")} << QString() << QStringLiteral("C:\\DOCS\\FILE.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change C:\\DOCS\\FILE.TXT to c:\\docs\\file.txt ?")}
        << QStringList{QStringLiteral("DOCS"), QStringLiteral("DOCS/file.txt")} << 0 << QList<int>() << 3 << true;
    QTest::newRow("relative to the current folder")
        << QStringList{QStringLiteral("DOCS/FILE.TXT"), QStringLiteral("FILE.TXT")} << QStringLiteral("c:\\DOCS")
        << QStringLiteral("FILE.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change FILE.TXT to file.txt ?")}
        << QStringList{QStringLiteral("DOCS"), QStringLiteral("DOCS/file.txt"), QStringLiteral("FILE.TXT")}
        << 0 << QList<int>() << 3 << true;
    QTest::newRow("relative folder and name")
        << QStringList{QStringLiteral("Site/INDEX.HTML")} << QString() << QStringLiteral("Site\\INDEX.HTML") << yes
        << QStringList{QStringLiteral("[] YesNo Change Site\\INDEX.HTML to site\\index.html ?")}
        << QStringList{QStringLiteral("Site"), QStringLiteral("Site/index.html")} << 0 << QList<int>() << 3 << true;
    QTest::newRow("host path: only the last part is lowered")
        << QStringList{QStringLiteral("Site/INDEX.HTML")} << QString() << QStringLiteral("%HOST%/Site/INDEX.HTML") << yes
        << QStringList{QStringLiteral("[] YesNo Change %HOST%/Site/INDEX.HTML to %host%/site/index.html ?")}
        << QStringList{QStringLiteral("Site"), QStringLiteral("Site/index.html")} << 0 << QList<int>() << 3 << true;
    QTest::newRow("host path to a missing file")
        << QStringList{QStringLiteral("Site/OTHER.HTML")} << QString() << QStringLiteral("%HOST%/Site/INDEX.HTML") << yes
        << QStringList{QStringLiteral("[] YesNo Change %HOST%/Site/INDEX.HTML to %host%/site/index.html ?")}
        << QStringList{QStringLiteral("Site"), QStringLiteral("Site/OTHER.HTML")} << 1 << QList<int>() << 3 << true;
    QTest::newRow("new name held by another file: both kept")
        << QStringList{QStringLiteral("README.TXT"), QStringLiteral("readme.txt")} << QString()
        << QStringLiteral("README.TXT") << yes
        << QStringList{QStringLiteral("[] YesNo Change README.TXT to readme.txt ?")}
        << QStringList{QStringLiteral("README.TXT"), QStringLiteral("readme.txt")} << 1 << QList<int>() << 3 << true;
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

    DriveFixture drive;
    QVERIFY(drive.isValid());
    TestServices services;
    const QString host = drive.hostStr();
    auto fill = [&](QString t) {
        return t.replace(QLatin1String("%HOST%"), host).replace(QLatin1String("%host%"), lowered(host));
    };
    // Each file holds its own name, so a replaced file shows in the inventory.
    for (const QString &f : files)
        drive.file(f, f.toUtf8());
    if (!currentFolder.isEmpty())
        QVERIFY(fs().changeFolder(currentFolder));
    const QStringList inventoryBefore = drive.inventory();

    services.dialogs.answers = answers;
    int refreshes = 0;
    StderrCapture err;
    const int result = GetCommandLine(fill(command), [&] { ++refreshes; });
    const QString errText = err.text();

    QStringList shown;
    for (const Message &m : services.dialogs.shown)
        shown << describe(m);
    for (QString &d : dialogs)
        d = fill(d);
    QCOMPARE(shown, dialogs);
    QCOMPARE(services.endCodes, endCodes);
    QCOMPARE(services.feedback.count(QStringLiteral("beep")), beeps);
    QCOMPARE(services.feedback.count(QStringLiteral("sound")), 0);

    // Every entry below c:, sub-folders included.
    QStringList names;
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
        QCOMPARE(services.feedback.events.mid(beeps),
                 (QStringList{QStringLiteral("pointer hourglass"), QStringLiteral("pointer default")}));
        if (status == 0) {
            QCOMPARE(errText, QString());
        } else {
            // One line naming the file.
            const QString start = QStringLiteral("tarnwick: ") + fill(command) + QStringLiteral(" was not renamed: ");
            QVERIFY2(errText.startsWith(start), qPrintable(errText));
            QVERIFY2(errText.endsWith(QLatin1Char('\n')) && errText.count(QLatin1Char('\n')) == 1, qPrintable(errText));
            QVERIFY(errText.size() > start.size() + 1);
        }
    } else {
        QCOMPARE(result, 0);
        QCOMPARE(refreshes, 0);
        QCOMPARE(services.feedback.count(QStringLiteral("pointer")), 0);
        QCOMPARE(errText, QString());
    }
}

void TestCmdline::questionFollowsBeepsAndRenameFollowsPause()
{
    DriveFixture drive;
    QVERIFY(drive.isValid());
    TestServices services;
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
    QCOMPARE(atQuestion, (QStringList{QStringLiteral("beep"), QStringLiteral("beep"), QStringLiteral("beep")}));
    // The rename has happened, and the pointer is back, when the list is re-read.
    QCOMPARE(namesAtRefresh, QStringList{QStringLiteral("myfile.ext")});
    QCOMPARE(pointerAtRefresh, Pointer::Default);
    // The 0.75-second wait ran between the answer and the rename.
    QVERIFY2(refreshedAt - askedAt >= 0.75, qPrintable(QString::number(refreshedAt - askedAt)));
}

QTEST_MAIN(TestCmdline)
#include "tst_cmdline.moc"
