// The drive, folder and file lists of the main window, on real folders.

#include "list_sort.h"
#include "lists.h"
#include "testsupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;
using tw::test::DriveFixture;
using tw::test::WithoutOverride;

namespace {

// Collects the column-0 display text of every row, top to bottom, so a test can compare what the
// view would show with the list's own entries.
QStringList rows(const QAbstractItemModel *m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

// Collects entry names in index order through count() and entry(), without going through the
// model, so the two paths can be checked against each other.
QStringList fileNames(const FileList &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.entry(i).name;
    return out;
}

// Centre of a row's visual rectangle in viewport coordinates, where the mouse tests aim so that
// each click lands inside that row.
QPoint rowCentre(const QListView &view, int row)
{
    return view.visualRect(view.model()->index(row, 0)).center();
}

// Creates an entry whose name is exactly these bytes.
bool rawFile(const QByteArray &hostPath)
{
    // The POSIX call takes the bytes as they are, so the name reaches the disk without passing
    // through Qt's file-name encoding; without O_EXCL it also succeeds when the entry already
    // exists.
    const int fd = ::open(hostPath.constData(), O_CREAT | O_WRONLY, 0644);
    // Fails only when the entry cannot be created; the descriptor is closed at once because only
    // the name on disk is needed.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Each private slot is one test, and a slot with a _data partner runs once for every row added
// there; QFETCH reads that row's columns by name.
class TstLists : public QObject {
    Q_OBJECT
private slots:
    void naturalOrder_data();
    void naturalOrder();

    void fileListShowsFilesOnly();
    void fileListPattern_data();
    void fileListPattern();
    void fileListSortOrder_data();
    void fileListSortOrder();
    void fileListMouse();
    void fileListUnreadable_data();
    void fileListUnreadable();
    void fileListDeniedFolder();
    void fileListUnusableNames();
    void fileListRereadKeepsSelection();
    void fileListPatternKeepsSelection();

    void folderListRows();
    void folderListDoubleClickOpens();
    void folderListUnusableName();
    void folderListBadPathKeepsEverything_data();
    void folderListBadPathKeepsEverything();
    void folderListReread();
    void listsKeepCurrentFolder();

    void driveListRows();
    void driveListUserPick();
};

// ------------------------------------------------------------------ order

void TstLists::naturalOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    // Case is folded before comparing, and the leading dot sorts ahead of letters, so
    // ".HIDDEN.TXT" comes first and "notes" falls between ".HIDDEN" and "Photo".
    QTest::newRow("case ignored, dot names first")
            << QStringList{u"README.TXT"_qs, u"notes.txt"_qs, u"Photo.JPG"_qs, u".HIDDEN.TXT"_qs}
            << QStringList{u".HIDDEN.TXT"_qs, u"notes.txt"_qs, u"Photo.JPG"_qs, u"README.TXT"_qs};
    // Digit runs compare by value, so "file10" follows "File3" because 10 > 3, and the capital F
    // has no effect on the order.
    QTest::newRow("numbers by value")
            << QStringList{u"file10"_qs, u"file2"_qs, u"file1"_qs, u"File3"_qs}
            << QStringList{u"file1"_qs, u"file2"_qs, u"File3"_qs, u"file10"_qs};
    QTest::newRow("numbers inside names")
            << QStringList{u"a10b.txt"_qs, u"a9b.txt"_qs, u"a9a.txt"_qs, u"a100.txt"_qs}
            << QStringList{u"a9a.txt"_qs, u"a9b.txt"_qs, u"a10b.txt"_qs, u"a100.txt"_qs};
    // Zeros are dropped before the values are compared: 9 < 010 (ten) < 0011 (eleven).
    QTest::newRow("leading zeros count as the same value")
            << QStringList{u"v010"_qs, u"v9"_qs, u"v0011"_qs}
            << QStringList{u"v9"_qs, u"v010"_qs, u"v0011"_qs};
    // Both numbers exceed what a 64-bit unsigned integer holds, yet the order still follows value:
    // 20 digits before 21 digits.
    QTest::newRow("long numbers")
            << QStringList{u"x123456789012345678901"_qs, u"x99999999999999999999"_qs}
            << QStringList{u"x99999999999999999999"_qs, u"x123456789012345678901"_qs};
    // A name that ends sorts before any longer name with the same start, then a digit, then a
    // mark, then a letter: a, a1, a_, ab.
    QTest::newRow("end of name first, digits and marks before letters")
            << QStringList{u"ab"_qs, u"a1"_qs, u"a"_qs, u"a_"_qs}
            << QStringList{u"a"_qs, u"a1"_qs, u"a_"_qs, u"ab"_qs};
    // É and é fold to the same letter, so "école" and "Été" compare on their second letters (c
    // before t), and both follow "zebra" because z is below any character past ASCII.
    QTest::newRow("accented capitals fold")
            << QStringList{u"\u00C9t\u00E9"_qs, u"\u00E9cole"_qs, u"zebra"_qs}
            << QStringList{u"zebra"_qs, u"\u00E9cole"_qs, u"\u00C9t\u00E9"_qs};
    // Characters past ASCII, a letter past the surrogates and one beyond the
    // first plane: UTF-16 code-unit order, as the keys compare.
    QTest::newRow("past ASCII in code-unit order")
            << QStringList{u"a\uFF21"_qs, u"a\U0001F600"_qs, u"a\u0101"_qs, u"a~"_qs, u"a\u00E9"_qs}
            << QStringList{u"a~"_qs, u"a\u00E9"_qs, u"a\u0101"_qs, u"a\U0001F600"_qs, u"a\uFF21"_qs};
    // Runs longer than 126 digits still order by value: 127 ones, then 130 nines, then 200 nines,
    // so the order follows digit count first.
    QTest::newRow("runs of more than 126 digits")
            << QStringList{u"n"_qs + QString(200, u'9'), u"n"_qs + QString(130, u'9'), u"n"_qs + QString(127, u'1')}
            << QStringList{u"n"_qs + QString(127, u'1'), u"n"_qs + QString(130, u'9'), u"n"_qs + QString(200, u'9')};
    // A name that is the start of another comes first, with case ignored: "report-summary" before
    // the -A name, and "…-A.txt" before "…-a.txt.bak".
    QTest::newRow("long shared beginnings, one name the start of another")
            << QStringList{u"Report-Summary-B.txt"_qs, u"report-summary-a.txt.bak"_qs, u"report-summary"_qs,
                           u"Report-Summary-A.txt"_qs}
            << QStringList{u"report-summary"_qs, u"Report-Summary-A.txt"_qs, u"report-summary-a.txt.bak"_qs,
                           u"Report-Summary-B.txt"_qs};
    // Names equal after folding are ordered with upper case first (ABC, Abc, abc), so the result
    // does not depend on the input order.
    QTest::newRow("same but for case: upper first, order total")
            << QStringList{u"abc"_qs, u"ABC"_qs, u"Abc"_qs}
            << QStringList{u"ABC"_qs, u"Abc"_qs, u"abc"_qs};
}

// Every row goes through sortEntries on FolderEntry values and through std::sort with naturalLess
// on plain strings, so the two orderings must agree.
void TstLists::naturalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    std::vector<FolderEntry> entries;
    for (const QString &n : names)
        entries.push_back(FolderEntry{n.toUtf8(), n, AttrArchive, true});
    sortEntries(entries);
    QStringList got;
    for (const FolderEntry &e : entries)
        got << e.name;
    QCOMPARE(got, expected);

    QStringList viaLess = names;
    // naturalLess serves as the comparator, so it must be a strict weak ordering for std::sort to
    // give the expected result.
    std::sort(viaLess.begin(), viaLess.end(), naturalLess);
    QCOMPARE(viaLess, expected);
}

// ------------------------------------------------------------- file list

void TstLists::fileListShowsFilesOnly()
{
    // The fixture maps drive c: to a host folder; the paths given to file() and folder() are
    // relative to that folder.
    DriveFixture d;
    d.file(u"plain.txt"_qs);
    d.file(u".hidden"_qs);
    d.folder(u"Sub"_qs);
    d.folder(u".HiddenSub"_qs);
    d.file(u"Sub/inner.txt"_qs);
    // A FIFO is neither a file nor a folder; the expected listing below leaves it out.
    QCOMPARE(::mkfifo(d.host(u"pipe"_qs).constData(), 0644), 0);
    // A symbolic link to a file is listed as a file under its own name, link.txt.
    QCOMPARE(::symlink("plain.txt", d.host(u"link.txt"_qs).constData()), 0);

    FileList list;
    QVERIFY(list.setPath(u"c:\\"_qs));
    QCOMPARE(list.path(), u"c:\\"_qs);
    // A fresh list filters with "*.*" until setPattern is called.
    QCOMPARE(list.pattern(), u"*.*"_qs);
    // Only files are listed: hidden ones stay, while subfolders, the pipe and files inside Sub do
    // not appear.
    QCOMPARE(fileNames(list), (QStringList{u".hidden"_qs, u"link.txt"_qs, u"plain.txt"_qs}));
    QCOMPARE(rows(list.model()), fileNames(list));
    // The leading dot on disk becomes the hidden attribute on the entry.
    QVERIFY(list.entry(0).attributes & AttrHidden);
    QVERIFY(list.entry(0).usable);
    QCOMPARE(list.entry(0).raw, QByteArray(".hidden"));
    QCOMPARE(list.selectedName(), QString());
    // Index 3 is one past the three entries and yields a default entry rather than failing.
    QCOMPARE(list.entry(3).name, QString());   // out of range: empty entry

    // A new path replaces the listing with that folder's files.
    QVERIFY(list.setPath(u"c:\\Sub"_qs));
    QCOMPARE(fileNames(list), QStringList{u"inner.txt"_qs});
}

void TstLists::fileListPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // "*.*" also matches README, which has no dot.
    QTest::newRow("all, with or without a dot")
            << u"*.*"_qs
            << QStringList{u"abbc.txt"_qs, u"abc.htm"_qs, u"ABC.TXT"_qs, u"axc.gif"_qs, u"notes.txt"_qs, u"README"_qs};
    // The pattern's case is ignored, so "*.TXT" matches lower-case .txt names too.
    QTest::newRow("extension, case ignored") << u"*.TXT"_qs
                                             << QStringList{u"abbc.txt"_qs, u"ABC.TXT"_qs, u"notes.txt"_qs};
    // ? stands for exactly one character, so "abbc.txt", with two characters between a and c, is
    // left out.
    QTest::newRow("one character") << u"a?c.*"_qs
                                    << QStringList{u"abc.htm"_qs, u"ABC.TXT"_qs, u"axc.gif"_qs};
    // An empty result is valid: the list just has no rows.
    QTest::newRow("nothing matches") << u"*.png"_qs << QStringList{};
}

