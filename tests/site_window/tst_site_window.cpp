// The site window on real folders: check, filter, Lower, Undo, Cancel, the
// redirects; and the journal of the main window's rename commands, undone
// from the Site menu and by a real tarnwick-site.

#include "changes_model.h"
#include "click_label.h"
#include "command_journal.h"
#include "commands.h"
#include "form1.h"
#include "journal.h"
#include "site_window.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QThread>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <memory>

using namespace tw;
using namespace tw::test;

namespace {

// Every entry below `root` as "path" (folders end in '/') or
// "path=contents" (files), sorted: names and bytes before and after.
QStringList inventory(const QString &root)
{
    QStringList out;
    QDir dir(root);
    // Hidden is included so dot files count too, and Name sorting keeps the list stable between
    // two calls on the same tree.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir()) {
            out << fi.fileName() + QLatin1Char('/');
            // A folder is listed as "DOCS/", then each entry of its own inventory with "DOCS/" in
            // front, so the result is depth-first and each parent comes before its contents.
            for (const QString &inner : inventory(fi.filePath()))
                out << fi.fileName() + QLatin1Char('/') + inner;
        } else {
            QFile f(fi.filePath());
            f.open(QIODevice::ReadOnly);
            // Contents are hex so any bytes compare exactly, e.g. an empty file gives "name=" and
            // "ok" gives "name=6f6b".
            out << fi.fileName() + QLatin1Char('=') + QString::fromLatin1(f.readAll().toHex());
        }
    }
    return out;
}

// Makes any missing parent folders first, so a path such as site/DOCS/Sub/Pic.PNG can be written
// into an empty temporary folder; a failed open records a test failure and returns from put only.
void put(const QString &path, const QByteArray &contents = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(contents);
}

// Sets an environment variable for the life of the object.
class EnvRestorer {
public:
    // The old value and whether the variable existed are both kept, so a variable that was unset
    // becomes unset again rather than set to an empty value.
    EnvRestorer(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvRestorer()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
private:
    // Held as the pointer given, so the name must outlive the object, as the string literals used
    // here do.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

// Each test gets a new temporary root for its site and a private state folder for journals, set up
// in init and dropped in cleanup.
class TestSiteWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void checkFillsTableAndSummary_data();
    void checkFillsTableAndSummary();
    void filterAndSortKeepProblemsMarked();
    void lowerThenUndoGivesBackNamesAndBytes();
    void lowerRewritesLinksUndoGivesBytesBack();
    void cancelDuringCheckChangesNothing();
    void cancelDuringLowerLeavesAJournalUndoCompletes();
    void keyboardAndAccessibleNames();
    void mainWindowCommandUndoneFromSiteMenu_data();
    void mainWindowCommandUndoneFromSiteMenu();
    void commandLineRenameUndoneByTarnwickSite();

private:
    // A small site: three files to lower, a clash, a folder with an upper-case name.
    void makeSite();
    // Returns false at once if start did not leave the window working; otherwise it waits up to 60
    // seconds for finished and requires the work to be over.
    bool runAndWait(SiteWindow &w, const std::function<void()> &start);
    QString site() const { return m_root->filePath(QStringLiteral("site")); }

    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QTemporaryDir> m_state;
    // cleanup resets these in the reverse of init's order, so XDG_STATE_HOME is restored before
    // the folder it names is removed.
    std::unique_ptr<EnvRestorer> m_stateEnv;
};

void TestSiteWindow::init()
{
    // Replaced for each test, so dialogs recorded by one test never show up in the next one's
    // dialogs.shown.
    m_services = std::make_unique<TestServices>();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_root->isValid(), qPrintable(m_root->errorString()));
    // Journals go to a folder of this test, never to the user's.
    m_state = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_state->isValid(), qPrintable(m_state->errorString()));
    // Every site::listJournals call below, and the child process in the last test, sees only this
    // folder, which is why journal counts such as 0 or 1 can be checked exactly.
    m_stateEnv = std::make_unique<EnvRestorer>("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
}

void TestSiteWindow::cleanup()
{
    m_stateEnv.reset();
    m_state.reset();
    m_root.reset();
    m_services.reset();
}

