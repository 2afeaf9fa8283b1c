// tarnwick-site as a process: its arguments, exit status, output, the
// question it will not ask without a terminal, and an apply killed in the
// middle of its renames, then undone to the exact tree and applied again.

#include "site_tree.h"

#include <QtTest>

#include <sys/stat.h>

using tw::test::joinedInventory;
using tw::test::layOut;

namespace {

// Outcome of one run: code stays -1 unless the process finished normally within the time limit, so
// a crash or a timeout fails any comparison against 0, 1 or 2.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

// Tests the tarnwick-site program from outside, as a child process. init gives each test a new
// site folder under a fresh temporary directory, while m_state stays for the whole run and
// collects whatever the program keeps under XDG_STATE_HOME, such as the journals that later tests
// list. Each test lays out a tree, runs the program through run() or killAtPauseThenUndo(), and
// compares exit codes, output lines and joinedInventory() snapshots taken before and after.
class TestSiteCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void checkReportsAndChangesNothing();
    void checkJsonLines();
    void checkLinksReportsInApplysOrder();
    void applyWithoutTerminalChangesNothing();
    void applyUndoJournalsRedirects();
    void undoTakesTheLatestNotUndone();
    void killedApplyIsUndoneExactly_data();
    void killedApplyIsUndoneExactly();
    void killedWhileRewritingAsReadIsUndoneExactly();
    void needsNoDisplay();

private:
    // An empty env means environment() is used; only needsNoDisplay passes its own.
    Run run(const QStringList &args, const QString &program = QStringLiteral(TW_SITE_PROGRAM),
            QProcessEnvironment env = {});
    // The process environment that every run starts from, built from the system environment.
    QProcessEnvironment environment() const;
    // Runs the testing program until it stops at its test pause (the
    // variable set to value), kills it, and checks that undo then gives
    // back every name and byte; *undoOutput gets what undo said.
    void killAtPauseThenUndo(const QStringList &arguments, const QString &variable, int value,
                             QByteArray *undoOutput);

    // Made once per test case, so journals from earlier tests stay in it; commands given a DIR
    // still see only their own site, because each test's site has a new path.
    QTemporaryDir m_state;
    // Replaced in init, so every test gets a new unique path and the previous temporary directory
    // is released with its owner.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The site path as bytes for layOut, mkdir and the inventory; m_site is the same path decoded
    // for use as a process argument.
    QByteArray m_root;
    QString m_site;
};

// Entries as layOut reads them: "path=contents" makes a file, "name->target" makes a symbolic
// link. A.TXT and a.txt force a clash, the name with a byte that is not UTF-8 is reported as
// undecodable, and .git never shows up in any report.
const QList<QByteArray> kSite = {
    "INDEX.HTM=<html>", "Images/LOGO.GIF=gif", "Images/Thumbs/SMALL.GIF=small", "A.TXT=1", "a.txt=2",
    "caf\xE9.HTM=latin1", ".git/CONFIG=git", "Link.HTM->INDEX.HTM",
};

void TestSiteCli::initTestCase()
{
    // Everything the program keeps as state goes here, so a failure to create it would make every
    // later test meaningless.
    QVERIFY2(m_state.isValid(), qPrintable(m_state.errorString()));
}

void TestSiteCli::init()
{
    // The previous test's temporary directory is released here, when the new one replaces it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    m_root = QFile::encodeName(m_dir->path()) + "/site";
    m_site = QFile::decodeName(m_root);
    // Comparing against 0 makes the test fail at once if "site" already exists or cannot be made.
    QCOMPARE(::mkdir(m_root.constData(), 0755), 0);
}

void TestSiteCli::cleanup()
{
    // QtTest runs this after every test function, whether it passed or failed.
    tw::test::removeTree(m_root);
}

QProcessEnvironment TestSiteCli::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Redirects the program's state, its journals among them, away from the user's own state
    // directory.
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_state.path());
    // Pins the locale, so system error texts such as "No such file or directory" and the UTF-8
    // decoding of names are the same on every machine.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