void TstLists::fileListPattern()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    DriveFixture d;
    for (const char *n : {"ABC.TXT", "abc.htm", "abbc.txt", "axc.gif", "notes.txt", "README"})
        d.file(QString::fromLatin1(n));

    FileList list;
    QVERIFY(list.setPath(u"c:\\"_qs));
    list.setPattern(pattern);
    QCOMPARE(list.pattern(), pattern);
    QCOMPARE(fileNames(list), expected);
    QCOMPARE(list.count(), int(expected.size()));

    // The pattern survives a change of folder and a re-read.
    QVERIFY(list.reread());
    QCOMPARE(fileNames(list), expected);
    list.setPattern(u"*.*"_qs);
    // Back to "*.*", all six files return.
    QCOMPARE(list.count(), 6);
}

void TstLists::fileListSortOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("letters")
            << QStringList{u"README.TXT"_qs, u"notes.txt"_qs, u"Photo.JPG"_qs, u".HIDDEN.TXT"_qs}
            << QStringList{u".HIDDEN.TXT"_qs, u"notes.txt"_qs, u"Photo.JPG"_qs, u"README.TXT"_qs};
    QTest::newRow("numbers")
            << QStringList{u"file10"_qs, u"file2"_qs, u"file1"_qs}
            << QStringList{u"file1"_qs, u"file2"_qs, u"file10"_qs};
}

