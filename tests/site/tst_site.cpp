// The whole-site engine in one process: scan and plan on real folders,
// apply and undo with an inventory of every name and byte before and
// after, the journal read back whole, cut short and damaged, and the
// redirect rules.

#include "apply.h"
#include "journal.h"
#include "links.h"
#include "plan.h"
#include "redirects.h"
#include "scan.h"
#include "site_tree.h"
#include "undo.h"

#include <QtTest>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw::site;
using tw::test::inventory;
using tw::test::joinedInventory;
using tw::test::layOut;

namespace {

// What a run reported, one line per outcome: "<status> <op> <from> -> <to>".
struct Recorder {
    // Each line reads "<status> <op> <from>", with " -> <to>" added only when the outcome has a
    // target, so "done rename A.TXT -> a.txt" has an arrow and a left undecodable name has none.
    QList<QByteArray> lines;
    // The outcome hook captures this and appends to lines, so the Recorder must outlive any run it
    // is handed to.
    Callbacks callbacks()
    {
        Callbacks cb;
        cb.outcome = [this](const Outcome &o) {
            lines << QByteArray(statusName(o.status)) + ' ' + opName(o.op) + ' ' + o.from
                    + (o.to.isEmpty() ? QByteArray() : " -> " + o.to);
        };
        return cb;
    }
    // Sorts a copy so that reports can be compared by content whatever order the run emitted them
    // in; lines keeps the emitted order for tests that check ordering.
    QByteArray sorted() const
    {
        QList<QByteArray> l = lines;
        std::sort(l.begin(), l.end());
        return l.join('\n');
    }
};

// Scans root with the given exclude globs and builds a plan from the scanned tree; folders decides
// whether folder names are planned for lowering as well as file names. A failed scan stops the
// whole test binary through qFatal instead of failing only the current test.
Plan planOf(const QByteArray &root, bool folders, const QList<QByteArray> &excludes = {})
{
    ScanOptions so;
    so.excludes = excludes;
    ScanResult s = scan(root, so);
    if (!s.tree)
        qFatal("scan failed: %s", qPrintable(s.error));
    PlanOptions po;
    po.folders = folders;
    // The scanned tree is moved into the plan, which owns it from then on.
    return makePlan(std::move(*s.tree), po);
}

// A journal line with its checksum.
QByteArray sealed(const QByteArray &body)
{
    // The checksum is crc32 of the body in lowercase hex, left-padded with zeros to eight digits,
    // so a crc of 0x1a2b is written "00001a2b". Lines built this way pass the reader's check, as
    // the relabelled and rewritten journals further down show.
    return body + " *" + QByteArray::number(crc32(body), 16).rightJustified(8, '0');
}

// Rewrites a journal's first line to say it is of another version.
void relabelJournal(const QByteArray &file, int version)
{
    QFile f(QFile::decodeName(file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray all = f.readAll();
    f.close();
    // Everything from the first newline onwards is kept, so only the header line changes and every
    // later line keeps its own checksum.
    all = sealed("TARNWICK-JOURNAL " + QByteArray::number(version)) + all.mid(all.indexOf('\n'));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(all);
}

// The site is a child folder of the temporary one, created by init, so the temporary folder itself
// is never the site root.
QByteArray rootOf(const QTemporaryDir &dir)
{
    return QFile::encodeName(dir.path()) + "/site";
}

// A site with a bit of everything the engine must leave alone.
const QList<QByteArray> kMixedSite = {
    "DOCS/Guide.HTML=guide",
    "DOCS/Deep/Deeper/Deepest/LEAF.TXT=leaf",
    "DOCS/Deep/Deeper/ALSO.TXT=also",
    "README.TXT=upper",
    "readme.txt=lower",
    "A.GIF=one",
    "a.Gif=two",
    "caf\xE9.HTML=latin1",
    "Caf\xC3\xA9/MENU.HTM=menu",
    ".Hidden=hidden",
    ".git/HEAD=ref",
    ".git/Objects/AB=obj",
    "CVS/Entries=cvs",
    "Cgi-Bin/RUN.PL=run",
    "Logo.PNG->DOCS/Guide.HTML",
    "Pics/",
    "ALREADY/lower.txt=ok",
};

} // namespace

// Each test runs against a fresh, empty site folder, and the XDG state folder stays the same
// throughout the run.
class TestSite : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any test, and points XDG_STATE_HOME at m_state so that anything the engine
    // keeps under that folder is written to a throwaway place.
    void initTestCase();
    void init();
    void cleanup();
    void excludeGlobs_data();
    void excludeGlobs();
    void loweringRule_data();
    void loweringRule();
    void planOfMixedSite_data();
    void planOfMixedSite();
    void checkChangesNothing();
    void applyLowersEveryLevel();
    void entriesChangedBeforeTheirTurnAreLeft();
    void undoGivesBackTheExactTree();
    void undoLeavesWhatChangedSince();
    void cancelStopsBetweenStepsAndUndoCompletes();
    void fileEditsAreMadeAndUndone();
    void fileChangedMeanwhileIsLeft();
    void journalOfVersionOneIsUndone();
    void journalOfVersionTwoHasNoPagesAfterItsPlan();
    void journalCutShortIsUsable();
    void journalDamagedInsideIsRefused();
    void journalWriterForSingleRenames();
    void lockKeepsRunsApart();
    void redirectRules();
    void siteThatCannotBeRead();

private:
    // Lives for the whole run because XDG_STATE_HOME keeps pointing at it after initTestCase.
    QTemporaryDir m_state;
    // Replaced in init before every test and data row; replacing the pointer destroys the previous
    // QTemporaryDir, which removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the site folder inside m_dir, held as bytes because the engine takes paths as bytes.
    QByteArray m_root;
};

void TestSite::initTestCase()
{
    QVERIFY2(m_state.isValid(), qPrintable(m_state.errorString()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
}

void TestSite::init()
{
    // A new temporary folder for each test gives each test a different site path, so a site, lock
    // or journal from one test cannot be mistaken for another's.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    m_root = rootOf(*m_dir);
    // mkdir must return 0; a freshly made temporary folder cannot already hold "site".
    QCOMPARE(::mkdir(m_root.constData(), 0755), 0);
}

void TestSite::cleanup()
{
    // Removes the site tree whatever state the test left it in: renamed, linked, partly undone or
    // with changed modes.
    tw::test::removeTree(m_root);
}

// ---------------------------------------------------------------- rules

void TestSite::excludeGlobs_data()
{
    // Each row states whether one exclude glob matches one path given relative to the site root.
    QTest::addColumn<QByteArray>("glob");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("matches");
    QTest::newRow("dir/** covers the folder") << QByteArray("cgi-bin/**") << QByteArray("cgi-bin") << true;
    QTest::newRow("dir/** covers what it holds") << QByteArray("cgi-bin/**") << QByteArray("cgi-bin/a/b.pl") << true;
    QTest::newRow("dir/** not a sibling") << QByteArray("cgi-bin/**") << QByteArray("cgi-bin2/x") << false;
    QTest::newRow("anchored at DIR") << QByteArray("cgi-bin/**") << QByteArray("site/cgi-bin/x") << false;
    QTest::newRow("leading slash") << QByteArray("/Docs/*.PDF") << QByteArray("Docs/A.PDF") << true;
    QTest::newRow("* stays in one name") << QByteArray("Docs/*.PDF") << QByteArray("Docs/x/A.PDF") << false;
    QTest::newRow("**/ across names") << QByteArray("Docs/**/A.PDF") << QByteArray("Docs/x/y/A.PDF") << true;
    QTest::newRow("**/ also none") << QByteArray("Docs/**/A.PDF") << QByteArray("Docs/A.PDF") << true;
    // A glob without a slash is tried against the last name at any depth. Matching is case
    // sensitive, [..] and [!..] classes each take one character, and a glob holding a byte that is
    // not UTF-8 still matches byte for byte.
    QTest::newRow("bare name at any depth") << QByteArray("*.PDF") << QByteArray("a/b/C.PDF") << true;
    QTest::newRow("case counts") << QByteArray("*.pdf") << QByteArray("C.PDF") << false;
    QTest::newRow("class") << QByteArray("[A-C]?.TXT") << QByteArray("B1.TXT") << true;
    QTest::newRow("negated class") << QByteArray("[!A-C]?.TXT") << QByteArray("B1.TXT") << false;
    QTest::newRow("odd bytes") << QByteArray("caf\xE9*") << QByteArray("x/caf\xE9.html") << true;
}

void TestSite::excludeGlobs()
{
    QFETCH(QByteArray, glob);
    QFETCH(QByteArray, path);
    QFETCH(bool, matches);
    // excludeMatches takes both the glob and the path as raw bytes.
    QCOMPARE(excludeMatches(glob, path), matches);
}

void TestSite::loweringRule_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("lowered");   // "<invalid>" when it cannot be lowered
    // Valid UTF-8 names, ASCII or not, are lowered character by character. A name holding a stray
    // byte or an overlong encoding is not valid UTF-8 and gives no result.
    QTest::newRow("ascii") << QByteArray("Read Me.TXT") << QByteArray("read me.txt");
    QTest::newRow("unicode") << QByteArray("\xC3\x84RGER.DOC") << QByteArray("\xC3\xA4rger.doc");
    QTest::newRow("greek") << QByteArray("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91") << QByteArray("\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1");
    QTest::newRow("latin-1 byte") << QByteArray("CAF\xE9") << QByteArray("<invalid>");
    QTest::newRow("overlong form") << QByteArray("A\xC0\xAF") << QByteArray("<invalid>");
}

void TestSite::loweringRule()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, lowered);
    // loweredName returns an optional that is empty when the name cannot be lowered; value_or
    // turns that into the "<invalid>" marker used by the rows.
    QCOMPARE(loweredName(name).value_or("<invalid>"), lowered);
}