Run TestSiteCli::run(const QStringList &args, const QString &program, QProcessEnvironment env)
{
    QProcess p;
    // QProcessEnvironment has no way to say "unset", so emptiness stands for "use the default".
    p.setProcessEnvironment(env.isEmpty() ? environment() : env);
    p.start(program, args);   // standard input is not a terminal
    Run r;
    // Two minutes at most; a hung child is killed and r is returned with code -1 and empty output,
    // so the test fails instead of hanging.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash exit reports -1 rather than whatever exit code QProcess held.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void TestSiteCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // "SITE" is a placeholder that usageErrors swaps for the real site path, which is not known
    // until init has run.
    const QString site = QStringLiteral("SITE");
    QTest::newRow("no command") << QStringList{} << "a command is missing";
    QTest::newRow("unknown command") << QStringList{QStringLiteral("lower"), site} << "unknown command 'lower'";
    QTest::newRow("no DIR") << QStringList{QStringLiteral("check")} << "DIR is missing";
    QTest::newRow("two DIRs") << QStringList{QStringLiteral("check"), site, site} << "only one DIR";
    QTest::newRow("option of another command") << QStringList{QStringLiteral("check"), QStringLiteral("--yes"), site}
                                               << "--yes is not an option of check";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("check"), QStringLiteral("--fast"), site}
                                    << "Unknown option 'fast'";
    QTest::newRow("links of undo") << QStringList{QStringLiteral("undo"), QStringLiteral("--links"), site}
                                   << "--links is not an option of undo";
    // The directory is checked for existence, so the system's error text appears after the name.
    QTest::newRow("missing DIR") << QStringList{QStringLiteral("check"), site + QStringLiteral("/nowhere")}
                                 << "nowhere: No such file or directory";
    QTest::newRow("unknown format") << QStringList{QStringLiteral("redirects"), QStringLiteral("--format"), QStringLiteral("iis"), site}
                                    << "unknown format 'iis'";
}

void TestSiteCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // The real tree is laid out so the test can prove that a rejected command changed nothing.
    layOut(m_root, kSite);
    const QByteArray before = joinedInventory(m_root);
    for (QString &a : args)
        a.replace(QLatin1String("SITE"), m_site);
    const Run r = run(args);
    // Usage errors exit with 2, distinct from 1 for findings and 0 for a clean run.
    QCOMPARE(r.code, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    // Exactly one newline: the error is a single line, with nothing else on standard error.
    QCOMPARE(r.err.count('\n'), 1);   // one line
    QVERIFY(r.err.startsWith("tarnwick-site: "));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(joinedInventory(m_root), before);
}