void TstLists::fileListSortOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    DriveFixture d;
    for (const QString &f : files)
        d.file(f);
    FileList list;
    QVERIFY(list.setPath(u"c:\\"_qs));
    QCOMPARE(fileNames(list), expected);
}

void TstLists::fileListMouse()
{
    DriveFixture d;
    for (const char *n : {"a.txt", "b.txt", "c.txt"})
        d.file(QString::fromLatin1(n));
    FileList list;
    // A fixed size keeps all rows visible and leaves y = 290 below the last row for the
    // empty-space clicks.
    list.resize(200, 300);
    list.show();
    // visualRect, and so rowCentre, only gives real positions once the widget is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.setPath(u"c:\\"_qs));
    QSignalSpy dbl(&list, &FileList::entryDoubleClicked);
    QSignalSpy right(&list, &FileList::rightButtonReleased);
    QWidget *vp = list.viewport();

    // A left click selects.
    QTest::mouseClick(vp, Qt::LeftButton, {}, rowCentre(list, 1));
    QCOMPARE(list.selectedName(), u"b.txt"_qs);
    QCOMPARE(list.selectedIndex(), 1);
    QCOMPARE(dbl.count(), 0);
    QCOMPARE(right.count(), 0);

    // The right button never moves the selection; its release is reported.
    QTest::mouseClick(vp, Qt::RightButton, {}, rowCentre(list, 2));
    QCOMPARE(right.count(), 1);
    QCOMPARE(list.selectedName(), u"b.txt"_qs);
    QTest::mouseClick(vp, Qt::RightButton, {}, QPoint(100, 290));   // below the last row
    QCOMPARE(right.count(), 2);
    QCOMPARE(list.selectedName(), u"b.txt"_qs);

    // A double click selects its row and is reported once.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, rowCentre(list, 2));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(list.selectedName(), u"c.txt"_qs);
    QCOMPARE(right.count(), 2);

    // A double click on empty space or with the right button is no file's.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(100, 290));
    QTest::mouseDClick(vp, Qt::RightButton, {}, rowCentre(list, 0));
    QCOMPARE(dbl.count(), 1);

    // -1 clears the selection, and the name reads as empty.
    list.setSelectedIndex(-1);
    QCOMPARE(list.selectedName(), QString());
    QCOMPARE(list.selectedIndex(), -1);
    list.setSelectedIndex(0);
    QCOMPARE(list.selectedName(), u"a.txt"_qs);
}

