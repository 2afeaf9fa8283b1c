// --links through the whole-site engine: a site laid out on disk is
// planned, applied and undone, and every name and byte is compared; pages
// changed at the wrong moment are left and named; the program's check
// names findings by page and line.

#include "links_testpages.h"

#include "apply.h"
#include "journal.h"
#include "links.h"
#include "plan.h"
#include "scan.h"
#include "undo.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw::site;

namespace {

// Makes each parent folder first, searching for slashes from index 1 so a leading slash does not
// produce an empty folder name. mkdir errors, such as the folder already existing, are ignored.
// fchmod sets the exact mode, since open's mode is masked by the umask and applies only when the
// file is created.
void writeFile(const QByteArray &path, const QByteArray &bytes, mode_t mode = 0644)
{
    qsizetype slash = path.indexOf('/', 1);
    while (slash > 0) {
        ::mkdir(path.left(slash).constData(), 0755);
        slash = path.indexOf('/', slash + 1);
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    QVERIFY2(fd >= 0, std::strerror(errno));
    // The file must be written whole in one call.
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::fchmod(fd, mode);
    ::close(fd);
}

// A file that cannot be read gives a marker rather than empty bytes, so in comparisons it differs
// from an empty file.
QByteArray readFile(const QByteArray &path)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every entry below `root` on its own bytes, sorted: "path/" for a folder,
// "path=contents" (and its mode) for a file, "path->target" for a link.
QList<QByteArray> inventory(const QByteArray &root, const QByteArray &prefix = {})
{
    QList<QByteArray> out;
    DIR *dir = ::opendir(root.constData());
    if (!dir)
        return out;
    // lstat below does not follow symbolic links, so a link is recorded by its target text, not by
    // what it points to.
    while (dirent *d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = root + '/' + name;
        struct stat st;
        ::lstat(path.constData(), &st);
        if (S_ISDIR(st.st_mode)) {
            out << prefix + name + '/';
            out += inventory(path, prefix + name + '/');
        } else if (S_ISLNK(st.st_mode)) {
            // readlink does not add a terminating zero, so only the first n bytes are used.
            char target[4096];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            out << prefix + name + "->" + QByteArray(target, int(n));
        } else {
            // The mode is printed in octal from the permission bits, so 0640 shows as "640".
            out << prefix + name + '=' + readFile(path) + " mode " + QByteArray::number(st.st_mode & 0777, 8);
        }
    }
    ::closedir(dir);
    // Each level sorts its own list, including the entries returned from deeper levels, so the
    // full result is sorted by bytes.
    std::sort(out.begin(), out.end());
    return out;
}

// A site whose names and links are in every case.
void makeSite(const QByteArray &root)
{
    writeFile(root + "/Index.HTML",
              "<html><head><base href=\"Docs/\"><link rel=stylesheet href=\"/CSS/Site.CSS\"></head>\n"
              "<body><a href=\"Guide.HTML#Part-Two\">guide</a> <a href=\"../images/LOGO.GIF\">logo</a>\n"
              "<img srcset=\"/Images/Logo.gif 1x, /IMAGES/BIG%20Logo.GIF 2x\">\n"
              "<!-- <a href=\"Guide.HTML\"> --><a href=\"MAILTO:Ann@Example.COM\">mail</a>\n"
              "<a href=\"Missing.HTML\">gone</a></body></html>\n");
    // Mode 0640 shows that a rewritten page keeps its permissions. Its four links all need new
    // case: the refresh URL, the style url, SUB/ and Sub/Deep.HTM.
    writeFile(root + "/Docs/Guide.HTML",
              "<meta http-equiv=refresh content=\"9; URL=../INDEX.HTML?From=Guide\">\n"
              "<p style=\"background: url('../Images/Logo.GIF')\">caf\xe9</p>\n"
              "<a href='SUB/'>sub</a> <a href=Sub/Deep.HTM>deep</a>\n", 0640);
    // Its link already spells the lowered name, so this page needs no edit.
    writeFile(root + "/Docs/Sub/Deep.HTM", "<a href=\"../../index.html\">home</a>\n");
    writeFile(root + "/CSS/Site.CSS", "@import \"Print.CSS\";\nbody { background: url(../Images/BACK.GIF) }\n");
    writeFile(root + "/CSS/Print.CSS", "h1 { color: black }\n");
    writeFile(root + "/Images/Logo.GIF", "GIF89a logo");
    writeFile(root + "/Images/Big Logo.GIF", "GIF89a big");
    writeFile(root + "/Images/Back.GIF", "GIF89a back");
    // A symbolic link to a page. After the run both its name and its target text are lowered.
    QVERIFY(::symlink("Docs/Guide.HTML", QByteArray(root + "/Start.HTM").constData()) == 0);
}

// Scans, plans the renames, then plans the links. A plan for check reports links whose case
// differs and keeps no edits. A plan for apply keeps the edits and reports only real findings. A
// scan with no tree gives an empty Plan.
Plan planFor(const QByteArray &root, bool folders, bool forCheck)
{
    ScanResult scanned = scan(root, {});
    if (!scanned.tree)
        return Plan();
    PlanOptions options;
    options.folders = folders;
    Plan plan = makePlan(std::move(*scanned.tree), options);
    LinkOptions links;
    links.reportCaseDiffers = forCheck;
    links.keepEdits = !forCheck;
    planLinks(plan, links);
    return plan;
}

// Plans and applies with --links: the plan read first, then applied (the
// window, and the program when it asks), or each page rewritten as soon as
// it is read (the program with --yes). `plan` gets what was planned.
ApplyResult applyLinks(const QByteArray &root, bool folders, bool readingOnce, Plan &plan)
{
    if (!readingOnce) {
        plan = planFor(root, folders, false);
        return apply(plan, {});
    }
    // Reading once, the plan holds only renames. applyReadingOnce reads, edits and reports each
    // page itself, and the findings still end up in `plan`.
    ScanResult scanned = scan(root, {});
    if (!scanned.tree)
        return ApplyResult();
    PlanOptions options;
    options.folders = folders;
    plan = makePlan(std::move(*scanned.tree), options);
    LinkOptions links;
    links.reportCaseDiffers = false;
    return applyReadingOnce(plan, links, {});
}

// The two rows shared by every test that applies, so each runs both ways.
void addApplyRows()
{
    QTest::addColumn<bool>("readingOnce");
    QTest::newRow("plan read first") << false;
    QTest::newRow("each page rewritten as read") << true;
}

// One line per problem: "op path:line other".
QStringList problemLines(const Plan &plan)
{
    QStringList out;
    for (const Problem &p : plan.allProblems())
        out << QStringLiteral("%1 %2:%3 %4").arg(QLatin1String(opName(p.op)), QString::fromUtf8(p.path)).arg(p.line)
                   .arg(QString::fromUtf8(p.other));
    return out;
}

} // namespace

class LinksSiteTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void applyRewritesAndUndoGivesBack_data() { addApplyRows(); }
    void applyRewritesAndUndoGivesBack();
    void pageChangedAfterApplyIsLeftByUndo_data() { addApplyRows(); }
    void pageChangedAfterApplyIsLeftByUndo();
    void pageChangedBeforeApplyIsLeft();
    void findingsAloneDoNotFailApply();
    void generatedSiteRoundTrip_data() { addApplyRows(); }
    void generatedSiteRoundTrip();
    void rewritesAsReadJournalEachPageBeforeItChanges();
    void noJournalNoChangeWhenRewritingAsRead();
    void undoRemovesNewBytesLeftBesideAPage();
    void checkNamesPagesAndLines();
    void applyWithoutQuestionReportsAsCheck();

private:
    // Used as XDG_STATE_HOME for the whole run, so journals are written there.
    QTemporaryDir m_state;
};