void TestSiteCli::helpAndVersion()
{
    Run r = run({QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    // Each synopsis line is only looked for as a substring, so extra help text around it does not
    // matter.
    for (const char *line : {"tarnwick-site check     [--folders] [--links] [--exclude GLOB]... [--json] DIR",
                             "tarnwick-site apply     [--folders] [--links] [--exclude GLOB]... [--json] [--yes] DIR",
                             "tarnwick-site undo      [--json] [--yes] [DIR | JOURNAL]",
                             "tarnwick-site journals  [DIR]",
                             "tarnwick-site redirects [--format apache|nginx|csv|json] [DIR | JOURNAL]",
                             "tarnwick-site --help | --version"})
        QVERIFY2(r.out.contains(line), line);
    r = run({QStringLiteral("--version")});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("tarnwick-site "), r.out.constData());
}

void TestSiteCli::checkReportsAndChangesNothing()
{
    layOut(m_root, kSite);
    const QByteArray before = joinedInventory(m_root);
    Run r = run({QStringLiteral("check"), QStringLiteral("--folders"), m_site});
    // 1 means there were changes or findings; the clean site further down gives 0.
    QCOMPARE(r.code, 1);
    QCOMPARE(joinedInventory(m_root), before);
    QList<QByteArray> lines = r.out.split('\n');
    // Output ends in a newline, so split leaves an empty last element, and the summary is the line
    // before it.
    QCOMPARE(lines.takeLast(), QByteArray());
    const QByteArray summary = lines.takeLast();
    // 6 renames: INDEX.HTM, Images, Images/LOGO.GIF, Images/Thumbs, Images/Thumbs/SMALL.GIF and
    // Link.HTM; 2 left: the A.TXT clash and the undecodable name.
    QVERIFY2(summary.startsWith("6 to change, 2 left, 0 failed, "), summary.constData());
    // Sorted, so that only the set of report lines is compared here, not their order.
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines.join('\n'), QByteArray("clash A.TXT: \"a.txt\" is already taken by a.txt\n"
                                          "rename INDEX.HTM -> index.htm\n"
                                          "rename Images -> images\n"
                                          "rename Images/LOGO.GIF -> images/logo.gif\n"
                                          "rename Images/Thumbs -> images/thumbs\n"
                                          "rename Images/Thumbs/SMALL.GIF -> images/thumbs/small.gif\n"
                                          "rename Link.HTM -> link.htm\n"
                                          "undecodable caf\\xE9.HTM: the name is not valid UTF-8; left alone"));
    // With no terminal attached, nothing at all goes to standard error.
    QVERIFY(r.err.isEmpty());   // no terminal: no progress

    // A site with nothing to change and nothing to report: exit 0.
    QTemporaryDir clean;
    // "UPPER/" makes an upper-case folder; without --folders it is not a change, so the summary
    // stays at 0 and the exit code at 0.
    layOut(QFile::encodeName(clean.path()), {"index.htm=x", "images/logo.gif=y", "UPPER/"});
    r = run({QStringLiteral("check"), clean.path()});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith("0 to change, 0 left, 0 failed, "), r.out.constData());
}

void TestSiteCli::checkLinksReportsInApplysOrder()
{
    // Findings are printed page by page as the pages are read: still the
    // problems of the names first, then each page's findings in line order,
    // then the changes.
    layOut(m_root, {"A.TXT=1", "a.txt=2", "Docs/Guide.HTM=<a href=\"../index.htm\">\n<a href=\"Gone.htm\">\n",
                    "INDEX.HTM=<a href=\"docs/guide.htm\">\n\n<a href=\"Nowhere.html\">\n"});
    const QByteArray before = joinedInventory(m_root);
    const Run r = run({QStringLiteral("check"), QStringLiteral("--links"), m_site});
    QCOMPARE(r.code, 1);
    QCOMPARE(joinedInventory(m_root), before);
    QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    const QByteArray summary = lines.takeLast();
    // 3 changes: the renames of Docs/Guide.HTM and INDEX.HTM, plus the one edit of INDEX.HTM; 1
    // left: the clash.
    QVERIFY2(summary.startsWith("3 to change, 1 left, 0 failed, "), summary.constData());
    // Ranks each line: clashes 0, link findings (case or dangling) 1, edits 2, everything else,
    // the renames, 3.
    auto kind = [](const QByteArray &line) {
        return line.startsWith("clash ") ? 0 : line.startsWith("case ") || line.startsWith("dangling ") ? 1
             : line.startsWith("edit ") ? 2 : 3;
    };
    // Ranks may never go down from one line to the next, which proves that the groups come out in
    // that order.
    for (qsizetype k = 1; k < lines.size(); ++k)
        QVERIFY2(kind(lines[k - 1]) <= kind(lines[k]), r.out.constData());
    // One page's findings together, in line order.
    const QByteArray caseDiffers = ": its case differs from its target's (broken on a case-sensitive server)";
    const qsizetype index = lines.indexOf("case INDEX.HTM:1 -> docs/guide.htm" + caseDiffers);
    QVERIFY2(index >= 0, r.out.constData());
    QCOMPARE(lines.value(index + 1), QByteArray("dangling INDEX.HTM:3 -> Nowhere.html: leads to nothing"));
    const qsizetype guide = lines.indexOf("case Docs/Guide.HTM:1 -> ../index.htm" + caseDiffers);
    QVERIFY2(guide >= 0, r.out.constData());
    QCOMPARE(lines.value(guide + 1), QByteArray("dangling Docs/Guide.HTM:2 -> Gone.htm: leads to nothing"));
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines.join('\n'), QByteArray("case Docs/Guide.HTM:1 -> ../index.htm" + caseDiffers + "\n"
                                          "case INDEX.HTM:1 -> docs/guide.htm" + caseDiffers + "\n"
                                          "clash A.TXT: \"a.txt\" is already taken by a.txt\n"
                                          "dangling Docs/Guide.HTM:2 -> Gone.htm: leads to nothing\n"
                                          "dangling INDEX.HTM:3 -> Nowhere.html: leads to nothing\n"
                                          "edit INDEX.HTM: 1 link\n"
                                          "rename Docs/Guide.HTM -> Docs/guide.htm\n"
                                          "rename INDEX.HTM -> index.htm"));
}