void TstLists::fileListUnreadable_data()
{
    QTest::addColumn<QString>("path");
    // Three ways a path can fail: the folder is missing, the path names a file, or the drive
    // letter is not mapped.
    QTest::newRow("missing folder") << u"c:\\gone"_qs;
    QTest::newRow("a file, not a folder") << u"c:\\keep.txt"_qs;
    QTest::newRow("drive not mapped") << u"q:\\"_qs;
}

void TstLists::fileListUnreadable()
{
    QFETCH(QString, path);
    DriveFixture d;
    d.file(u"keep.txt"_qs);
    FileList list;
    QVERIFY(list.setPath(u"c:\\"_qs));
    list.setSelectedIndex(0);
    QCOMPARE(list.count(), 1);

    // A failed setPath empties the list instead of keeping the old files, and the selection goes
    // with it.
    QVERIFY(!list.setPath(path));
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.model()->rowCount(), 0);
    QCOMPARE(list.selectedName(), QString());
    // reread also fails, because the stored path is still the unreadable one.
    QVERIFY(!list.reread());
    QCOMPARE(list.count(), 0);

    // A readable folder brings it back.
    QVERIFY(list.setPath(u"c:\\"_qs));
    QCOMPARE(fileNames(list), QStringList{u"keep.txt"_qs});
}

void TstLists::fileListDeniedFolder()
{
    DriveFixture d;
    d.file(u"locked/a.txt"_qs);
    // Mode 0 takes away read and search rights, so the folder cannot be listed.
    QVERIFY(::chmod(d.host(u"locked"_qs).constData(), 0) == 0);
    // The superuser reads any folder: this thread does without that right.
    WithoutOverride asUser;
    // The test is skipped only when running as root and WithoutOverride could not drop the
    // override right.
    if (::geteuid() == 0 && !asUser.isActive())
        QSKIP(qPrintable(u"an unreadable folder cannot be made here: "_qs + asUser.why()));
    FileList list;
    QVERIFY(!list.setPath(u"c:\\locked"_qs));
    QCOMPARE(list.count(), 0);
    FolderList folders;
    QVERIFY(folders.setPath(u"c:\\"_qs));
    // Unlike FileList, a FolderList that fails to open a path keeps its previous path.
    QVERIFY(!folders.setPath(u"c:\\locked"_qs));
    QCOMPARE(folders.path(), u"c:\\"_qs);
    ::chmod(d.host(u"locked"_qs).constData(), 0755);
}