// Set before any test, because every apply writes its journal under this folder.
void LinksSiteTest::initTestCase()
{
    QVERIFY2(m_state.isValid(), qPrintable(m_state.errorString()));
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
}

// A full run with folders renamed: every name and link byte must be as expected, and undo must
// give back the site exactly.
void LinksSiteTest::applyRewritesAndUndoGivesBack()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QByteArray root = dir.path().toLocal8Bit();
    makeSite(root);
    const QList<QByteArray> before = inventory(root);

    QFETCH(bool, readingOnce);
    Plan plan;
    const ApplyResult result = applyLinks(root, true, readingOnce, plan);
    // With case differences not reported, the only problem is the dangling link in either mode.
    QCOMPARE(problemLines(plan), QStringList{QStringLiteral("dangling Index.HTML:5 Missing.HTML")});
    QVERIFY2(result.ok(), qPrintable(result.error));

    const QList<QByteArray> after = inventory(root);
    // Every name is lowered, along with the symbolic link's target. Bytes outside link values, the
    // commented link, the mailto and the dangling Missing.HTML are unchanged, and Guide keeps mode
    // 640.
    const QList<QByteArray> expected = {
        "css/",
        "css/print.css=h1 { color: black }\n mode 644",
        "css/site.css=@import \"print.css\";\nbody { background: url(../images/back.gif) }\n mode 644",
        "docs/",
        "docs/guide.html=<meta http-equiv=refresh content=\"9; URL=../index.html?From=Guide\">\n"
        "<p style=\"background: url('../images/logo.gif')\">caf\xe9</p>\n"
        "<a href='sub/'>sub</a> <a href=sub/deep.htm>deep</a>\n mode 640",
        "docs/sub/",
        "docs/sub/deep.htm=<a href=\"../../index.html\">home</a>\n mode 644",
        "images/",
        "images/back.gif=GIF89a back mode 644",
        "images/big logo.gif=GIF89a big mode 644",
        "images/logo.gif=GIF89a logo mode 644",
        "index.html=<html><head><base href=\"docs/\"><link rel=stylesheet href=\"/css/site.css\"></head>\n"
        "<body><a href=\"guide.html#Part-Two\">guide</a> <a href=\"../images/logo.gif\">logo</a>\n"
        "<img srcset=\"/images/logo.gif 1x, /images/big%20logo.gif 2x\">\n"
        "<!-- <a href=\"Guide.HTML\"> --><a href=\"MAILTO:Ann@Example.COM\">mail</a>\n"
        "<a href=\"Missing.HTML\">gone</a></body></html>\n mode 644",
        "start.htm->docs/guide.html",
    };
    QCOMPARE(after, expected);

    // Nothing left to do: every link spells its file.
    const Plan again = planFor(root, true, true);
    QCOMPARE(again.fileEdits.size(), 0);
    // The dangling link stays, now reported under the lowered page name.
    QCOMPARE(problemLines(again), QStringList{QStringLiteral("dangling index.html:5 Missing.HTML")});

    QString error;
    const std::optional<Journal> journal = Journal::read(result.journal, &error);
    QVERIFY2(journal, qPrintable(error));
    const UndoResult undone = undo(*journal, {});
    QVERIFY2(undone.ok(), qPrintable(undone.error));
    // Undo must restore names, bytes and modes exactly as inventoried before the run.
    QCOMPARE(inventory(root), before);
}