void TestSiteWindow::makeSite()
{
    // Index.HTML, Pic.PNG and LOGO.GIF are the three files to lower; DOCS and Sub add two more
    // when folders are included. Guide.HTML would become guide.html, which already exists, so it
    // is the one problem row. ok.gif is already lower case and gives no row.
    put(site() + QStringLiteral("/Index.HTML"), "<a href=\"DOCS/Guide.HTML\">guide</a>");
    put(site() + QStringLiteral("/DOCS/Guide.HTML"), "Guide");
    put(site() + QStringLiteral("/DOCS/guide.html"), "another guide");
    put(site() + QStringLiteral("/DOCS/Sub/Pic.PNG"), "png");
    put(site() + QStringLiteral("/img/LOGO.GIF"), "gif");
    put(site() + QStringLiteral("/img/ok.gif"), "ok");
}

bool TestSiteWindow::runAndWait(SiteWindow &w, const std::function<void()> &start)
{
    // The spy exists before start runs, so a finished emitted while the work is running is not
    // missed.
    QSignalSpy finished(&w, &SiteWindow::finished);
    start();
    if (!w.working())
        return false;
    return finished.wait(60000) && !w.working();
}

void TestSiteWindow::checkFillsTableAndSummary_data()
{
    // With files only, three renames are found. Adding folders brings DOCS and Sub, for 5. The
    // clash is the one problem either way.
    QTest::addColumn<bool>("foldersToo");
    QTest::addColumn<int>("renames");
    QTest::addColumn<QString>("summary");
    QTest::newRow("files") << false << 3 << QStringLiteral("3 renames, 0 link fixes in 0 pages, 1 problem");
    QTest::newRow("folders too") << true << 5 << QStringLiteral("5 renames, 0 link fixes in 0 pages, 1 problem");
}