void TstLists::fileListUnusableNames()
{
    DriveFixture d;
    d.file(u"good.txt"_qs);
    const QByteArray raw("caf\xE9.txt");
    // The name holds a byte sequence that the list cannot use as a file name; it is written with
    // rawFile so the bytes reach the disk unchanged.
    QVERIFY(rawFile(d.host() + '/' + raw));
    FileList list;
    QVERIFY(list.setPath(u"c:\\"_qs));
    QCOMPARE(list.count(), 2);

    // The entry is found by its raw bytes, because where its escaped name sorts is not fixed.
    int bad = -1;
    for (int i = 0; i < list.count(); ++i) {
        if (list.entry(i).raw == raw)
            bad = i;
    }
    QVERIFY(bad >= 0);
    const FolderEntry e = list.entry(bad);
    QVERIFY(!e.usable);
    // The shown name is displayName of the raw bytes, with the bytes it cannot show written as \x
    // escapes and the readable start kept.
    QCOMPARE(e.name, displayName(raw));
    QVERIFY(e.name.contains(u"\\x"_qs));
    QCOMPARE(e.name.left(3), u"caf"_qs);

    // Shown with its escaped name, drawn apart from the others.
    const QModelIndex idx = list.model()->index(bad, 0);
    QCOMPARE(idx.data().toString(), e.name);
    QVERIFY(idx.data(UnusableRole).toBool());
    QVERIFY(idx.data(Qt::ForegroundRole).isValid());
    QVERIFY(idx.data(Qt::ToolTipRole).toString().startsWith(e.name));
    // With exactly two entries, 1 - bad is the index of the other one.
    const QModelIndex good = list.model()->index(1 - bad, 0);
    QCOMPARE(good.data().toString(), u"good.txt"_qs);
    QVERIFY(!good.data(UnusableRole).toBool());
    QVERIFY(!good.data(Qt::ForegroundRole).isValid());
    QVERIFY(list.entry(1 - bad).usable);

    // Over it, its own tooltip; over the others the list's.
    list.setToolTip(u"Double click a file"_qs);
    list.resize(200, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Sends a tooltip help event straight to the viewport at the row's centre, then reads the text
    // QToolTip now holds.
    const auto tipAt = [&list](int row) {
        const QPoint pos = rowCentre(list, row);
        QHelpEvent help(QEvent::ToolTip, pos, list.viewport()->mapToGlobal(pos));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::text();
    };
    QVERIFY(tipAt(bad).startsWith(e.name));
    QCOMPARE(tipAt(1 - bad), u"Double click a file"_qs);

    // Qt's own removal skips such names: take it away here.
    QCOMPARE(::unlink(QByteArray(d.host() + '/' + raw).constData()), 0);
}

void TstLists::fileListRereadKeepsSelection()
{
    DriveFixture d;
    d.file(u"a.txt"_qs);
    d.file(u"MyFile.TXT"_qs);
    FileList list;
    QVERIFY(list.setPath(u"c:\\"_qs));
    list.setSelectedIndex(1);
    QCOMPARE(list.selectedName(), u"MyFile.TXT"_qs);

    // New entries appear; the selection follows its file.
    d.file(u"0first.txt"_qs);
    // "0first.txt" sorts first and moves MyFile.TXT from index 1 to 2, yet the selection follows
    // the name, not the index.
    QVERIFY(list.reread());
    QCOMPARE(fileNames(list), (QStringList{u"0first.txt"_qs, u"a.txt"_qs, u"MyFile.TXT"_qs}));
    QCOMPARE(list.selectedName(), u"MyFile.TXT"_qs);

    // Renamed to lower case: still the same file.
    QVERIFY(QFile::rename(d.hostStr(u"MyFile.TXT"_qs), d.hostStr(u"myfile.txt"_qs)));
    // A change of case alone still counts as the same file, and the selection shows the new
    // spelling.
    QVERIFY(list.reread());
    QCOMPARE(list.selectedName(), u"myfile.txt"_qs);

    // Removed: nothing selected.
    QVERIFY(QFile::remove(d.hostStr(u"myfile.txt"_qs)));
    QVERIFY(list.reread());
    QCOMPARE(list.selectedName(), QString());

    // A new folder starts with no selection.
    list.setSelectedIndex(0);
    // Setting the path again, even to the same folder, clears the selection.
    QVERIFY(list.setPath(u"c:\\"_qs));
    QCOMPARE(list.selectedName(), QString());
}

void TstLists::fileListPatternKeepsSelection()
{
    DriveFixture d;
    d.file(u"index.htm"_qs);
    d.file(u"notes.txt"_qs);
    FileList list;
    QVERIFY(list.setPath(u"c:\\"_qs));
    list.setSelectedIndex(1);
    QCOMPARE(list.selectedName(), u"notes.txt"_qs);
    // The selection survives a pattern that still matches the selected file.
    list.setPattern(u"*.txt"_qs);
    QCOMPARE(list.selectedName(), u"notes.txt"_qs);
    list.setPattern(u"*.*"_qs);
    QCOMPARE(list.selectedName(), u"notes.txt"_qs);
    // A pattern that hides the selected file clears the selection.
    list.setPattern(u"*.htm"_qs);
    QCOMPARE(list.selectedName(), QString());
}

// ----------------------------------------------------------- folder list

void TstLists::folderListRows()
{
    DriveFixture d;
    for (const char *n : {"Docs/Site/img10", "Docs/Site/img9", "Docs/Site/Css", "Docs/Site/.git", "Docs/Other"})
        d.folder(QString::fromLatin1(n));
    d.file(u"Docs/Site/index.htm"_qs);

    FolderList list;
    QSignalSpy changed(&list, &FolderList::pathChanged);
    // The path is matched without regard to case and stored spelled as on disk.
    QVERIFY(list.setPath(u"c:\\docs\\SITE"_qs));
    // Spelled as on disk.
    QCOMPARE(list.path(), u"c:\\Docs\\Site"_qs);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), u"c:\\Docs\\Site"_qs);
    // Rows are the root, each folder down to the current one, then its subfolders in natural
    // order; the dot folder and index.htm are left out.
    QCOMPARE(rows(list.model()), (QStringList{u"c:\\"_qs, u"Docs"_qs, u"Site"_qs, u"Css"_qs, u"img9"_qs, u"img10"_qs}));
    // The current folder is the highlighted row.
    QCOMPARE(list.currentIndex().row(), 2);
    // Open folders carry the open icon, subfolders the closed one.
    for (int r = 0; r < 6; ++r)
        QVERIFY(!list.model()->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

    // The same path again: read, but no change raised.
    QVERIFY(list.setPath(u"c:\\Docs\\Site"_qs));
    QCOMPARE(changed.count(), 1);

    QVERIFY(list.setPath(u"c:\\"_qs));
    QCOMPARE(list.path(), u"c:\\"_qs);
    // At the root, the rows are the root itself followed by its subfolders.
    QCOMPARE(rows(list.model()), (QStringList{u"c:\\"_qs, u"Docs"_qs}));
    QCOMPARE(changed.count(), 2);
}