// ---------------------------------------------------------------- plan

void TestSite::planOfMixedSite_data()
{
    // Each row scans kMixedSite with one folders setting and one exclude list, and gives the
    // sorted report lines the plan must produce.
    QTest::addColumn<bool>("folders");
    QTest::addColumn<QList<QByteArray>>("excludes");
    QTest::addColumn<QByteArray>("expected");   // sorted report lines

    // With files only, names whose lowered forms collide are all left as clashes (README.TXT with
    // readme.txt, A.GIF with a.Gif), and the name that is not UTF-8 is left undecodable. Names
    // already lowercase, .git and CVS (their contents are lowercase or excluded), ALREADY and Pics
    // get no line at all. The link Logo.PNG is renamed like a file.
    QTest::newRow("files") << false << QList<QByteArray>{}
        << QByteArray("left clash A.GIF -> a.gif\n"
                      "left clash README.TXT -> readme.txt\n"
                      "left clash a.Gif -> a.gif\n"
                      "left undecodable caf\xE9.HTML\n"
                      "planned rename .Hidden -> .hidden\n"
                      "planned rename Caf\xC3\xA9/MENU.HTM -> Caf\xC3\xA9/menu.htm\n"
                      "planned rename Cgi-Bin/RUN.PL -> Cgi-Bin/run.pl\n"
                      "planned rename DOCS/Deep/Deeper/ALSO.TXT -> DOCS/Deep/Deeper/also.txt\n"
                      "planned rename DOCS/Deep/Deeper/Deepest/LEAF.TXT -> DOCS/Deep/Deeper/Deepest/leaf.txt\n"
                      "planned rename DOCS/Guide.HTML -> DOCS/guide.html\n"
                      "planned rename Logo.PNG -> logo.png");
    QTest::newRow("folders too, cgi-bin excluded") << true << QList<QByteArray>{"Cgi-Bin/**"}
        << QByteArray("left clash A.GIF -> a.gif\n"
                      "left clash README.TXT -> readme.txt\n"
                      "left clash a.Gif -> a.gif\n"
                      "left undecodable caf\xE9.HTML\n"
                      "planned rename .Hidden -> .hidden\n"
                      "planned rename ALREADY -> already\n"
                      "planned rename Caf\xC3\xA9 -> caf\xC3\xA9\n"
                      "planned rename Caf\xC3\xA9/MENU.HTM -> caf\xC3\xA9/menu.htm\n"
                      "planned rename DOCS -> docs\n"
                      "planned rename DOCS/Deep -> docs/deep\n"
                      "planned rename DOCS/Deep/Deeper -> docs/deep/deeper\n"
                      "planned rename DOCS/Deep/Deeper/ALSO.TXT -> docs/deep/deeper/also.txt\n"
                      "planned rename DOCS/Deep/Deeper/Deepest -> docs/deep/deeper/deepest\n"
                      "planned rename DOCS/Deep/Deeper/Deepest/LEAF.TXT -> docs/deep/deeper/deepest/leaf.txt\n"
                      "planned rename DOCS/Guide.HTML -> docs/guide.html\n"
                      "planned rename Logo.PNG -> logo.png\n"
                      "planned rename Pics -> pics");
    // A bare glob applies at any depth: *.TXT removes README.TXT's clash and both deep TXT
    // renames, and Logo.* removes the link. readme.txt is then left with no partner and, being
    // lowercase already, gets no line.
    QTest::newRow("excluded by name anywhere") << false << QList<QByteArray>{"*.TXT", "Logo.*"}
        << QByteArray("left clash A.GIF -> a.gif\n"
                      "left clash a.Gif -> a.gif\n"
                      "left undecodable caf\xE9.HTML\n"
                      "planned rename .Hidden -> .hidden\n"
                      "planned rename Caf\xC3\xA9/MENU.HTM -> Caf\xC3\xA9/menu.htm\n"
                      "planned rename Cgi-Bin/RUN.PL -> Cgi-Bin/run.pl\n"
                      "planned rename DOCS/Guide.HTML -> DOCS/guide.html");
}