void TestSiteCli::checkJsonLines()
{
    layOut(m_root, kSite);
    const Run r = run({QStringLiteral("check"), QStringLiteral("--json"), QStringLiteral("--exclude"),
                       QStringLiteral("Images/**"), m_site});
    QCOMPARE(r.code, 1);
    QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QSet<QString> ops;
    for (const QByteArray &line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        QVERIFY2(doc.isObject(), qPrintable(error.errorString() + QLatin1String(": ") + QString::fromUtf8(line)));
        ops << doc.object().value(QLatin1String("op")).toString();
        // Every line except the summary, which is the last one, must carry all five keys.
        if (line != lines.last()) {
            for (const char *key : {"op", "from", "to", "status", "reason"})
                QVERIFY2(doc.object().contains(QLatin1String(key)), line.constData());
        }
    }
    // Only these four ops appear: the excluded Images entries produce no line at all.
    QCOMPARE(ops, (QSet<QString>{QStringLiteral("rename"), QStringLiteral("clash"), QStringLiteral("undecodable"),
                                 QStringLiteral("summary")}));
    const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(summary.value(QLatin1String("planned")).toInt(), 2);   // INDEX.HTM, Link.HTM
    QCOMPARE(summary.value(QLatin1String("left")).toInt(), 2);
    // The name is shown with a backslash escape that JSON doubles, so the raw output holds two
    // backslashes and the C++ literal needs four.
    QVERIFY(r.out.contains("{\"op\":\"undecodable\",\"from\":\"caf\\\\xE9.HTM\",\"to\":null,\"status\":\"left\""));
}

void TestSiteCli::applyWithoutTerminalChangesNothing()
{
    layOut(m_root, kSite);
    const QByteArray before = joinedInventory(m_root);
    const Run r = run({QStringLiteral("apply"), m_site});
    // Without a terminal and without --yes, apply refuses with usage status 2 instead of asking.
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("no terminal to ask on; give --yes"), r.err.constData());
    QCOMPARE(joinedInventory(m_root), before);
    // No journal is listed for the site, so the refused apply did not even begin one.
    QVERIFY(run({QStringLiteral("journals"), m_site}).out.isEmpty());
}