void TstLists::folderListDoubleClickOpens()
{
    DriveFixture d;
    d.folder(u"Docs/Site"_qs);
    d.folder(u"Docs/Zip"_qs);
    FolderList list;
    list.resize(200, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.setPath(u"c:\\Docs"_qs));
    QSignalSpy changed(&list, &FolderList::pathChanged);

    // Rows: c:\, Docs, Site, Zip.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, 3));
    // Opening a subfolder rebuilds the rows around the new path, so the sibling Site is no longer
    // listed.
    QCOMPARE(list.path(), u"c:\\Docs\\Zip"_qs);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rows(list.model()), (QStringList{u"c:\\"_qs, u"Docs"_qs, u"Zip"_qs}));

    // Up to the root.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, 0));
    QCOMPARE(list.path(), u"c:\\"_qs);
    QCOMPARE(changed.count(), 2);

    // The keyboard: Enter opens the current row.
    list.setCurrentIndex(list.model()->index(1, 0));
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(list.path(), u"c:\\Docs"_qs);
    QCOMPARE(changed.count(), 3);

    // A single click only highlights.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, 2));
    QCOMPARE(list.path(), u"c:\\Docs"_qs);
    QCOMPARE(changed.count(), 3);
}

void TstLists::folderListUnusableName()
{
    DriveFixture d;
    d.folder(u"Docs/good"_qs);
    const QByteArray raw("Docs/\xFFold");
    // mkdir takes the raw bytes, so the folder name is not valid as a usable name.
    QCOMPARE(::mkdir(d.host().append('/').append(raw).constData(), 0755), 0);
    FolderList list;
    list.resize(200, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.setPath(u"c:\\Docs"_qs));
    const QStringList shown = rows(list.model());
    // Four rows: root, Docs, good and the unusable folder.
    QCOMPARE(shown.size(), 4);
    const int bad = shown.indexOf(displayName("\xFFold"));
    // Rows 0 and 1 are always root and Docs, so a subfolder sits at 2 or later.
    QVERIFY(bad >= 2);
    QVERIFY(list.model()->index(bad, 0).data(UnusableRole).toBool());
    QVERIFY(!list.grab().isNull());   // drawn without trouble

    // It cannot be opened: nothing moves.
    QSignalSpy changed(&list, &FolderList::pathChanged);
    // Double-clicking the unusable row neither opens it nor raises pathChanged.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, bad));
    QCOMPARE(list.path(), u"c:\\Docs"_qs);
    QCOMPARE(changed.count(), 0);
    // Removed with rmdir on the raw bytes, as the folder was made.
    QCOMPARE(::rmdir(d.host().append('/').append(raw).constData()), 0);
}