void TestSite::planOfMixedSite()
{
    QFETCH(bool, folders);
    QFETCH(QList<QByteArray>, excludes);
    QFETCH(QByteArray, expected);
    // init runs before every data row, so each row lays out the site in a new, empty folder.
    layOut(m_root, kMixedSite);
    const Plan plan = planOf(m_root, folders, excludes);
    Recorder r;
    // The plan's outcomes are fed through the recorder so they can be compared as sorted lines.
    plan.report(r.callbacks());
    QCOMPARE(r.sorted(), expected);
    // Everything inside a folder comes before the folder (deepest first),
    // and the order is the order apply keeps.
    QList<QByteArray> order;
    // Each group is a slice of renames starting at index first and holding count entries; walking
    // the groups in order rebuilds the exact order apply will follow.
    for (const RenameGroup &g : plan.groups) {
        for (std::uint32_t i = g.first; i < g.first + g.count; ++i)
            order << plan.tree.path(plan.renames[i].entry);
    }
    for (qsizetype i = 0; i < order.size(); ++i) {
        for (qsizetype k = i + 1; k < order.size(); ++k)
            QVERIFY2(!order[k].startsWith(QByteArray(order[i] + '/')), QByteArray(order[k] + " comes after " + order[i]).constData());
    }
}

void TestSite::checkChangesNothing()
{
    // Planning with folders on must leave every name and byte as it was and write no journal, even
    // though the plan has changes.
    layOut(m_root, kMixedSite);
    const QByteArray before = joinedInventory(m_root);
    const Plan plan = planOf(m_root, true);
    QVERIFY(plan.changeCount() > 0);
    QCOMPARE(joinedInventory(m_root), before);
    QVERIFY(listJournals(m_root).isEmpty());
}

// ---------------------------------------------------------------- apply

void TestSite::applyLowersEveryLevel()
{
    layOut(m_root, kMixedSite);
    const Plan plan = planOf(m_root, true, {"Cgi-Bin/**"});
    Recorder r;
    // Applies the same plan as the folders-with-exclude row of planOfMixedSite.
    const ApplyResult result = apply(plan, r.callbacks());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // 13 is the number of planned rename lines in the folders-with-exclude row, and 4 is the three
    // clashes plus the undecodable name. ok() is false because entries were left, even though none
    // failed.
    QCOMPARE(result.done, qint64(13));
    QCOMPARE(result.left, qint64(4));   // the clashes and the undecodable name
    QCOMPARE(result.failed, qint64(0));
    QVERIFY(!result.ok());
    // The clashing names, the undecodable name, .git, CVS and the excluded Cgi-Bin are all exactly
    // as they were laid out.
    QCOMPARE(QByteArray(joinedInventory(m_root)),
             QByteArray(".git/\n.git/HEAD=ref\n.git/Objects/\n.git/Objects/AB=obj\n"
                        ".hidden=hidden\nA.GIF=one\nCVS/\nCVS/Entries=cvs\nCgi-Bin/\nCgi-Bin/RUN.PL=run\n"
                        "README.TXT=upper\na.Gif=two\nalready/\nalready/lower.txt=ok\n"
                        "caf\xC3\xA9/\ncaf\xC3\xA9/menu.htm=menu\ncaf\xE9.HTML=latin1\n"
                        "docs/\ndocs/deep/\ndocs/deep/deeper/\ndocs/deep/deeper/also.txt=also\n"
                        "docs/deep/deeper/deepest/\ndocs/deep/deeper/deepest/leaf.txt=leaf\n"
                        "docs/guide.html=guide\n"
                        "logo.png->DOCS/Guide.HTML\n"   // the link's own name lowered, its target never touched
                        "pics/\nreadme.txt=lower"));
    // Reported as done, in the plan's order.
    QCOMPARE(r.lines.size(), 13);
    // contains, not index order, because only the membership of this line is checked here.
    QVERIFY(r.lines.contains("done rename DOCS/Deep/Deeper/Deepest/LEAF.TXT -> docs/deep/deeper/deepest/leaf.txt"));
    // The journal says so too.
    QString error;
    // result.journal is the journal file this run wrote.
    const auto j = Journal::read(result.journal, &error);
    QVERIFY2(j, qPrintable(error));
    // The journal lives outside the site folder, so it never shows up in the site's own inventory.
    QVERIFY(!QFile::decodeName(result.journal).startsWith(QFile::decodeName(m_root)));
    QCOMPARE(j->site, m_root);
    QCOMPARE(j->state(), Journal::State::Complete);
    // 13 changes recorded, matching result.done.
    QCOMPARE(j->changeCount(), qsizetype(13));
    for (const JournalStep &s : j->steps)
        QCOMPARE(s.state, JournalStep::Done);
    // A second apply finds nothing more to do.
    const Plan again = planOf(m_root, true, {"Cgi-Bin/**"});
    QCOMPARE(again.changeCount(), qsizetype(0));
}