void TestSiteCli::applyUndoJournalsRedirects()
{
    layOut(m_root, kSite);
    const QByteArray before = joinedInventory(m_root);
    Run r = run({QStringLiteral("apply"), QStringLiteral("--folders"), QStringLiteral("--yes"), m_site});
    QCOMPARE(r.code, 1);   // the clash and the undecodable name were left
    QVERIFY2(r.out.contains("renamed Images/Thumbs/SMALL.GIF -> images/thumbs/small.gif\n"), r.out.constData());
    QVERIFY2(r.out.contains("\n6 changed, 2 left, 0 failed, "), r.out.constData());
    // The file is renamed before its folder, which matters because renaming the folder first would
    // move the file away from the path the plan holds for it.
    QVERIFY(r.out.indexOf("renamed Images/Thumbs/SMALL.GIF") < r.out.indexOf("renamed Images/Thumbs ->"));
    // The inventory is sorted by bytes, so upper-case names come before lower-case ones. The link
    // itself is renamed, but it still holds INDEX.HTM as its target text, because --links was not
    // given.
    QCOMPARE(joinedInventory(m_root), QByteArray(".git/\n.git/CONFIG=git\nA.TXT=1\na.txt=2\ncaf\xE9.HTM=latin1\n"
                                                 "images/\nimages/logo.gif=gif\nimages/thumbs/\nimages/thumbs/small.gif=small\n"
                                                 "index.htm=<html>\nlink.htm->INDEX.HTM"));

    r = run({QStringLiteral("journals"), m_site});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("complete") && r.out.contains("6 changes") && r.out.contains(m_root), r.out.constData());

    r = run({QStringLiteral("redirects"), m_site});
    QCOMPARE(r.code, 0);
    QList<QByteArray> rules = r.out.split('\n');
    std::sort(rules.begin(), rules.end());
    // Only the four files get Redirect rules; the two folders get none. The empty element left by
    // the trailing newline sorts first, which is why the expected text begins with "\n".
    QCOMPARE(rules.join('\n'), QByteArray("\nRedirect 301 /INDEX.HTM /index.htm\n"
                                          "Redirect 301 /Images/LOGO.GIF /images/logo.gif\n"
                                          "Redirect 301 /Images/Thumbs/SMALL.GIF /images/thumbs/small.gif\n"
                                          "Redirect 301 /Link.HTM /link.htm"));

    // Undo needs --yes too without a terminal.
    QCOMPARE(run({QStringLiteral("undo"), m_site}).code, 2);
    // Undo restores the folders as well, and the tree comes back byte for byte.
    r = run({QStringLiteral("undo"), QStringLiteral("--yes"), m_site});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("restored images -> Images\n"), r.out.constData());
    QCOMPARE(joinedInventory(m_root), before);
    // A second undo finds nothing left to undo, reports that, and still exits 0.
    r = run({QStringLiteral("undo"), QStringLiteral("--yes"), m_site});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("undone already"), r.out.constData());
    QCOMPARE(joinedInventory(m_root), before);
    // Without a DIR, journals lists every journal kept in the state directory.
    QVERIFY(run({QStringLiteral("journals")}).out.contains("undone"));
}

void TestSiteCli::undoTakesTheLatestNotUndone()
{
    layOut(m_root, {"DOCS/GUIDE.HTM=g", "INDEX.HTM=i"});
    const QByteArray before = joinedInventory(m_root);
    // Without --folders only the files are lowered, so DOCS keeps its name and this apply writes
    // its own journal.
    QCOMPARE(run({QStringLiteral("apply"), QStringLiteral("--yes"), m_site}).code, 0);
    const QByteArray filesLowered = joinedInventory(m_root);
    // The second apply finds only the folder DOCS left to rename, and writes a second journal.
    QCOMPARE(run({QStringLiteral("apply"), QStringLiteral("--folders"), QStringLiteral("--yes"), m_site}).code, 0);
    QCOMPARE(joinedInventory(m_root), QByteArray("docs/\ndocs/guide.htm=g\nindex.htm=i"));
    // The second apply first, then the first, then nothing.
    QCOMPARE(run({QStringLiteral("undo"), QStringLiteral("--yes"), m_site}).code, 0);
    QCOMPARE(joinedInventory(m_root), filesLowered);
    QCOMPARE(run({QStringLiteral("undo"), QStringLiteral("--yes"), m_site}).code, 0);
    QCOMPARE(joinedInventory(m_root), before);
    const Run r = run({QStringLiteral("undo"), QStringLiteral("--yes"), m_site});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("undone already"), r.out.constData());
    QCOMPARE(joinedInventory(m_root), before);
}