void TstLists::folderListBadPathKeepsEverything_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing folder") << u"c:\\Docs\\gone"_qs;
    QTest::newRow("a file") << u"c:\\Docs\\a.txt"_qs;
    QTest::newRow("drive not mapped") << u"q:\\"_qs;
    // An empty path is refused like the other bad paths.
    QTest::newRow("empty") << QString();
}

void TstLists::folderListBadPathKeepsEverything()
{
    QFETCH(QString, path);
    DriveFixture d;
    d.folder(u"Docs/Sub"_qs);
    d.file(u"Docs/a.txt"_qs);
    FolderList list;
    QVERIFY(list.setPath(u"c:\\Docs"_qs));
    const QStringList before = rows(list.model());
    QSignalSpy changed(&list, &FolderList::pathChanged);
    // A failing path leaves path, rows and the signal untouched.
    QVERIFY(!list.setPath(path));
    QCOMPARE(list.path(), u"c:\\Docs"_qs);
    QCOMPARE(rows(list.model()), before);
    QCOMPARE(changed.count(), 0);
}

void TstLists::folderListReread()
{
    DriveFixture d;
    d.folder(u"Docs/Old"_qs);
    FolderList list;
    QVERIFY(list.setPath(u"c:\\Docs"_qs));
    QSignalSpy changed(&list, &FolderList::pathChanged);

    d.folder(u"Docs/New"_qs);
    // Case-only rename; reread must show the new spelling, and "New" sorts before "old" with case
    // ignored.
    QVERIFY(QDir().rename(d.hostStr(u"Docs/Old"_qs), d.hostStr(u"Docs/old"_qs)));
    QVERIFY(list.reread());
    QCOMPARE(list.path(), u"c:\\Docs"_qs);
    // reread keeps the same path, so it raises no pathChanged.
    QCOMPARE(rows(list.model()), (QStringList{u"c:\\"_qs, u"Docs"_qs, u"New"_qs, u"old"_qs}));
    QCOMPARE(changed.count(), 0);

    // The folder itself removed by someone else: the path stays, no
    // subfolders are offered.
    QVERIFY(QDir(d.hostStr(u"Docs"_qs)).removeRecursively());
    // reread fails once the folder is gone, but the stored path stays and only the root and Docs
    // rows remain.
    QVERIFY(!list.reread());
    QCOMPARE(list.path(), u"c:\\Docs"_qs);
    QCOMPARE(rows(list.model()), (QStringList{u"c:\\"_qs, u"Docs"_qs}));
    QCOMPARE(changed.count(), 0);
}