void TestSite::entriesChangedBeforeTheirTurnAreLeft()
{
    // Six files plus the DIR folder make seven planned renames. STAYS.TXT is the only entry left
    // untouched before the apply.
    layOut(m_root, {"GONE.TXT=1", "MOVED.TXT=2", "SWAPPED.TXT=3", "TAKEN.TXT=4", "STAYS.TXT=5", "DIR/IN.TXT=6"});
    const Plan plan = planOf(m_root, true);
    // Between the scan and the renames: one removed, one renamed, one
    // replaced by another file of the same name, one whose new name
    // another entry took, one folder turned into a link.
    QCOMPARE(::unlink(QByteArray(m_root + "/GONE.TXT").constData()), 0);
    QCOMPARE(::rename(QByteArray(m_root + "/MOVED.TXT").constData(), QByteArray(m_root + "/ELSEWHERE.TXT").constData()), 0);
    // taken.txt takes TAKEN.TXT's new name. NEW.TMP then replaces SWAPPED.TXT, so that name now
    // holds a different file. KEEP.TMP was never scanned and must stay as it is.
    layOut(m_root, {"KEEP.TMP=x", "NEW.TMP=new", "taken.txt=other"});
    QCOMPARE(::rename(QByteArray(m_root + "/NEW.TMP").constData(), QByteArray(m_root + "/SWAPPED.TXT").constData()), 0);
    QCOMPARE(::rename(QByteArray(m_root + "/DIR").constData(), QByteArray(m_root + "/REAL").constData()), 0);
    // DIR now names a link to REAL, so both the folder rename and the rename of IN.TXT below it
    // must be left.
    layOut(m_root, {"DIR->REAL"});
    Recorder r;
    const ApplyResult result = apply(plan, r.callbacks());
    // Of the seven renames only stays.txt is done. The other six are left, and an entry that
    // changed is counted as left rather than failed.
    QCOMPARE(result.done, qint64(1));
    QCOMPARE(result.failed, qint64(0));
    QCOMPARE(result.left, qint64(6));
    // The changed entries are all found under the names the test gave them, and the link DIR still
    // points to REAL.
    QCOMPARE(joinedInventory(m_root), QByteArray("DIR->REAL\nELSEWHERE.TXT=2\nKEEP.TMP=x\nREAL/\nREAL/IN.TXT=6\n"
                                                 "SWAPPED.TXT=new\nTAKEN.TXT=4\nstays.txt=5\ntaken.txt=other"));
    const QByteArray report = r.sorted();
    QVERIFY2(report.contains("left rename GONE.TXT -> gone.txt"), report);
    QVERIFY2(report.contains("left rename MOVED.TXT -> moved.txt"), report);
    QVERIFY2(report.contains("left rename SWAPPED.TXT -> swapped.txt"), report);
    QVERIFY2(report.contains("left rename TAKEN.TXT -> taken.txt"), report);
    QVERIFY2(report.contains("left rename DIR/IN.TXT -> dir/in.txt"), report);
    QVERIFY2(report.contains("left rename DIR -> dir"), report);
}

// ---------------------------------------------------------------- undo

void TestSite::undoGivesBackTheExactTree()
{
    layOut(m_root, kMixedSite);
    const QByteArray before = joinedInventory(m_root);
    // Empty callbacks: nothing is reported and there is no cancel flag.
    const ApplyResult applied = apply(planOf(m_root, true), {});
    QVERIFY(applied.done > 0);
    QVERIFY(joinedInventory(m_root) != before);

    // Fetches the newest journal for this site.
    std::optional<Journal> j = latestJournal(m_root, false, nullptr);
    QVERIFY(j);
    Recorder r;
    const UndoResult undone = undo(*j, r.callbacks());
    QVERIFY2(undone.ok(), r.sorted().constData());
    QCOMPARE(undone.done, applied.done);
    // The tree is back name for name and byte for byte, including the clashes and the link that
    // apply left alone.
    QCOMPARE(joinedInventory(m_root), before);
    // Shallowest first: each folder is back before what it holds.
    QVERIFY(r.lines.indexOf("done rename docs -> DOCS") < r.lines.indexOf("done rename DOCS/guide.html -> DOCS/Guide.HTML"));

    // Marked undone: the same journal again changes nothing.
    j = Journal::read(j->file, nullptr);
    QCOMPARE(j->state(), Journal::State::Undone);
    const UndoResult again = undo(*j, {});
    QVERIFY(again.alreadyUndone);
    QCOMPARE(again.done, qint64(0));
    // Once undone, the journal is no longer returned by latestJournal with these arguments.
    QVERIFY(!latestJournal(m_root, false, nullptr));
}