// Files only, so Docs keeps its name and Guide becomes Docs/guide.html. That page is then
// overwritten by hand before undo.
void LinksSiteTest::pageChangedAfterApplyIsLeftByUndo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    makeSite(root);
    const QByteArray originalDeep = readFile(root + "/Docs/Sub/Deep.HTM");
    QFETCH(bool, readingOnce);
    Plan plan;
    const ApplyResult result = applyLinks(root, false, readingOnce, plan);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The publisher edits a rewritten page after the run.
    writeFile(root + "/Docs/guide.html", "edited by hand\n");

    QString error;
    const std::optional<Journal> journal = Journal::read(result.journal, &error);
    QVERIFY2(journal, qPrintable(error));
    QList<Outcome> outcomes;
    Callbacks cb;
    cb.outcome = [&](const Outcome &o) { outcomes.append(o); };
    const UndoResult undone = undo(*journal, cb);
    // The hand-edited page is the one step undo leaves. Every other step is undone.
    QCOMPARE(undone.left, 1);
    QStringList left;
    for (const Outcome &o : outcomes)
        if (o.status == Status::Left)
            left << QLatin1String(opName(o.op)) + QLatin1Char(' ') + QString::fromUtf8(o.from);
    QCOMPARE(left, QStringList{QStringLiteral("edit Docs/Guide.HTML")});
    // Its name is given back, its bytes are the publisher's.
    QCOMPARE(readFile(root + "/Docs/Guide.HTML"), QByteArray("edited by hand\n"));
    QCOMPARE(readFile(root + "/Docs/Sub/Deep.HTM"), originalDeep);
}