void TestSiteWindow::checkFillsTableAndSummary()
{
    QFETCH(bool, foldersToo);
    QFETCH(int, renames);
    QFETCH(QString, summary);
    makeSite();
    const QStringList before = inventory(site());

    SiteWindow w;
    w.setFolder(site());
    w.findChild<QCheckBox *>(QStringLiteral("foldersToo"))->setChecked(foldersToo);
    QVERIFY(runAndWait(w, [&] { w.check(); }));

    QVERIFY2(w.summary().startsWith(summary), qPrintable(w.summary()));
    ChangesModel *m = w.changes();
    // The problem row is a row of the model too, so files only gives 3 + 1 = 4 rows.
    QCOMPARE(m->rowCount(), renames + 1);
    QCOMPARE(m->problemRows(), 1);
    QStringList olds, news;
    int problemRow = -1;
    for (int row = 0; row < m->rowCount(); ++row) {
        olds << m->index(row, ChangesModel::OldPath).data().toString();
        news << m->index(row, ChangesModel::NewPath).data().toString();
        if (m->rowAt(row).isProblem())
            problemRow = row;
    }
    QVERIFY(olds.contains(QStringLiteral("img/LOGO.GIF")));
    // Without folder renames the path keeps DOCS/Sub as it is and only the file name is lowered.
    QVERIFY(news.contains(foldersToo ? QStringLiteral("docs/sub/pic.png") : QStringLiteral("DOCS/Sub/pic.png")));
    QCOMPARE(olds.contains(QStringLiteral("DOCS")), foldersToo);
    // The clash: marked by text and icon as well as colour.
    QVERIFY(problemRow >= 0);
    QCOMPARE(olds.at(problemRow), QStringLiteral("DOCS/Guide.HTML"));
    // The kind column spells out the clash, so the problem is not shown by colour alone; the icon
    // and the foreground colour are checked next.
    QVERIFY(m->index(problemRow, ChangesModel::Kind).data().toString().startsWith(QStringLiteral("clash")));
    QVERIFY(!m->index(problemRow, ChangesModel::OldPath).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(m->index(problemRow, ChangesModel::OldPath).data(Qt::ForegroundRole).isValid());
    QVERIFY(m->index(0, ChangesModel::Kind).data(Qt::AccessibleTextRole).toString().size() > 0);
    // A check changes nothing.
    QCOMPARE(inventory(site()), before);
}

void TestSiteWindow::filterAndSortKeepProblemsMarked()
{
    makeSite();
    SiteWindow w;
    w.setFolder(site());
    QVERIFY(runAndWait(w, [&] { w.check(); }));
    ChangesModel *m = w.changes();
    // The folders box is left at its default here, and the four rows are three renames plus the
    // clash.
    QCOMPARE(m->rowCount(), 4);

    auto *filter = w.findChild<QComboBox *>(QStringLiteral("filter"));
    filter->setCurrentIndex(1);   // problems only
    QCOMPARE(m->rowCount(), 1);
    QVERIFY(m->rowAt(0).isProblem());
    QCOMPARE(m->index(0, ChangesModel::OldPath).data().toString(), QStringLiteral("DOCS/Guide.HTML"));
    filter->setCurrentIndex(0);
    QCOMPARE(m->rowCount(), 4);

    // Sorting by a column through the view's header, both ways.
    auto *view = w.findChild<QTreeView *>(QStringLiteral("Changes"));
    view->sortByColumn(ChangesModel::OldPath, Qt::AscendingOrder);
    QStringList olds;
    for (int row = 0; row < m->rowCount(); ++row)
        olds << m->index(row, ChangesModel::OldPath).data().toString();
    // Upper-case initials come first, so Index.HTML sorts before img/LOGO.GIF in ascending order.
    QCOMPARE(olds, (QStringList{QStringLiteral("DOCS/Guide.HTML"), QStringLiteral("DOCS/Sub/Pic.PNG"),
                                QStringLiteral("Index.HTML"), QStringLiteral("img/LOGO.GIF")}));
    view->sortByColumn(ChangesModel::OldPath, Qt::DescendingOrder);
    QCOMPARE(m->index(0, ChangesModel::OldPath).data().toString(), QStringLiteral("img/LOGO.GIF"));
    // The filter keeps the sort.
    filter->setCurrentIndex(1);
    // Back on problems only, one row stays after the descending sort.
    QCOMPARE(m->rowCount(), 1);
}

void TestSiteWindow::lowerThenUndoGivesBackNamesAndBytes()
{
    makeSite();
    const QStringList before = inventory(site());
    SiteWindow w;
    // The spy is made before setFolder and check, so its count shows that neither of them emits
    // namesChanged.
    QSignalSpy namesChanged(&w, &SiteWindow::namesChanged);
    w.setFolder(site());
    w.findChild<QCheckBox *>(QStringLiteral("foldersToo"))->setChecked(true);
    QVERIFY(runAndWait(w, [&] { w.check(); }));

    QVERIFY(runAndWait(w, [&] { w.lower(); }));
    // One confirmation with the counts.
    QCOMPARE(m_services->dialogs.shown.size(), 1);
    const Message &q = m_services->dialogs.shown.first();
    QCOMPARE(q.title, std::optional<QString>(QStringLiteral("Site")));
    QCOMPARE(q.buttons, Buttons::YesNo);
    // 5 is the three files plus DOCS and Sub; the clash is counted apart in the text.
    QVERIFY2(q.text.startsWith(QStringLiteral("Lower 5 names under ")), qPrintable(q.text));
    QVERIFY(q.text.contains(QStringLiteral("1 entries with problems are left alone")));

    QCOMPARE(QDir(site()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{QStringLiteral("docs"), QStringLiteral("img"), QStringLiteral("index.html")}));
    // Guide.HTML keeps its name because it clashes with the existing guide.html, while Sub became
    // sub.
    QCOMPARE(QDir(site() + QStringLiteral("/docs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{QStringLiteral("Guide.HTML"), QStringLiteral("guide.html"), QStringLiteral("sub")}));
    QVERIFY(QFile::exists(site() + QStringLiteral("/docs/sub/pic.png")));
    // "1 left" is the clash row that lowering does not touch.
    QVERIFY2(w.summary().startsWith(QStringLiteral("Lowered: 5 done, 1 left, 0 failed")), qPrintable(w.summary()));
    ChangesModel *m = w.changes();
    int done = 0;
    for (int row = 0; row < m->rowCount(); ++row)
        done += m->index(row, ChangesModel::Outcome).data().toString() == QStringLiteral("done");
    QCOMPARE(done, 5);
    // One signal for the whole lowering, not one per rename.
    QCOMPARE(namesChanged.size(), 1);

    // Redirects of the lowering, in the format chosen.
    const QString rules = m_root->filePath(QStringLiteral("redirects.csv"));
    // The file dialog is replaced, so exportRedirects writes CSV to this path without asking.
    w.askSaveFile = [&] { return std::make_optional(std::make_pair(rules, site::RedirectFormat::Csv)); };
    w.exportRedirects();
    QFile csv(rules);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    // Each rule is old path then new path, both from the site root with a leading slash.
    QVERIFY2(text.contains("/DOCS/Sub/Pic.PNG,/docs/sub/pic.png"), text.constData());
    QVERIFY2(text.contains("/Index.HTML,/index.html"), text.constData());

    // Undo: a confirmation naming the folder and the count, then every name and byte back.
    m_services->dialogs.shown.clear();
    QVERIFY(runAndWait(w, [&] { w.undo(); }));
    QCOMPARE(m_services->dialogs.shown.size(), 1);
    const QString undoText = m_services->dialogs.shown.first().text;
    QVERIFY2(undoText.contains(QStringLiteral("the 5 names")), qPrintable(undoText));
    // The confirmation names the folder by its canonical path, so the expected text is built the
    // same way.
    QVERIFY2(undoText.contains(QFileInfo(site()).canonicalFilePath()), qPrintable(undoText));
    QCOMPARE(inventory(site()), before);
    QVERIFY2(w.summary().startsWith(QStringLiteral("Put back 5, left 0")), qPrintable(w.summary()));
    // Five rows are left, one per name put back; the clash row is not part of the undo.
    QCOMPARE(m->rowCount(), 5);
    QCOMPARE(m->index(0, ChangesModel::Outcome).data().toString(), QStringLiteral("put back"));
    // The undo emits namesChanged once, bringing the count to 2.
    QCOMPARE(namesChanged.size(), 2);

    // A second undo finds nothing left to undo and changes nothing.
    m_services->dialogs.shown.clear();
    // The journal is already marked as undone, so a second undo only reports "Nothing to undo".
    QVERIFY(runAndWait(w, [&] { w.undo(); }));
    QCOMPARE(m_services->dialogs.shown.size(), 1);
    QVERIFY(m_services->dialogs.shown.first().text.startsWith(QStringLiteral("Nothing to undo")));
    QCOMPARE(inventory(site()), before);
}

void TestSiteWindow::lowerRewritesLinksUndoGivesBytesBack()
{
    // This page mixes a plain text mention, which must stay as it is, an href with a #Top
    // fragment, a single-quoted src, a link to a file that does not exist, and a CRLF ending.
    const QByteArray page = "<p>Docs/Page.HTML stays text</p><a href=\"Docs/Page.HTML#Top\">page</a> "
                            "<img src='Docs/LOGO.GIF'> <a href=\"Docs/Gone.HTML\">gone</a>\r\n";
    put(site() + QStringLiteral("/Index.HTML"), page);
    put(site() + QStringLiteral("/Docs/Page.HTML"), "<a href=\"../Index.HTML\">home</a>");
    put(site() + QStringLiteral("/Docs/LOGO.GIF"), "GIF89a");
    const QStringList before = inventory(site());

    SiteWindow w;
    w.setFolder(site());
    w.findChild<QCheckBox *>(QStringLiteral("foldersToo"))->setChecked(true);
    auto *links = w.findChild<QCheckBox *>(QStringLiteral("links"));
    // The links box can only be used here because folders are included.
    QVERIFY(links->isEnabled());
    links->setChecked(true);
    QVERIFY(runAndWait(w, [&] { w.check(); }));
    // Three fixes in two pages: Page.HTML and LOGO.GIF in Index.HTML, and ../Index.HTML in
    // Docs/Page.HTML. The Gone.HTML link is reported as dangling instead.
    QVERIFY2(w.summary().contains(QStringLiteral("3 link fixes in 2 pages")), qPrintable(w.summary()));
    ChangesModel *m = w.changes();
    QStringList kinds;
    for (int row = 0; row < m->rowCount(); ++row)
        kinds << m->index(row, ChangesModel::Kind).data().toString();
    QVERIFY2(kinds.filter(QStringLiteral("dangling link")).size() == 1, qPrintable(kinds.join(QLatin1Char('|'))));
    // One link fix row per page that changes.
    QCOMPARE(kinds.filter(QStringLiteral("link fix")).size(), 2);
    QCOMPARE(inventory(site()), before);

    QVERIFY(runAndWait(w, [&] { w.lower(); }));
    QVERIFY2(m_services->dialogs.shown.last().text.contains(QStringLiteral("Links are fixed in 2 pages")),
             qPrintable(m_services->dialogs.shown.last().text));
    QFile index(site() + QStringLiteral("/index.html"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    // Only the two links whose targets were renamed change. The fragment keeps its case, the
    // quotes and the CRLF stay, and the text mention and the dangling link are left as they were.
    QCOMPARE(index.readAll(), QByteArray("<p>Docs/Page.HTML stays text</p><a href=\"docs/page.html#Top\">page</a> "
                                         "<img src='docs/logo.gif'> <a href=\"Docs/Gone.HTML\">gone</a>\r\n"));
    QFile inner(site() + QStringLiteral("/docs/page.html"));
    QVERIFY(inner.open(QIODevice::ReadOnly));
    QCOMPARE(inner.readAll(), QByteArray("<a href=\"../index.html\">home</a>"));

    // The undo also restores the rewritten pages, so the byte-level inventory matches.
    QVERIFY(runAndWait(w, [&] { w.undo(); }));
    QCOMPARE(inventory(site()), before);
}

void TestSiteWindow::cancelDuringCheckChangesNothing()
{
    // Enough entries for the scan to report progress while folders remain.
    for (int f = 0; f < 90; ++f) {
        const QString folder = site() + QStringLiteral("/F%1").arg(f);
        // 90 folders of 100 files make 9000 entries.
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 100; ++i)
            put(folder + QStringLiteral("/FILE%1.TXT").arg(i));
    }
    const QStringList before = inventory(site());
    SiteWindow w;
    w.setFolder(site());
    w.findChild<QCheckBox *>(QStringLiteral("foldersToo"))->setChecked(true);
    std::atomic_int progressCalls{0};
    // The hook is called from the worker, hence the atomic counter. The post-increment makes only
    // the first report with done above zero ask for cancel.
    w.onWorkerProgress = [&](qint64 done, qint64) {
        if (done > 0 && progressCalls++ == 0)
            w.cancel();
    };
    QVERIFY(runAndWait(w, [&] { w.check(); }));
    QVERIFY(progressCalls > 0);
    QCOMPARE(w.summary(), QStringLiteral("Check cancelled. Nothing was changed."));
    QCOMPARE(w.changes()->rowCount(), 0);
    QCOMPARE(inventory(site()), before);
    // A check writes no journal, and a cancelled one leaves none either.
    QCOMPARE(site::listJournals().size(), 0);
}

void TestSiteWindow::cancelDuringLowerLeavesAJournalUndoCompletes()
{
    // Twelve files in A and twelve in B, plus the folders A and B themselves, give the 26 rows
    // checked below.
    for (int i = 0; i < 12; ++i) {
        put(site() + QStringLiteral("/A/FILE%1.TXT").arg(i), QByteArray::number(i));
        put(site() + QStringLiteral("/B/PAGE%1.HTM").arg(i), QByteArray::number(i * 7));
    }
    const QStringList before = inventory(site());
    SiteWindow w;
    w.setFolder(site());
    w.findChild<QCheckBox *>(QStringLiteral("foldersToo"))->setChecked(true);
    QVERIFY(runAndWait(w, [&] { w.check(); }));
    QCOMPARE(w.changes()->rowCount(), 26);

    // Cancel as the third rename is reported: the engine stops before the next.
    std::atomic_int done{0};
    w.onWorkerOutcome = [&](const site::Outcome &o) {
        // Only Done outcomes count, so the cancel happens right after the third rename.
        if (o.status == site::Status::Done && ++done == 3)
            w.cancel();
    };
    QVERIFY(runAndWait(w, [&] { w.lower(); }));
    w.onWorkerOutcome = nullptr;
    // Exactly 3 shows that no rename ran after the cancel.
    QCOMPARE(done.load(), 3);
    QVERIFY2(w.summary().startsWith(QStringLiteral("Lower cancelled after 3 changes")), qPrintable(w.summary()));
    QVERIFY(inventory(site()) != before);
    const QList<site::Journal> journals = site::listJournals();
    QCOMPARE(journals.size(), 1);
    // The cancelled lowering still leaves its journal, marked Interrupted and cancelled, so the
    // three renames already made can be undone.
    QCOMPARE(journals.first().state(), site::Journal::State::Interrupted);
    QVERIFY(journals.first().cancelled);

    QVERIFY(runAndWait(w, [&] { w.undo(); }));
    // The undo covers only the three names the journal recorded.
    QVERIFY2(m_services->dialogs.shown.last().text.contains(QStringLiteral("the 3 names")),
             qPrintable(m_services->dialogs.shown.last().text));
    QCOMPARE(inventory(site()), before);
    QVERIFY2(w.summary().startsWith(QStringLiteral("Put back 3, left 0, failed 0")), qPrintable(w.summary()));
    // After the undo the same journal is marked Undone.
    QCOMPARE(site::listJournals().first().state(), site::Journal::State::Undone);
}

void TestSiteWindow::keyboardAndAccessibleNames()
{
    makeSite();
    SiteWindow w;
    w.setFolder(site());
    QCOMPARE(w.windowTitle(), QStringLiteral("Site"));
    QCOMPARE(w.accessibleName(), QStringLiteral("Site"));
    QCOMPARE(w.findChild<QTreeView *>(QStringLiteral("Changes"))->accessibleName(), QStringLiteral("Changes"));
    QCOMPARE(w.findChild<QProgressBar *>()->accessibleName(), QStringLiteral("Progress"));

    // Mnemonics are unique in the window; every button has its caption as name.
    QStringList keys;
    // Takes the character after the first '&', lower-cased, and requires it to be new. For example
    // "&Check" gives "c". A failing check returns from the lambda only.
    auto mnemonic = [&](const QString &text) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text));
        const QString key = text.mid(amp + 1, 1).toLower();
        QVERIFY2(!keys.contains(key), qPrintable(text));
        keys << key;
    };
    for (QAbstractButton *b : w.findChildren<QAbstractButton *>()) {
        mnemonic(b->text());
        // The accessible name is the caption without its '&'.
        QCOMPARE(b->accessibleName(), QString(b->text()).remove(QLatin1Char('&')));
    }
    for (QLabel *l : w.findChildren<QLabel *>()) {
        // Only labels with a buddy take part, since only they pass their key on to a widget.
        if (l->buddy())
            mnemonic(l->text());
    }

    // Enter runs Check; Escape cancels while working.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy finished(&w, &SiteWindow::finished);
    std::atomic_bool escaped{false};
    // The first report keeps the worker spinning until Escape has been sent, so the window is sure
    // to be working when the key arrives.
    w.onWorkerProgress = [&](qint64, qint64) {
        // The first progress call blocks the worker until Escape was pressed.
        while (!escaped.load())
            QThread::yieldCurrentThread();
    };
    w.findChild<QLineEdit *>(QStringLiteral("folder"))->setFocus();
    // Return in the folder field starts Check.
    QTest::keyClick(w.findChild<QLineEdit *>(QStringLiteral("folder")), Qt::Key_Return);
    QVERIFY(w.working());
    QTest::keyClick(&w, Qt::Key_Escape);
    // Set only after the key click, which releases the worker so the cancelled check can finish.
    escaped = true;
    QVERIFY(finished.wait(60000));
    QVERIFY(w.isVisible());   // Escape cancelled the work, it did not close the window
    QCOMPARE(w.summary(), QStringLiteral("Check cancelled. Nothing was changed."));
    // With no work running, Escape closes the window.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void TestSiteWindow::mainWindowCommandUndoneFromSiteMenu_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("batch (File menu)") << QStringLiteral("doit2");
    QTest::newRow("Label2: files, subfolders, folder names") << QStringLiteral("Label2");
}

void TestSiteWindow::mainWindowCommandUndoneFromSiteMenu()
{
    QFETCH(QString, command);
    // The fixture maps drive c to its own temporary folder, so c:\Site below is the Site folder
    // made here.
    DriveFixture drives;
    drives.file(QStringLiteral("Site/README.TXT"), "readme");
    drives.file(QStringLiteral("Site/Page.HTM"), "page");
    drives.file(QStringLiteral("Site/DOCS/INDEX.HTML"), "index");
    drives.file(QStringLiteral("Site/DOCS/Deep/X.TXT"), "x");
    drives.file(QStringLiteral("Site/Images/LOGO.GIF"), "logo");
    const QString root = drives.hostStr(QStringLiteral("Site"));
    const QStringList before = inventory(root);

    Form1 form;
    QVERIFY(form.setTreePath(QStringLiteral("c:\\Site")));
    if (command == QStringLiteral("doit2"))
        form.findChild<QAction *>(QStringLiteral("doit2"))->trigger();
    else
        emit form.findChild<ClickLabel *>(QStringLiteral("Label2"))->clicked();
    QVERIFY(inventory(root) != before);
    QVERIFY(QFile::exists(root + QStringLiteral("/readme.txt")));
    // Label2 also lowers the files inside subfolders and the folder names, so DOCS/INDEX.HTML ends
    // up as docs/index.html.
    if (command == QStringLiteral("Label2")) {   // files of the subfolders first, then the folders
        QVERIFY(QFile::exists(root + QStringLiteral("/docs/index.html")));
        QVERIFY(QFile::exists(root + QStringLiteral("/images/logo.gif")));
    }
    const QList<site::Journal> journals = site::listJournals();
    // The journal is tagged with the tool name tarnwick.
    QCOMPARE(journals.size(), 1);   // one per command run
    QCOMPARE(journals.first().tool, QByteArray("tarnwick"));

    // The Site menu sits after File; Undo Last Lowering asks, then puts every name back.
    const QList<QAction *> menus = form.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus.at(1)->text(), QStringLiteral("&Site"));
    // Dialogs counted before the undo, so only the undo's own confirmation is added.
    const int asked = int(m_services->dialogs.shown.size());
    form.findChild<QAction *>(QStringLiteral("undoLastLowering"))->trigger();
    SiteWindow *w = form.siteWindow();
    QVERIFY(w->isVisible());
    // QTRY keeps processing events while it polls, which lets the undo started by the menu action
    // finish.
    QTRY_VERIFY_WITH_TIMEOUT(!w->working(), 60000);
    QCOMPARE(m_services->dialogs.shown.size(), asked + 1);
    QVERIFY2(m_services->dialogs.shown.last().text.contains(QFileInfo(root).canonicalFilePath()),
             qPrintable(m_services->dialogs.shown.last().text));
    QCOMPARE(inventory(root), before);
    // The main window's lists read the names again.
    QCOMPARE(form.treePath(), QStringLiteral("c:\\Site"));
    bool upper = false;
    // The main window's file list shows README.TXT in upper case again, so it was read anew after
    // the undo.
    for (int i = 0; i < form.fileCount(); ++i)
        upper |= form.fileEntry(i).name == QStringLiteral("README.TXT");
    QVERIFY(upper);
}

void TestSiteWindow::commandLineRenameUndoneByTarnwickSite()
{
    put(site() + QStringLiteral("/Docs/README.TXT"), "readme");
    const QString folder = site() + QStringLiteral("/Docs");
    {
        // As main.cpp runs command-line mode: started in the file's folder.
        StartFolder start;
        start.host = QFile::encodeName(folder);
        // The current folder is set to the file's folder, as command-line mode starts, so the bare
        // name README.TXT resolves there.
        start.current = fs().setCurrentHostFolder(start.host);
        // Lives only for this block, which ends before tarnwick-site runs.
        CommandJournal journal;
        QCOMPARE(GetCommandLine(QByteArrayLiteral("README.TXT"), start), 0);
    }
    QVERIFY(QFile::exists(folder + QStringLiteral("/readme.txt")));

    QProcess undo;
    // tarnwick-site is expected next to the test binary.
    undo.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick-site"));
    undo.setArguments({QStringLiteral("undo"), QStringLiteral("--yes"), folder});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the same state folder, so it finds the journal this process wrote.
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_state->path());
    undo.setProcessEnvironment(env);
    undo.start();
    QVERIFY(undo.waitForFinished(60000));
    // On failure the child's stderr becomes the message.
    QVERIFY2(undo.exitCode() == 0, undo.readAllStandardError().constData());
    // Only the original upper-case name is left in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("README.TXT")});
}

QTEST_MAIN(TestSiteWindow)
#include "tst_site_window.moc"