void TestSite::undoLeavesWhatChangedSince()
{
    // Five files plus DIR make six renames, all done by the apply.
    layOut(m_root, {"RENAMED.TXT=1", "REMOVED.TXT=2", "REUSED.TXT=3", "PLAIN.TXT=4", "DIR/IN.TXT=5"});
    const ApplyResult applied = apply(planOf(m_root, true), {});
    QCOMPARE(applied.done, qint64(6));
    // After the apply: renamed again, removed, a new entry under the old name.
    QCOMPARE(::rename(QByteArray(m_root + "/renamed.txt").constData(), QByteArray(m_root + "/other.txt").constData()), 0);
    QCOMPARE(::unlink(QByteArray(m_root + "/removed.txt").constData()), 0);
    layOut(m_root, {"REUSED.TXT=new"});
    const auto j = latestJournal(m_root, false, nullptr);
    QVERIFY(j);
    Recorder r;
    const UndoResult result = undo(*j, r.callbacks());
    // renamed.txt and removed.txt no longer exist, and REUSED.TXT is taken by a new file, so those
    // three are left. PLAIN.TXT, DIR/IN.TXT and DIR are put back, and nothing fails.
    QCOMPARE(result.done, qint64(3));
    QCOMPARE(result.left, qint64(3));
    QCOMPARE(result.failed, qint64(0));
    QCOMPARE(joinedInventory(m_root), QByteArray("DIR/\nDIR/IN.TXT=5\nPLAIN.TXT=4\nREUSED.TXT=new\nother.txt=1\nreused.txt=3"));
    const QByteArray report = r.sorted();
    QVERIFY2(report.contains("left rename renamed.txt -> RENAMED.TXT"), report);
    QVERIFY2(report.contains("left rename removed.txt -> REMOVED.TXT"), report);
    QVERIFY2(report.contains("left rename reused.txt -> REUSED.TXT"), report);
}

void TestSite::cancelStopsBetweenStepsAndUndoCompletes()
{
    QList<QByteArray> entries;
    // 40 folders, each holding one file, give 80 renames with folders on.
    for (int i = 0; i < 40; ++i)
        entries << "F" + QByteArray::number(i) + "/NAME" + QByteArray::number(i) + ".TXT=" + QByteArray::number(i);
    layOut(m_root, entries);
    const QByteArray before = joinedInventory(m_root);
    std::atomic_bool stop{false};
    int seen = 0;
    Callbacks cb;
    cb.cancel = &stop;
    // The flag is raised on the tenth outcome; apply stops between steps, so exactly 10 renames
    // are done.
    cb.outcome = [&](const Outcome &) {
        if (++seen == 10)
            stop = true;
    };
    const ApplyResult result = apply(planOf(m_root, true), cb);
    QVERIFY(result.cancelled);
    QCOMPARE(result.done, qint64(10));
    auto j = Journal::read(result.journal, nullptr);
    QVERIFY(j);
    // A cancelled run's journal reads as Interrupted, not Complete.
    QCOMPARE(j->state(), Journal::State::Interrupted);
    const UndoResult undone = undo(*j, {});
    QVERIFY(undone.ok());
    QCOMPARE(undone.done, qint64(10));
    // The 10 done and the 70 never carried out together account for all 80 steps; undo reverses
    // only the first 10.
    QCOMPARE(undone.notDone, qint64(70));
    QCOMPARE(joinedInventory(m_root), before);
}

// ---------------------------------------------------------------- file edits