// The plan records edits against the page as read. Prepending a line moves every link in it, so
// apply must leave that page.
void LinksSiteTest::pageChangedBeforeApplyIsLeft()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    makeSite(root);
    const Plan plan = planFor(root, true, false);
    // Changed between the plan and the apply: the link moved.
    QByteArray page = readFile(root + "/Docs/Guide.HTML");
    page.prepend("<p>New first line</p>\n");
    writeFile(root + "/Docs/Guide.HTML", page);
    const ApplyResult result = apply(plan, {});
    QVERIFY(!result.ok());
    QCOMPARE(result.left, 1);
    // The rest of the plan still ran: the page has its new lower-case name, and its bytes are as
    // they were before apply.
    QCOMPARE(readFile(root + "/docs/guide.html"), page);
}

// One dangling and one ambiguous link are findings only. Apply must still succeed and make the one
// sure edit.
void LinksSiteTest::findingsAloneDoNotFailApply()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    writeFile(root + "/index.html", "<a href=\"gone.html\">x</a><a href=\"A.HTML\">a</a>\n");
    writeFile(root + "/a.html", "a\n");
    writeFile(root + "/readme.txt", "1");
    writeFile(root + "/README.TXT", "2");
    writeFile(root + "/b.html", "<a href=\"Readme.Txt\">?</a>\n");
    Plan plan = planFor(root, false, false);
    // The clash of the two readmes is a problem of the names, not of links:
    // leave it out to see the links alone.
    plan.problems.removeIf([](const Problem &p) { return p.op == Op::Clash; });
    // Without renames, the only change left is the link edit in index.html. A.HTML takes the case
    // of a.html, and gone.html stays.
    plan.renames.clear();
    plan.groups.clear();
    QCOMPARE(problemLines(plan).size(), 2);
    const ApplyResult result = apply(plan, {});
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(readFile(root + "/index.html"), QByteArray("<a href=\"gone.html\">x</a><a href=\"a.html\">a</a>\n"));
}

// Pages go three folders deep by hundreds, dir_0 to dir_2.
void LinksSiteTest::generatedSiteRoundTrip()
{
    // The benchmark's site, small: upper-case links to lower-case files.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    const int pages = 300;
    for (int k = 0; k < 10; ++k)
        writeFile(root + "/images/icon_" + QByteArray::number(k) + ".gif", "GIF");
    writeFile(root + "/css/site.css", "body{}");
    writeFile(root + "/js/menu.js", "1");
    for (int p = 0; p < pages; ++p)
        writeFile(root + "/dir_" + QByteArray::number(p / 100) + "/page_" + QByteArray::number(p) + ".html",
                  tw::links::test::sitePage(p, pages, 60));
    const QList<QByteArray> before = inventory(root);

    const Plan check = planFor(root, true, true);
    // Every page needs edits, and each of its 62 links is reported, giving 300 × 62 = 18600
    // problems.
    QCOMPARE(check.fileEdits.size(), pages);
    QCOMPARE(check.problemCount(), pages * 62);   // every link's case differs
    QFETCH(bool, readingOnce);
    Plan plan;
    const ApplyResult result = applyLinks(root, true, readingOnce, plan);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The files are lower case already, so the 300 page rewrites are the only changes counted.
    QCOMPARE(result.done, pages);
    const QByteArray page = readFile(root + "/dir_0/page_0.html");
    // NOT_A_LINK.HTML is page text, not a link, so it keeps its case.
    QVERIFY(!page.contains("DIR_") && !page.contains("PAGE_") && page.contains("NOT_A_LINK.HTML"));
    QCOMPARE(planFor(root, true, true).problemCount(), 0);

    QString error;
    const std::optional<Journal> journal = Journal::read(result.journal, &error);
    QVERIFY2(journal, qPrintable(error));
    QVERIFY(undo(*journal, {}).ok());
    QCOMPARE(inventory(root), before);
}