void TstLists::listsKeepCurrentFolder()
{
    DriveFixture d;
    d.folder(u"Docs/Sub"_qs);
    d.file(u"Docs/Sub/a.txt"_qs);
    // Records the process folder and the emulated current folder and drive, so reading through
    // both lists can be shown to leave them as they were.
    const QString processFolder = QDir::currentPath();
    const QString current = fs().currentFolder();
    const QChar drive = fs().currentDrive();

    FolderList folders;
    FileList files;
    QVERIFY(folders.setPath(u"c:\\Docs\\Sub"_qs));
    QVERIFY(files.setPath(u"c:\\Docs\\Sub"_qs));
    QVERIFY(folders.reread());
    QVERIFY(files.reread());
    QCOMPARE(fs().currentFolder(), current);
    QCOMPARE(fs().currentDrive(), drive);
    QCOMPARE(QDir::currentPath(), processFolder);

    // Relative paths are taken against the drive's current folder.
    QVERIFY(fs().changeFolder(u"c:\\Docs"_qs));
    // "Sub" is resolved against c:'s current folder, c:\Docs, and the lists' own reading does not
    // move that folder.
    QVERIFY(folders.setPath(u"Sub"_qs));
    QCOMPARE(folders.path(), u"c:\\Docs\\Sub"_qs);
    QCOMPARE(fs().currentFolder(), u"c:\\Docs"_qs);
}

// ------------------------------------------------------------ drive list

void TstLists::driveListRows()
{
    DriveFixture d;
    // Maps e: to the host folder's "stick" subfolder, giving a second drive.
    d.addDrive(QLatin1Char('e'), u"stick"_qs);
    DriveList list;
    QSignalSpy changed(&list, &DriveList::driveChanged);
    // A new drive list starts on the file system's current drive, written as "x:\".
    QCOMPARE(list.drive(), QString(fs().currentDrive()) + u":\\"_qs);
    // Each row reads the drive letter and colon, then the host folder in brackets, in letter
    // order.
    QCOMPARE(rows(list.model()), (QStringList{u"c: ["_qs + d.hostStr() + u"]"_qs,
                                      u"e: ["_qs + d.hostStr(u"stick"_qs) + u"]"_qs}));

    // An upper-case letter is accepted; drive() reports it in lower case.
    QVERIFY(list.setDrive(QLatin1Char('E')));
    QCOMPARE(list.drive(), u"e:\\"_qs);
    QCOMPARE(list.currentText(), u"e: ["_qs + d.hostStr(u"stick"_qs) + u"]"_qs);
    // An unmapped letter is refused and the choice does not change.
    QVERIFY(!list.setDrive(QLatin1Char('q')));
    QCOMPARE(list.drive(), u"e:\\"_qs);

    // A newly mapped letter appears; the choice stays.
    d.addDrive(QLatin1Char('d'), u"share"_qs);
    // d: falls between c: and e:, so e: moves to index 2 and stays chosen.
    list.reread();
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.drive(), u"e:\\"_qs);
    QCOMPARE(list.itemText(2), u"e: ["_qs + d.hostStr(u"stick"_qs) + u"]"_qs);

    // None of this was the user's pick.
    QCOMPARE(changed.count(), 0);
}

void TstLists::driveListUserPick()
{
    DriveFixture d;
    d.addDrive(QLatin1Char('e'), u"stick"_qs);
    DriveList list;
    QVERIFY(list.setDrive(QLatin1Char('c')));
    QSignalSpy changed(&list, &DriveList::driveChanged);

    // Down moves to the next row and counts as the user's pick, so driveChanged carries "e:\".
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), u"e:\\"_qs);
    QCOMPARE(list.drive(), u"e:\\"_qs);

    // Picking the drive already chosen changes nothing.
    emit list.activated(list.currentIndex());
    QCOMPARE(changed.count(), 1);

    // Up goes back to c:, a second pick.
    QTest::keyClick(&list, Qt::Key_Up);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toString(), u"c:\\"_qs);
}

// QTEST_MAIN creates the application object the widgets need and runs every slot; the moc include
// is required because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TstLists)
#include "tst_lists.moc"