void TestSite::fileEditsAreMadeAndUndone()
{
    // Bytes that are not UTF-8 around the edits survive as they are.
    const QByteArray page = "<a href=\"Images/LOGO.GIF\">caf\xE9</a><img src=Images/LOGO.GIF>\r\n";
    layOut(m_root, {"INDEX.HTM=" + page, "Images/LOGO.GIF=gif"});
    // A mode other than the usual one checks that rewriting the page keeps its permission bits,
    // both after apply and after undo.
    QCOMPARE(::chmod(QByteArray(m_root + "/INDEX.HTM").constData(), 0640), 0);
    const QByteArray before = joinedInventory(m_root);
    Plan plan = planOf(m_root, true);
    FileEdit edit;
    edit.path = "INDEX.HTM";
    // Byte offset of the second link, in the src attribute.
    const qsizetype second = page.lastIndexOf("Images/LOGO.GIF");
    // Each edit gives a byte offset, the bytes expected there and their replacement. Offset 9 is
    // just past the nine bytes <a href=", where the first link starts.
    edit.edits = {{9, "Images/LOGO.GIF", "images/logo.gif"}, {second, "Images/LOGO.GIF", "images/logo.gif"}};
    edit.reason = QStringLiteral("2 links");
    // The edit is added to the plan after planning. Its path is the name before renaming, yet
    // apply still renames INDEX.HTM and Images as well.
    plan.fileEdits << edit;
    Recorder r;
    const ApplyResult result = apply(plan, r.callbacks());
    QVERIFY2(result.ok(), QByteArray(result.error.toUtf8() + r.sorted()).constData());
    QCOMPARE(joinedInventory(m_root), QByteArray("images/\nimages/logo.gif=gif\nindex.htm=<a href=\"images/logo.gif\">caf\xE9</a>"
                                                 "<img src=images/logo.gif>\r\n"));
    struct stat st;
    QCOMPARE(::stat(QByteArray(m_root + "/index.htm").constData(), &st), 0);
    // Permission bits are compared without the file-type bits.
    QCOMPARE(int(st.st_mode & 07777), 0640);

    const auto j = Journal::read(result.journal, nullptr);
    QVERIFY(j);
    // The journal keeps the edits, not a copy of the page.
    QCOMPARE(j->version, 3);
    QByteArray editBytes;
    // Step 0 holds the page edits, and the offsets and bytes come back exactly as they were given.
    const QList<ByteEdit> edits = j->steps[0].edits(&editBytes);
    QCOMPARE(edits.size(), 2);
    QCOMPARE(edits[1].offset, second);
    QCOMPARE(edits[1].original, QByteArray("Images/LOGO.GIF"));
    QCOMPARE(edits[1].replacement, QByteArray("images/logo.gif"));
    // No whole-page copy is kept for step 0, as the comment above says.
    QVERIFY(!QFile::exists(QFile::decodeName(j->backupPath(0))));
    QVERIFY(undo(*j, {}).ok());
    QCOMPARE(joinedInventory(m_root), before);
    QCOMPARE(::stat(QByteArray(m_root + "/INDEX.HTM").constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
}

void TestSite::fileChangedMeanwhileIsLeft()
{
    layOut(m_root, {"PAGE.HTM=<a href=X.HTM>", "X.HTM=x"});
    Plan plan = planOf(m_root, false);
    // The fields after path are given -1 and empty as shown. The edit expects X.HTM at offset 8,
    // just past the eight bytes <a href=.
    plan.fileEdits << FileEdit{"PAGE.HTM", -1, -1, {{8, "X.HTM", "x.htm"}}, {}, {}};
    // The extra space moves X.HTM to offset 9, so the bytes at offset 8 no longer match and the
    // edit is left. The page's own rename still goes ahead, as page.htm in the inventory shows.
    layOut(m_root, {"PAGE.HTM=<a  href=X.HTM>"});   // edited after the check
    Recorder r;
    const ApplyResult result = apply(plan, r.callbacks());
    QCOMPARE(result.left, qint64(1));
    QVERIFY2(r.sorted().contains("left edit PAGE.HTM"), r.sorted().constData());
    QCOMPARE(joinedInventory(m_root), QByteArray("page.htm=<a  href=X.HTM>\nx.htm=x"));

    // After an apply, a page changed again is left by undo.
    layOut(m_root, {"B.HTM=<a href=X.HTM>"});
    Plan second = planOf(m_root, false);
    second.fileEdits << FileEdit{"B.HTM", -1, -1, {{8, "X.HTM", "x.htm"}}, {}, {}};
    // Two steps: renaming B.HTM and editing it. page.htm and x.htm are already lowercase.
    const ApplyResult applied = apply(second, {});
    QCOMPARE(applied.done, qint64(2));
    // Overwriting b.htm means the bytes at offset 8 no longer hold the replacement, so undo leaves
    // the edit but still renames the file back to B.HTM.
    layOut(m_root, {"b.htm=edited by hand"});
    const auto j = Journal::read(applied.journal, nullptr);
    Recorder u;
    const UndoResult undone = undo(*j, u.callbacks());
    QCOMPARE(undone.left, qint64(1));
    QVERIFY2(u.sorted().contains("left edit B.HTM"), u.sorted().constData());
    QCOMPARE(joinedInventory(m_root), QByteArray("B.HTM=edited by hand\npage.htm=<a  href=X.HTM>\nx.htm=x"));
}

// ---------------------------------------------------------------- journal

void TestSite::journalOfVersionOneIsUndone()
{
    // A journal of the first version kept each rewritten page whole beside
    // it and SHA-256 digests, without edits: still undone byte for byte.
    const QByteArray page = "<a href=X.HTM>x</a>\xE9\n";
    layOut(m_root, {"PAGE.HTM=" + page, "X.HTM=x"});
    const QByteArray before = joinedInventory(m_root);
    Plan plan = planOf(m_root, false);
    plan.fileEdits << FileEdit{"PAGE.HTM", -1, -1, {{8, "X.HTM", "x.htm"}}, {}, {}};
    const ApplyResult applied = apply(plan, {});
    QVERIFY2(applied.ok(), qPrintable(applied.error));
    const QByteArray rewritten = "<a href=x.htm>x</a>\xE9\n";

    // The same run as the first version wrote it.
    QFile f(QFile::decodeName(applied.journal));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    auto sha256 = [](const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); };
    bool sawRewrite = false;
    // Rewrites the header as version 1 and replaces the step line that starts with "B 0 " by one
    // carrying the SHA-256 hex digests of the page before and after. Both lines are resealed so
    // their checksums hold, and all other lines are kept.
    for (QByteArray &line : lines) {
        if (line.startsWith("TARNWICK-JOURNAL ")) {
            line = sealed("TARNWICK-JOURNAL 1");
        } else if (line.startsWith("B 0 ")) {
            line = sealed(QByteArray("B 0 " + sha256(page) + ' ' + sha256(rewritten)));
            sawRewrite = true;
        }
    }
    // Fails if the journal had no line of that form to rewrite.
    QVERIFY(sawRewrite);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join('\n'));
    f.close();
    QString error;
    const auto j = Journal::read(applied.journal, &error);
    QVERIFY2(j, qPrintable(error));
    QCOMPARE(j->version, 1);
    // Version 1 kept the page's original bytes in a folder named after the journal with ".d"
    // appended; the test creates it and writes the original page at the path backupPath(0) gives.
    QVERIFY(QDir().mkpath(QFile::decodeName(applied.journal + ".d")));
    QFile backup(QFile::decodeName(j->backupPath(0)));
    QVERIFY(backup.open(QIODevice::WriteOnly));
    backup.write(page);
    backup.close();
    const UndoResult undone = undo(*j, {});
    QVERIFY2(undone.ok(), qPrintable(undone.error));
    // Three steps: two renames and restoring the page.
    QCOMPARE(undone.done, qint64(3));
    QCOMPARE(joinedInventory(m_root), before);
}