// Reading once must still write the whole plan to the journal before changing anything, and must
// record each page's step before its bytes change.
void LinksSiteTest::rewritesAsReadJournalEachPageBeforeItChanges()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    makeSite(root);
    Plan plan;
    const ApplyResult result = applyLinks(root, true, true, plan);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // Three pages need edits: Index.HTML, Docs/Guide.HTML and CSS/Site.CSS. Deep.HTM already
    // spells its link.
    QCOMPARE(plan.fileEdits.size(), 3);

    QString error;
    const std::optional<Journal> journal = Journal::read(result.journal, &error);
    QVERIFY2(journal, qPrintable(error));
    QCOMPARE(journal->version, 3);
    QCOMPARE(journal->options, QByteArray("folders,links"));
    // The plan (the relink and the renames) first, synced before any
    // change; then each page as it was rewritten: its line, its edits, and
    // only then its record of being done.
    QCOMPARE(qsizetype(journal->steps.size()), plan.changeCount());
    QCOMPARE(journal->steps.front().kind, JournalStep::Relink);
    QCOMPARE(journal->steps.back().kind, JournalStep::Rewrite);
    QFile f(QFile::decodeName(result.journal));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // The first "\nP " marker must come before the first "\nW " marker.
    const qsizetype planEnd = all.indexOf("\nP ");
    QVERIFY(planEnd > 0 && planEnd < all.indexOf("\nW "));
    for (size_t k = 0; k < journal->steps.size(); ++k) {
        const JournalStep &s = journal->steps[k];
        QCOMPARE(s.state, JournalStep::Done);
        if (s.kind != JournalStep::Rewrite)
            continue;
        // Searching with the step's index and a following space keeps step 1 from matching step
        // 12.
        const qsizetype record = all.indexOf(QByteArray("\nB " + QByteArray::number(qint64(k)) + ' '));
        const qsizetype done = all.indexOf(QByteArray("\nD " + QByteArray::number(qint64(k)) + ' '));
        // Each page's record comes after the plan, and its done record after that.
        QVERIFY(record > planEnd && done > record);
    }
}

void LinksSiteTest::noJournalNoChangeWhenRewritingAsRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    makeSite(root);
    const QList<QByteArray> before = inventory(root);
    // The journal's folder cannot be made: a file stands in its way.
    QTemporaryDir state;
    QVERIFY(state.isValid());
    // A plain file takes the name the journal folder needs, so that folder cannot be created.
    writeFile(state.path().toLocal8Bit() + "/tarnwick", "not a folder");
    const QByteArray kept = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    Plan plan;
    const ApplyResult result = applyLinks(root, true, true, plan);
    // Restored before any check, because a failing check returns at once and would leave the
    // blocked state folder for later tests.
    qputenv("XDG_STATE_HOME", kept);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(result.journal.isEmpty());
    QCOMPARE(result.done, 0);
    // With no journal, nothing may change: no names and no bytes.
    QCOMPARE(inventory(root), before);
}

void LinksSiteTest::undoRemovesNewBytesLeftBesideAPage()
{
    // A run killed while it wrote a page's new bytes beside the page leaves
    // them there; undo removes that file, and only that.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    makeSite(root);
    const QList<QByteArray> before = inventory(root);
    Plan plan;
    const ApplyResult result = applyLinks(root, false, true, plan);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const QByteArray newGuide = readFile(root + "/Docs/guide.html");
    // The journal as a run cut short would have left it: the page's record
    // written, the page not yet replaced.
    const QByteArray cut = result.journal + ".cut";
    // The journal is copied before undo, so the same steps can be replayed against the restored
    // site.
    QVERIFY(QFile::copy(QFile::decodeName(result.journal), QFile::decodeName(cut)));
    QString error;
    std::optional<Journal> journal = Journal::read(result.journal, &error);
    QVERIFY2(journal, qPrintable(error));
    QVERIFY(undo(*journal, {}).ok());
    QCOMPARE(inventory(root), before);

    // A prefix of the page's new bytes beside the page, as a write cut short would leave it.
    writeFile(root + "/Docs/.tarnwick-1a2b-3c4d", newGuide.first(newGuide.size() / 2));
    // Same kind of name, but bytes that are not the page's new bytes.
    writeFile(root + "/Docs/.tarnwick-5e6f-7a8b", "not the page's new bytes");
    // Empty, which is a prefix of any bytes, so undo removes it too.
    writeFile(root + "/Docs/.tarnwick-empty", "");
    journal = Journal::read(cut, &error);
    QVERIFY2(journal, qPrintable(error));
    const UndoResult undone = undo(*journal, {});
    QVERIFY2(undone.ok(), qPrintable(undone.error));
    QVERIFY(!QFile::exists(QFile::decodeName(root + "/Docs/.tarnwick-1a2b-3c4d")));
    QVERIFY(!QFile::exists(QFile::decodeName(root + "/Docs/.tarnwick-empty")));
    // A file whose bytes are not a prefix of the page's new bytes is kept untouched.
    QCOMPARE(readFile(root + "/Docs/.tarnwick-5e6f-7a8b"), QByteArray("not the page's new bytes"));
    QVERIFY(::unlink(QByteArray(root + "/Docs/.tarnwick-5e6f-7a8b").constData()) == 0);
    QCOMPARE(inventory(root), before);
}