void TestSiteCli::killAtPauseThenUndo(const QStringList &arguments, const QString &variable, int value,
                                     QByteArray *undoOutput)
{
    const QByteArray before = joinedInventory(m_root);
    QProcess p;
    QProcessEnvironment env = environment();
    // The testing build reads this variable, stops at the given count, and writes "test pause" to
    // standard error.
    env.insert(variable, QString::number(value));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TW_SITE_TESTING_PROGRAM), arguments);
    QVERIFY(p.waitForStarted());
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    // Reads standard error until the marker appears, the process ends or two minutes pass; the
    // one-second wait lets the loop check all three often.
    while (!err.contains("test pause") && p.state() == QProcess::Running && waited.elapsed() < 120000) {
        p.waitForReadyRead(1000);
        err += p.readAllStandardError();
    }
    QVERIFY2(err.contains("test pause"), err.constData());
    // On Unix, QProcess::kill sends SIGKILL, so the program cannot finish its journal or tidy
    // anything up.
    p.kill();   // SIGKILL: no chance to write anything more
    QVERIFY(p.waitForFinished());
    // A crash exit shows that the kill, not a normal end, stopped the process.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    // Some changes must already be on disk, or undo would have nothing to prove.
    QVERIFY(joinedInventory(m_root) != before);

    Run r = run({QStringLiteral("journals"), m_site});
    // The journal left without an ending is listed as interrupted.
    QVERIFY2(r.out.contains("interrupted"), r.out.constData());
    r = run({QStringLiteral("undo"), QStringLiteral("--yes"), m_site});
    QVERIFY2(r.code == 0, QByteArray(r.out + r.err).constData());
    QCOMPARE(joinedInventory(m_root), before);
    *undoOutput = r.out;
}

// Example: DIR0/PAGE95.HTM links to ../Dir1/Page2.htm and to ../dir0/PAGE95.Htm, since (0+1)%3 is
// 1 and (95+7)%100 is 2; both spellings differ from the real names only in case.
void TestSiteCli::killedWhileRewritingAsReadIsUndoneExactly()
{
    // 3 folders of 100 pages, each linking to two others in the wrong case;
    // apply --links --yes rewrites each page as it reads it, and is killed
    // when 256 pages are read: by then each of its two readers has read 64
    // pages at least, so pages were rewritten, and others not yet.
    QList<QByteArray> entries;
    for (int a = 0; a < 3; ++a) {
        for (int f = 0; f < 100; ++f) {
            const QByteArray page = "DIR" + QByteArray::number(a) + "/PAGE" + QByteArray::number(f) + ".HTM";
            entries << page + "=<p>" + page + "</p><a href=\"../Dir" + QByteArray::number((a + 1) % 3) + "/Page"
                    + QByteArray::number((f + 7) % 100) + ".htm\">next</a>\n<img src='../dir" + QByteArray::number(a)
                    + "/PAGE" + QByteArray::number(f) + ".Htm'>\n";
        }
    }
    layOut(m_root, entries);
    QByteArray undone;
    killAtPauseThenUndo({QStringLiteral("apply"), QStringLiteral("--links"), QStringLiteral("--folders"),
                         QStringLiteral("--yes"), m_site},
                        QStringLiteral("TARNWICK_SITE_TEST_PAUSE_READING"), 256, &undone);
    // A failed QVERIFY returns only from the helper, so the test has to stop here itself.
    if (QTest::currentTestFailed())
        return;

    // And once more, to the end: every link spells its lowered file.
    Run r = run({QStringLiteral("apply"), QStringLiteral("--links"), QStringLiteral("--folders"), QStringLiteral("--yes"), m_site});
    QVERIFY2(r.code == 0, QByteArray(r.out + r.err).constData());
    // 603 = 300 files renamed + 3 folders renamed + 300 pages edited, one edit per page for its
    // two links.
    QVERIFY2(r.out.contains("\n603 changed, 0 left, 0 failed"), r.out.constData());
    r = run({QStringLiteral("check"), QStringLiteral("--links"), QStringLiteral("--folders"), m_site});
    // A second check that exits 0 shows nothing is left to rename, edit or report.
    QVERIFY2(r.code == 0, QByteArray(r.out + r.err).constData());
}