void TestSite::journalOfVersionTwoHasNoPagesAfterItsPlan()
{
    // Version 3 may list a page after the plan's end (a page rewritten as
    // it was read); version 2 never did, so such a line there is damage.
    layOut(m_root, {"PAGE.HTM=<a href=X.HTM>x</a>", "X.HTM=x"});
    const QByteArray before = joinedInventory(m_root);
    Plan plan = planOf(m_root, false);
    LinkOptions links;
    links.reportCaseDiffers = false;
    // applyReadingOnce rewrites the link itself without any FileEdit being given, and its journal
    // lists that page after the plan's end.
    const ApplyResult applied = applyReadingOnce(plan, links, {});
    QVERIFY2(applied.ok(), qPrintable(applied.error));
    QCOMPARE(joinedInventory(m_root), QByteArray("page.htm=<a href=x.htm>x</a>\nx.htm=x"));

    // The relabelled copy is refused with a "cannot be read" error, while the original, still
    // version 3, is read and undone below.
    const QByteArray asVersion2 = applied.journal + ".2";
    QVERIFY(QFile::copy(QFile::decodeName(applied.journal), QFile::decodeName(asVersion2)));
    relabelJournal(asVersion2, 2);
    QString error;
    QVERIFY(!Journal::read(asVersion2, &error));
    QVERIFY2(error.contains(QStringLiteral("cannot be read")), qPrintable(error));

    // A journal of version 2 as it was written (the plan whole before the
    // first change) is read and undone.
    std::optional<Journal> j = Journal::read(applied.journal, &error);
    QVERIFY2(j, qPrintable(error));
    QVERIFY(undo(*j, {}).ok());
    QCOMPARE(joinedInventory(m_root), before);
    // Rescans after the undo and puts the edit inside the plan, which is how version 2 always
    // wrote it.
    plan = planOf(m_root, false);
    plan.fileEdits << FileEdit{"PAGE.HTM", -1, -1, {{8, "X.HTM", "x.htm"}}, {}, {}};
    const ApplyResult planned = apply(plan, {});
    QVERIFY2(planned.ok(), qPrintable(planned.error));
    // Relabelling this journal leaves a version 2 journal that is read and undone byte for byte.
    relabelJournal(planned.journal, 2);
    j = Journal::read(planned.journal, &error);
    QVERIFY2(j, qPrintable(error));
    QCOMPARE(j->version, 2);
    QVERIFY(undo(*j, {}).ok());
    QCOMPARE(joinedInventory(m_root), before);
}

void TestSite::journalCutShortIsUsable()
{
    layOut(m_root, {"A.TXT=a", "B.TXT=b", "C.TXT=c"});
    const QByteArray before = joinedInventory(m_root);
    const ApplyResult applied = apply(planOf(m_root, false), {});
    QCOMPARE(applied.done, qint64(3));
    QFile f(QFile::decodeName(applied.journal));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    // Cut inside the last step record and the end line, as a crash would.
    const qsizetype cut = whole.lastIndexOf("\nD ") + 4;
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(whole.left(cut));
    f.close();
    QString error;
    auto j = Journal::read(applied.journal, &error);
    QVERIFY2(j, qPrintable(error));
    QVERIFY(j->truncated);
    QCOMPARE(j->state(), Journal::State::Interrupted);
    // The record of the last step is cut, so that step reads as NotRecorded.
    QCOMPARE(j->steps.back().state, JournalStep::NotRecorded);   // its record was cut
    // Undo trusts the disk: all three are put back.
    QCOMPARE(undo(*j, {}).done, qint64(3));
    QCOMPARE(joinedInventory(m_root), before);
    // The mark of undone replaces the cut-off tail, so it reads whole.
    j = Journal::read(applied.journal, &error);
    QVERIFY2(j, qPrintable(error));
    QVERIFY(!j->truncated);
    QCOMPARE(j->state(), Journal::State::Undone);
}

void TestSite::journalDamagedInsideIsRefused()
{
    layOut(m_root, {"A.TXT=a", "B.TXT=b"});
    const ApplyResult applied = apply(planOf(m_root, false), {});
    QFile f(QFile::decodeName(applied.journal));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray whole = f.readAll();
    // The first B.TXT in the file lies on a plan line; changing one byte breaks that line's
    // checksum.
    const qsizetype at = whole.indexOf("B.TXT");
    whole[at] = 'Q';   // a plan line no longer matches its checksum
    f.seek(0);
    f.write(whole);
    f.close();
    QString error;
    QVERIFY(!Journal::read(applied.journal, &error));
    QVERIFY2(error.contains(QLatin1String("damaged")) && error.contains(QLatin1String("line 5")), qPrintable(error));
    QStringList problems;
    // listJournals leaves out the damaged journal and lists exactly one problem for it.
    QVERIFY(listJournals(m_root, &problems).isEmpty());
    QCOMPARE(problems.size(), 1);
}