// Runs the built program with check --links. Findings make it exit 1.
void LinksSiteTest::checkNamesPagesAndLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    makeSite(root);
    QProcess check;
    check.start(QStringLiteral(TW_SITE_PROGRAM), {QStringLiteral("check"), QStringLiteral("--links"), dir.path()});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 1);
    const QString out = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("dangling Index.HTML:5 -> Missing.HTML")), qPrintable(out));
    // The case difference is reported by page and line, even though the link resolves when case is
    // ignored.
    QVERIFY2(out.contains(QStringLiteral("Index.HTML:2 -> ../images/LOGO.GIF")), qPrintable(out));
    // Guide's four links needing case changes are summed into one edit line.
    QVERIFY2(out.contains(QStringLiteral("edit Docs/Guide.HTML: 4 links")), qPrintable(out));

    // A clean site: nothing to say, exit 0.
    QTemporaryDir clean;
    QVERIFY(clean.isValid());
    writeFile(clean.path().toLocal8Bit() + "/index.html", "<a href=\"a.html\">a</a>\n");
    writeFile(clean.path().toLocal8Bit() + "/a.html", "<a href=\"index.html#top\">i</a>\n");
    check.start(QStringLiteral(TW_SITE_PROGRAM), {QStringLiteral("check"), QStringLiteral("--links"), clean.path()});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 0);
}

void LinksSiteTest::applyWithoutQuestionReportsAsCheck()
{
    // apply --yes rewrites each page as it reads it; what it says is in the
    // order of a planned apply: findings, then the changes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = dir.path().toLocal8Bit();
    makeSite(root);
    QProcess apply;
    apply.start(QStringLiteral(TW_SITE_PROGRAM),
                {QStringLiteral("apply"), QStringLiteral("--links"), QStringLiteral("--folders"), QStringLiteral("--yes"),
                 dir.path()});
    QVERIFY(apply.waitForFinished(60000));
    const QString out = QString::fromUtf8(apply.readAllStandardOutput());
    QVERIFY2(apply.exitCode() == 0, qPrintable(out + QString::fromUtf8(apply.readAllStandardError())));
    const qsizetype dangling = out.indexOf(QStringLiteral("dangling Index.HTML:5 -> Missing.HTML"));
    const qsizetype edit = out.indexOf(QStringLiteral("Docs/Guide.HTML: 4 links"));
    const qsizetype rename = out.indexOf(QStringLiteral("Docs/Guide.HTML -> docs/guide.html"));
    // Findings come first, then the page edits, then the renames, each located by the first
    // occurrence of its text.
    QVERIFY2(dangling >= 0 && edit > dangling && rename > edit, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("\n17 changed, 0 left, 0 failed")), qPrintable(out));

    // What is left for check is the dangling link alone.
    QProcess check;
    check.start(QStringLiteral(TW_SITE_PROGRAM), {QStringLiteral("check"), QStringLiteral("--links"), dir.path()});
    QVERIFY(check.waitForFinished(60000));
    const QString left = QString::fromUtf8(check.readAllStandardOutput());
    QCOMPARE(check.exitCode(), 1);
    // The dangling link remains, under the page's new name. With every other link fixed, nothing
    // is left to edit.
    QVERIFY2(left.startsWith(QStringLiteral("dangling index.html:5 -> Missing.HTML: leads to nothing\n")), qPrintable(left));
    QVERIFY2(!left.contains(QStringLiteral("edit")), qPrintable(left));
}

QTEST_GUILESS_MAIN(LinksSiteTest)
#include "tst_links_site.moc"