void TestSiteCli::killedApplyIsUndoneExactly_data()
{
    QTest::addColumn<int>("pauseAfter");   // renames made before the kill
    QTest::newRow("after the first") << 1;
    QTest::newRow("in the middle") << 150;
    // 340 = 10 folders + 30 subfolders + 300 files; keep.txt is already lower case and takes no
    // rename.
    QTest::newRow("before the last") << 339;   // 340 renames in all
}

void TestSiteCli::killedApplyIsUndoneExactly()
{
    QFETCH(int, pauseAfter);
    // 10 folders of 3 subfolders of 10 files, upper-case names, contents
    // that tell every file apart.
    QList<QByteArray> entries;
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 3; ++b) {
            for (int f = 0; f < 10; ++f) {
                const QByteArray path = "DIR" + QByteArray::number(a) + "/SUB" + QByteArray::number(b) + "/FILE"
                    + QByteArray::number(f) + ".HTM";
                // Each file holds its own path as contents, so a file that landed at the wrong
                // name would show up in the inventory.
                entries << path + '=' + path;
            }
        }
    }
    entries << "keep.txt=already lower";
    layOut(m_root, entries);
    const QByteArray before = joinedInventory(m_root);
    QByteArray undone;
    killAtPauseThenUndo({QStringLiteral("apply"), QStringLiteral("--folders"), QStringLiteral("--yes"), m_site},
                        QStringLiteral("TARNWICK_SITE_TEST_PAUSE_AFTER"), pauseAfter, &undone);
    if (QTest::currentTestFailed())
        return;
    // Undo puts back exactly the renames done before the kill; for 150 the line reads "150 put
    // back, 0 left, 0 failed".
    QVERIFY2(undone.contains(QByteArray('\n' + QByteArray::number(pauseAfter) + " put back, 0 left, 0 failed")),
             undone.constData());

    // And once more, to the end.
    const Run r = run({QStringLiteral("apply"), QStringLiteral("--folders"), QStringLiteral("--yes"), m_site});
    QVERIFY2(r.code == 0, QByteArray(r.out + r.err).constData());
    QVERIFY2(r.out.contains("\n340 changed, 0 left, 0 failed"), r.out.constData());
    // Names lowered, contents (which spell the old names) kept.
    QList<QByteArray> expected;
    for (const QByteArray &line : before.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Only the name before '=' is lowered, so "DIR0/SUB1/FILE2.HTM=DIR0/SUB1/FILE2.HTM"
        // becomes "dir0/sub1/file2.htm=DIR0/SUB1/FILE2.HTM"; folder lines have no '=' and are
        // lowered whole.
        expected << (eq < 0 ? line.toLower() : line.left(eq).toLower() + line.mid(eq));
    }
    // Lowering changes the byte order, moving dir... ahead of keep.txt, so the list is sorted
    // again to match the inventory's order.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(joinedInventory(m_root), expected.join('\n'));
}

void TestSiteCli::needsNoDisplay()
{
    layOut(m_root, {"A.TXT=a"});
    QProcessEnvironment env = environment();
    // With every display variable removed, a program that needed a window system would fail to
    // start.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const Run r = run({QStringLiteral("apply"), QStringLiteral("--yes"), m_site}, QStringLiteral(TW_SITE_PROGRAM), env);
    QCOMPARE(r.code, 0);
    QCOMPARE(joinedInventory(m_root), QByteArray("a.txt=a"));

    QProcess ldd;
    // The libraries the program is linked against must include Qt Core and neither Qt Gui nor Qt
    // Widgets.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TW_SITE_PROGRAM)});
    if (!ldd.waitForFinished() || ldd.exitCode() != 0)
        QSKIP("ldd cannot be run here");
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
    QVERIFY2(!libraries.contains("libQt6Gui") && !libraries.contains("libQt6Widgets"), libraries.constData());
}

// Runs the tests under a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestSiteCli)
#include "tst_site_cli.moc"