void TestSite::journalWriterForSingleRenames()
{
    // As the main window's commands journal one rename each.
    layOut(m_root, {"SUB/ONE.HTM=1", "SUB/two.htm=2"});
    QString error;
    // The order the code needs: begin, addRename for each rename, startSteps, then the caller
    // renames on disk and marks each step done, and finish closes the journal.
    auto w = JournalWriter::begin(m_root, "tarnwick", {}, &error);
    QVERIFY2(w, qPrintable(error));
    const int step = w->addRename("SUB", "ONE.HTM", "one.htm");
    QVERIFY2(w->startSteps(&error), qPrintable(error));
    QCOMPARE(::rename(QByteArray(m_root + "/SUB/ONE.HTM").constData(), QByteArray(m_root + "/SUB/one.htm").constData()), 0);
    w->done(step);
    QVERIFY(w->finish(&error));
    const auto j = latestJournal(m_root, false, &error);
    QVERIFY2(j, qPrintable(error));
    QCOMPARE(j->tool, QByteArray("tarnwick"));
    QCOMPARE(j->state(), Journal::State::Complete);
    // The single rename yields one Apache redirect with the folder in its path.
    QCOMPARE(formatRedirects(redirectsOf(*j), RedirectFormat::Apache), QByteArray("Redirect 301 /SUB/ONE.HTM /SUB/one.htm\n"));
    QVERIFY(undo(*j, {}).ok());
    // Undo restores ONE.HTM, and two.htm, which the journal never touched, stays as it was.
    QCOMPARE(joinedInventory(m_root), QByteArray("SUB/\nSUB/ONE.HTM=1\nSUB/two.htm=2"));
}

void TestSite::lockKeepsRunsApart()
{
    QString error;
    std::optional<SiteLock> first = SiteLock::acquire(m_root, &error);
    QVERIFY2(first, qPrintable(error));
    // A second acquire on the same site fails while first holds the lock.
    QVERIFY(!SiteLock::acquire(m_root, &error));
    QVERIFY2(error.contains(QLatin1String("another run")), qPrintable(error));
    // The lock returned here is a temporary and is released at the end of this statement.
    QVERIFY(SiteLock::acquire(m_root + "-other", &error));   // another site is free
    // Resetting the optional destroys the lock and frees the site.
    first.reset();
    QVERIFY(SiteLock::acquire(m_root, &error));
}

// ---------------------------------------------------------------- redirects

void TestSite::redirectRules()
{
    layOut(m_root, {"DOCS/Guide.HTML=g", "DOCS/index.html=i", "DOCS/Sub/My Page.HTM=p", "Top.HTM=t", "DOCS/A.HTM=1",
                    "DOCS/a.htm=2", "DOCS/Q%#?.HTM=q", "pics/"});
    // With folders on, DOCS, DOCS/Sub and the files below them are renamed, except the A.HTM and
    // a.htm clash.
    const ApplyResult applied = apply(planOf(m_root, true), {});
    QVERIFY(applied.done > 0);
    const auto j = Journal::read(applied.journal, nullptr);
    QVERIFY(j);
    // Rules are derived from the journal alone, not from the site.
    QList<Redirect> rules = redirectsOf(*j);
    // Sorted by old path so that the comparison does not depend on journal order.
    std::sort(rules.begin(), rules.end(), [](const Redirect &a, const Redirect &b) { return a.from < b.from; });
    QByteArray shown;
    for (const Redirect &r : rules)
        shown += r.from + ' ' + r.to + '\n';
    // Every file below the renamed folder moves, renamed or not (a.htm and
    // index.html kept their names, A.HTM clashed and was left).
    QCOMPARE(shown, QByteArray("/DOCS/A.HTM /docs/A.HTM\n"
                               "/DOCS/Guide.HTML /docs/guide.html\n"
                               "/DOCS/Q%25%23%3F.HTM /docs/q%25%23%3F.htm\n"
                               "/DOCS/Sub/My%20Page.HTM /docs/sub/my%20page.htm\n"
                               "/DOCS/a.htm /docs/a.htm\n"
                               "/DOCS/index.html /docs/index.html\n"
                               "/Top.HTM /top.htm\n"));
    // The second rule has an encoded space, which shows how each format handles such paths.
    const QList<Redirect> two = {{"/DOCS/Guide.HTML", "/docs/guide.html"}, {"/My%20Page.HTM", "/my%20page.htm"}};
    // Apache and nginx write an old path with an encoded space decoded inside quotes, while the
    // new path stays percent-encoded.
    QCOMPARE(formatRedirects(two, RedirectFormat::Apache),
             QByteArray("Redirect 301 /DOCS/Guide.HTML /docs/guide.html\nRedirect 301 \"/My Page.HTM\" /my%20page.htm\n"));
    QCOMPARE(formatRedirects(two, RedirectFormat::Nginx),
             QByteArray("location = /DOCS/Guide.HTML { return 301 /docs/guide.html; }\n"
                        "location = \"/My Page.HTM\" { return 301 /my%20page.htm; }\n"));
    // CSV starts with an old,new header and ends lines with CRLF. A field holding a comma or a
    // quote is wrapped in quotes, with inner quotes doubled.
    QCOMPARE(formatRedirects({{"/a,b", "/c\"d"}}, RedirectFormat::Csv), QByteArray("old,new\r\n\"/a,b\",\"/c\"\"d\"\r\n"));
    // JSON is an array with one object per rule, and its "to" value keeps the percent-encoded
    // form.
    const QJsonDocument json = QJsonDocument::fromJson(formatRedirects(two, RedirectFormat::Json));
    QCOMPARE(json.array().size(), 2);
    QCOMPARE(json.array().at(1).toObject().value(QLatin1String("to")).toString(), QStringLiteral("/my%20page.htm"));
    // urlPath adds a leading slash and percent-encodes the space and the bytes that are not ASCII.
    QCOMPARE(urlPath("caf\xC3\xA9/x y.htm"), QByteArray("/caf%C3%A9/x%20y.htm"));
}

void TestSite::siteThatCannotBeRead()
{
    // A site path that does not exist gives no tree, ENOENT in sysErrno and an error that names
    // the path.
    const ScanResult s = scan(m_root + "/missing", {});
    QVERIFY(!s.tree);
    QCOMPARE(s.sysErrno, ENOENT);
    QVERIFY2(s.error.contains(QLatin1String("missing")), qPrintable(s.error));
}

// Runs every private slot without a GUI application object.
QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"
