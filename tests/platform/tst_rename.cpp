// The rename primitive: every case keeps an inventory of names and contents
// before and after, so that an entry lost or replaced fails the test.

#include "drive_fixture.h"

#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;
using tw::test::DriveFixture;

namespace {

// Every entry below `host`, exact names, folders with a trailing '/',
// sorted; odd names escaped.
QStringList tree(const QByteArray &host, const QString &prefix = QString())
{
    // Collects display names in depth-first order; the final sort below fixes the order, so the
    // listing order of the host folder does not matter.
    QStringList out;
    const auto entries = FileSystem::listHostFolder(host);
    // A folder that cannot be listed contributes no entries instead of failing, so a missing host
    // folder compares as an empty tree.
    if (!entries)
        return out;
    for (const FolderEntry &e : *entries) {
        // A folder is listed as its own name with a trailing '/' and then recursed into. The host
        // path is built from the raw bytes, while the output keeps the escaped display name as
        // prefix. Example: DOCS holding IN.TXT gives "DOCS/" and "DOCS/IN.TXT".
        if (e.isFolder()) {
            out << prefix + e.name + QLatin1Char('/');
            out += tree(host + '/' + e.raw, prefix + e.name + QLatin1Char('/'));
        } else {
            out << prefix + e.name;
        }
    }
    // QStringList::sort compares case-sensitively by code unit, so upper-case names sort before
    // lower-case ones: "A.TXT", "B.TXT", "SUB/", "docs/".
    out.sort();
    return out;
}

// Turns the enum into the names used in the data tables, so a mismatch prints as readable text in
// QCOMPARE.
QString errorName(RenameError e)
{
    switch (e) {
    case RenameError::None: return QStringLiteral("None");
    case RenameError::NotFound: return QStringLiteral("NotFound");
    case RenameError::Exists: return QStringLiteral("Exists");
    case RenameError::NotReady: return QStringLiteral("NotReady");
    case RenameError::BadPath: return QStringLiteral("BadPath");
    case RenameError::Denied: return QStringLiteral("Denied");
    case RenameError::Other: return QStringLiteral("Other");
    }
    // Any value not listed above gives an empty string, which matches none of the expected names
    // in the tables.
    return {};
}

// Lays out entries given as "NAME=contents" (a file) or "NAME/" (a folder).
void layOut(const DriveFixture &d, const QStringList &entries, const QString &under = QString())
{
    for (const QString &e : entries) {
        // Entries are given relative to `under` when it is set, otherwise relative to the
        // fixture's drive.
        const QString path = under.isEmpty() ? e : under + QLatin1Char('/') + e;
        // A trailing '/' marks a folder; chopped(1) drops it before the folder is created.
        if (e.endsWith(QLatin1Char('/'))) {
            d.folder(path.chopped(1));
        } else {
            // The first '=' splits the name from the contents, so contents may themselves hold '='
            // ("A=b=c" makes file "A" with "b=c").
            const qsizetype eq = path.indexOf(QLatin1Char('='));
            d.file(path.left(eq), path.mid(eq + 1).toUtf8());
        }
    }
}

// Answers the calls of the rename primitive from a script, to reach the
// fallbacks on any file system, and records them.
class ScriptedCalls : public RenameSyscalls {
public:
    // Consumed front to back, one entry per renameNoReplace call. Example: {EEXIST, 0, EACCES}
    // fails the first call, lets the second reach the real call and refuses the third.
    QList<int> noReplaceAnswers;   // errno per call in turn; 0 lets the real call run
    // Applies to every call after the list runs out. EINVAL here stands for a file system without
    // the no-replace flag.
    int noReplaceLater = 0;        // answer once the list is used up (0: real call)
    int linkAnswer = 0;            // errno for every link(); 0: real call
    // One line per call, in call order, compared whole against the expected calls of each row.
    QStringList log;

    int renameNoReplace(int dirfd, const char *o, const char *n) override
    {
        log << QStringLiteral("noreplace ") + shown(o) + QLatin1Char('>') + shown(n);
        // takeFirst() shortens the list, so each answer is used exactly once before falling back
        // to noReplaceLater.
        const int answer = noReplaceAnswers.isEmpty() ? noReplaceLater : noReplaceAnswers.takeFirst();
        // A non-zero answer fails the way a system call does: -1 with errno set. Zero passes the
        // arguments on to the base implementation.
        return answer ? fail(answer) : RenameSyscalls::renameNoReplace(dirfd, o, n);
    }
    int renamePlain(int dirfd, const char *o, const char *n) override
    {
        log << QStringLiteral("plain ") + shown(o) + QLatin1Char('>') + shown(n);
        // Plain renames are only logged, never refused, so each row's outcome depends on the
        // no-replace and link answers alone.
        return RenameSyscalls::renamePlain(dirfd, o, n);
    }
    int link(int dirfd, const char *o, const char *n) override
    {
        log << QStringLiteral("link ") + shown(o) + QLatin1Char('>') + shown(n);
        // The same answer goes to every link() call, including both steps of a two-step rename.
        return linkAnswer ? fail(linkAnswer) : RenameSyscalls::link(dirfd, o, n);
    }
    int unlink(int dirfd, const char *name) override
    {
        log << QStringLiteral("unlink ") + shown(name);
        // Unlinks are only logged.
        return RenameSyscalls::unlink(dirfd, name);
    }

private:
    static int fail(int e)
    {
        // errno is set before returning -1 so the caller sees the scripted cause.
        errno = e;
        return -1;
    }
    static QString shown(const char *name)
    {
        const QString s = QString::fromUtf8(name);
        // Names with the temporary prefix are logged as "<temp>", so expected logs do not depend
        // on the generated suffix.
        return s.startsWith(QLatin1String(".tarnwick-")) ? QStringLiteral("<temp>") : s;
    }
};

// A mounted file system that matches names without regard to case, or the
// reason there is none.
class CaselessVolume {
public:
    CaselessVolume()
    {
        // QFINDTESTDATA yields an empty string when the script is not found; `m_why` then becomes
        // the skip reason.
        m_script = QFINDTESTDATA("caseless_mount.sh");
        if (m_script.isEmpty()) {
            m_why = QStringLiteral("caseless_mount.sh not found beside the test's source");
            return;
        }
        QProcess p;
        // The script is given "mount" and the temporary work folder; host() then looks for the
        // volume at "mnt" inside that folder.
        p.start(QStringLiteral("/bin/sh"), {m_script, QStringLiteral("mount"), m_work.path()});
        // Waits up to 120000 ms (two minutes). A timeout, a crash or a non-zero exit leaves
        // `mounted` false.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            // The helper's stderr becomes the skip reason; a generic reason is used when it
            // printed nothing.
            m_why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            if (m_why.isEmpty())
                m_why = QStringLiteral("the mount helper did not finish");
            return;
        }
        // The helper's stdout names the kind of file system, which the test logs.
        kind = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        mounted = true;
    }
    // The destructor body runs before `m_work` is destroyed, so unmounting happens before the
    // temporary folder is removed. It also runs when mounting failed, as long as the script was
    // found.
    ~CaselessVolume()
    {
        if (!m_script.isEmpty())
            QProcess::execute(QStringLiteral("/bin/sh"), {m_script, QStringLiteral("umount"), m_work.path()});
    }
    // Bytes in the local file-name encoding, the form listHostFolder and addDrive take.
    QByteArray host() const { return QFile::encodeName(m_work.path()) + "/mnt"; }
    QString why() const { return m_why; }
    // Tests skip unless this is true; `kind` and host() mean nothing otherwise.
    bool mounted = false;
    QString kind;

private:
    QTemporaryDir m_work;
    QString m_script;
    QString m_why;
};

} // namespace

class TestRename : public QObject {
    Q_OBJECT
private slots:
    void drivePaths_data();
    void drivePaths();
    void fallbacks_data();
    void fallbacks();
    void strandedEntryIsReportedLoudly();
    void malformedNames_data();
    void malformedNames();
    void caseInsensitiveFileSystem();
    void siteProgramOnCaseInsensitiveFileSystem();
};

// ---------------------------------------------------------------- drive paths

void TestRename::drivePaths_data()
{
    QTest::addColumn<QString>("oldPath");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("error");
    // Each entry reads "old>new" in tree() form, folders with a trailing '/'. A renamed folder
    // lists its own pair and one pair per entry under it.
    QTest::addColumn<QStringList>("changed");   // entries of the layout that read differently after
    // An empty string skips the text check, but the detail still has to be empty exactly when the
    // rename succeeds.
    QTest::addColumn<QString>("detail");        // "" or the expected detail line

    const QStringList none;
    QTest::newRow("case only") << "c:\\FILE.TXT" << "c:\\file.txt" << "None"
                               << QStringList{QStringLiteral("FILE.TXT>file.txt")} << "";
    // A rename to the very same name succeeds and changes nothing.
    QTest::newRow("same name") << "c:\\readme.txt" << "c:\\readme.txt" << "None" << none << "";
    QTest::newRow("space kept") << "c:\\Read Me.Txt" << "c:\\read me.txt" << "None"
                                << QStringList{QStringLiteral("Read Me.Txt>read me.txt")} << "";
    QTest::newRow("letters outside ASCII") << "c:\\ÄRGER.DOC" << "c:\\ärger.doc" << "None"
                                           << QStringList{QStringLiteral("ÄRGER.DOC>ärger.doc")} << "";
    QTest::newRow("folder, case only") << "c:\\PICS" << "c:\\pics" << "None"
                                       << QStringList{QStringLiteral("PICS/>pics/"), QStringLiteral("PICS/LOGO.GIF>pics/LOGO.GIF")} << "";
    // FILE.TXT is the only entry that matches "file.txt" without regard to case, so it is the one
    // renamed.
    QTest::newRow("old found without regard to case") << "c:\\file.txt" << "c:\\file.txt" << "None"
                                                      << QStringList{QStringLiteral("FILE.TXT>file.txt")} << "";
    QTest::newRow("doubled separator") << "c:\\\\FILE.TXT" << "c:\\\\file.txt" << "None"
                                       << QStringList{QStringLiteral("FILE.TXT>file.txt")} << "";
    // A relative path resolves against c:\SUB, set as the current folder in drivePaths. Only
    // SUB/X.TXT changes; sub/x.txt is untouched.
    QTest::newRow("relative to the current folder") << "X.TXT" << "x.txt" << "None"
                                                    << QStringList{QStringLiteral("SUB/X.TXT>SUB/x.txt")} << "";
    // The new folder part "sub" names a different folder on disk, yet the entry stays in SUB: only
    // the last component of the new path is used as the name.
    QTest::newRow("lowered folder part stays in the old folder")
        << "c:\\SUB\\X.TXT" << "c:\\sub\\x.txt" << "None" << QStringList{QStringLiteral("SUB/X.TXT>SUB/x.txt")} << "";
    // "İ" lowers to two characters: the folder is still the one on disk.
    QTest::newRow("lowered folder part longer than the folder")
        << "c:\\İMAGES\\LOGO.GIF" << "c:\\i\u0307mages\\logo.gif" << "None"
        << QStringList{QStringLiteral("İMAGES/LOGO.GIF>İMAGES/logo.gif")} << "";
    // "pics\..\SUB" resolves to SUB itself, so this is not a move between folders.
    QTest::newRow("same folder written otherwise")
        << "c:\\SUB\\X.TXT" << "c:\\pics\\..\\SUB\\x.txt" << "None" << QStringList{QStringLiteral("SUB/X.TXT>SUB/x.txt")} << "";
    // A.TXT and a.txt both exist, so the case-only rename would overwrite another file and is
    // refused.
    QTest::newRow("held by another file") << "c:\\A.TXT" << "c:\\a.txt" << "Exists" << none
                                          << "Cannot rename \"c:\\A.TXT\" to \"c:\\a.txt\": another entry already bears that name";
    // The file NOTES is not allowed to take the name of the empty folder notes.
    QTest::newRow("held by an empty folder") << "c:\\NOTES" << "c:\\notes" << "Exists" << none << "";
    // Refused although the target folder is empty, a case where a plain POSIX rename would replace
    // it.
    QTest::newRow("folder onto an empty folder") << "c:\\DOCS" << "c:\\docs" << "Exists" << none << "";
    QTest::newRow("missing old entry") << "c:\\GONE.TXT" << "c:\\gone.txt" << "NotFound" << none
                                       << "Cannot rename \"c:\\GONE.TXT\" to \"c:\\gone.txt\": there is no entry GONE.TXT in c:\\";
    QTest::newRow("missing folder") << "c:\\NOWHERE\\A.TXT" << "c:\\nowhere\\a.txt" << "NotFound" << none << "";
    QTest::newRow("drive not ready") << "q:\\X.TXT" << "q:\\x.txt" << "NotReady" << none
                                     << "Cannot rename \"q:\\X.TXT\" to \"q:\\x.txt\": drive q: is not ready";
    // "a.Txt" matches both A.TXT and a.txt without regard to case, and none exactly, so the old
    // path is ambiguous.
    QTest::newRow("ambiguous old name") << "c:\\a.Txt" << "c:\\a.txt" << "BadPath" << none << "";
    QTest::newRow("into another folder") << "c:\\SUB\\X.TXT" << "c:\\DOCS\\x.txt" << "BadPath" << none
                                         << "Cannot rename \"c:\\SUB\\X.TXT\" to \"c:\\DOCS\\x.txt\": the new name lies in another folder; entries are not moved between folders";
    QTest::newRow("empty new path") << "c:\\FILE.TXT" << "" << "BadPath" << none << "";
    QTest::newRow("empty old path") << "" << "c:\\file.txt" << "BadPath" << none << "";
    QTest::newRow("a root") << "c:\\" << "c:\\" << "BadPath" << none << "";
    QTest::newRow("new path ends in a separator") << "c:\\FILE.TXT" << "c:\\file.txt\\" << "BadPath" << none << "";
    // ".." is refused as a name to rename even though it would resolve to an existing folder.
    QTest::newRow("dot dot") << "c:\\SUB\\.." << "c:\\sub\\.." << "BadPath" << none << "";
}

void TestRename::drivePaths()
{
    QFETCH(QString, oldPath);
    QFETCH(QString, newPath);
    QFETCH(QString, error);
    QFETCH(QStringList, changed);
    QFETCH(QString, detail);

    DriveFixture d;
    // The layout pairs names that differ only in case (A.TXT/a.txt, NOTES/notes, DOCS/docs,
    // SUB/sub), so any wrong pick or overwrite shows up in the tree or the inventory.
    layOut(d, {QStringLiteral("FILE.TXT=one"), QStringLiteral("readme.txt=two"), QStringLiteral("A.TXT=three"),
               QStringLiteral("a.txt=four"), QStringLiteral("NOTES=five"), QStringLiteral("notes/"),
               QStringLiteral("DOCS/IN.TXT=six"), QStringLiteral("docs/"), QStringLiteral("Read Me.Txt=seven"),
               QStringLiteral("ÄRGER.DOC=eight"), QStringLiteral("SUB/X.TXT=nine"), QStringLiteral("sub/x.txt=ten"),
               QStringLiteral("PICS/LOGO.GIF=eleven"), QStringLiteral("İMAGES/LOGO.GIF=twelve")});
    // Only the "relative to the current folder" row depends on this; every other row uses absolute
    // drive paths.
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\SUB")));

    const QStringList before = tree(d.host());
    const QStringList inventoryBefore = d.inventory();
    // Uses the default calls, so whichever fallback the host file system needs is taken for real.
    const RenameResult r = fs().rename(oldPath, newPath);

    QCOMPARE(errorName(r.error), error);
    // Success carries no detail, and every failure carries one.
    QCOMPARE(r.detail.isEmpty(), r.ok());
    // The detail must fit on one line.
    QVERIFY2(!r.detail.contains(QLatin1Char('\n')), qPrintable(r.detail));
    if (!detail.isEmpty())
        QCOMPARE(r.detail, detail);
    // Only the expected names changed, and each file kept its contents:
    // nothing was lost, nothing replaced.
    QStringList expected = before;
    // Applies each "old>new" pair to the listing taken before. removeOne must find the old name,
    // so a wrong pair in the table fails here instead of passing silently.
    for (const QString &c : changed) {
        const QStringList pair = c.split(QLatin1Char('>'));
        QVERIFY(expected.removeOne(pair.at(0)));
        expected << pair.at(1);
    }
    // Re-sorted because the new names are appended at the end.
    expected.sort();
    QCOMPARE(tree(d.host()), expected);
    // Compared for failing and succeeding rows alike: a rename may change names, but never the
    // content the inventory records.
    QCOMPARE(d.inventory(), inventoryBefore);
}

// ---------------------------------------------------------------- fallbacks

void TestRename::fallbacks_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    // Answers per call in turn; see ScriptedCalls::noReplaceAnswers.
    QTest::addColumn<QList<int>>("noReplace");   // errno answers of renameat2 in turn
    QTest::addColumn<int>("noReplaceLater");
    // errno for every link() call; 0 lets the real link run.
    QTest::addColumn<int>("link");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("after");
    // The exact calls expected, in order, as ScriptedCalls logs them.
    QTest::addColumn<QStringList>("calls");

    const QStringList file{QStringLiteral("FILE.TXT=one")};
    const QStringList twoFiles{QStringLiteral("FILE.TXT=one"), QStringLiteral("file.txt=two")};
    const QStringList folder{QStringLiteral("DOCS/IN.TXT=three")};
    const QStringList twoFolders{QStringLiteral("DOCS/IN.TXT=three"), QStringLiteral("docs/")};
    const QStringList renamedFile{QStringLiteral("file.txt")};
    const QStringList renamedFolder{QStringLiteral("docs/"), QStringLiteral("docs/IN.TXT")};

    // EEXIST although no entry bears the new name exactly: a file system
    // that matched the name without regard to case. Two steps.
    QTest::newRow("EEXIST: two steps") << file << "FILE.TXT" << "file.txt" << QList<int>{EEXIST} << 0 << 0 << "None"
        << renamedFile
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt"), QStringLiteral("noreplace FILE.TXT><temp>"),
                       QStringLiteral("noreplace <temp>>file.txt")};
    QTest::newRow("EEXIST: two steps for a folder") << folder << "DOCS" << "docs" << QList<int>{EEXIST} << 0 << 0 << "None"
        << renamedFolder
        << QStringList{QStringLiteral("noreplace DOCS>docs"), QStringLiteral("noreplace DOCS><temp>"),
                       QStringLiteral("noreplace <temp>>docs")};
    // Nothing is scripted, so the real no-replace call fails with EEXIST because file.txt exists.
    // Since an entry bears exactly that name, the rename stops after one call with Exists.
    QTest::newRow("EEXIST: the name is another entry's") << twoFiles << "FILE.TXT" << "file.txt" << QList<int>{} << 0 << 0
        << "Exists" << QStringList{QStringLiteral("FILE.TXT"), QStringLiteral("file.txt")}
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt")};
    // Answers EEXIST, then the real move to the temporary name, then EACCES for the second step.
    // The fourth call, putting the entry back, runs for real because the list is used up, so the
    // result is Denied with FILE.TXT restored.
    QTest::newRow("EEXIST: second step refused, entry put back") << file << "FILE.TXT" << "file.txt"
        << QList<int>{EEXIST, 0, EACCES} << 0 << 0 << "Denied" << QStringList{QStringLiteral("FILE.TXT")}
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt"), QStringLiteral("noreplace FILE.TXT><temp>"),
                       QStringLiteral("noreplace <temp>>file.txt"), QStringLiteral("noreplace <temp>>FILE.TXT")};
    // The move to the temporary name is refused, so nothing has moved and no putting back is
    // tried.
    QTest::newRow("EEXIST: no room for the temporary name") << file << "FILE.TXT" << "file.txt"
        << QList<int>{EEXIST, EACCES} << 0 << 0 << "Denied" << QStringList{QStringLiteral("FILE.TXT")}
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt"), QStringLiteral("noreplace FILE.TXT><temp>")};

    // EINVAL: no RENAME_NOREPLACE on this file system.
    QTest::newRow("EINVAL: link and unlink") << file << "FILE.TXT" << "file.txt" << QList<int>{} << EINVAL << 0 << "None"
        << renamedFile
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt"), QStringLiteral("link FILE.TXT>file.txt"),
                       QStringLiteral("unlink FILE.TXT")};
    // The real link fails because file.txt exists; no unlink follows, so both files stay.
    QTest::newRow("EINVAL: link finds the name taken") << twoFiles << "FILE.TXT" << "file.txt" << QList<int>{} << EINVAL << 0
        << "Exists" << QStringList{QStringLiteral("FILE.TXT"), QStringLiteral("file.txt")}
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt"), QStringLiteral("link FILE.TXT>file.txt")};
    // No link is tried for a folder: the no-replace call is followed directly by a plain rename.
    // The check that the name is free is not one of the logged calls.
    QTest::newRow("EINVAL: folder checked, then renamed") << folder << "DOCS" << "docs" << QList<int>{} << EINVAL << 0 << "None"
        << renamedFolder
        << QStringList{QStringLiteral("noreplace DOCS>docs"), QStringLiteral("plain DOCS>docs")};
    // The plain rename, which would replace the empty folder, is never issued; the name is found
    // taken after the first call.
    QTest::newRow("EINVAL: folder onto an empty folder") << twoFolders << "DOCS" << "docs" << QList<int>{} << EINVAL << 0
        << "Exists" << QStringList{QStringLiteral("DOCS/"), QStringLiteral("DOCS/IN.TXT"), QStringLiteral("docs/")}
        << QStringList{QStringLiteral("noreplace DOCS>docs")};
    QTest::newRow("EINVAL, no hard links: checked, then renamed") << file << "FILE.TXT" << "file.txt" << QList<int>{} << EINVAL
        << EPERM << "None" << renamedFile
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt"), QStringLiteral("link FILE.TXT>file.txt"),
                       QStringLiteral("plain FILE.TXT>file.txt")};
    // The link is refused with EPERM, yet the name is found taken and no plain rename follows.
    QTest::newRow("EINVAL, no hard links: name taken") << twoFiles << "FILE.TXT" << "file.txt" << QList<int>{} << EINVAL
        << EPERM << "Exists" << QStringList{QStringLiteral("FILE.TXT"), QStringLiteral("file.txt")}
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt"), QStringLiteral("link FILE.TXT>file.txt")};
    // Both at once (FAT through FUSE): EEXIST for the case-only rename,
    // EINVAL for a free name, no hard links.
    QTest::newRow("EEXIST, then EINVAL without hard links") << file << "FILE.TXT" << "file.txt" << QList<int>{EEXIST}
        << EINVAL << EPERM << "None" << renamedFile
        << QStringList{QStringLiteral("noreplace FILE.TXT>file.txt"), QStringLiteral("noreplace FILE.TXT><temp>"),
                       QStringLiteral("link FILE.TXT><temp>"), QStringLiteral("plain FILE.TXT><temp>"),
                       QStringLiteral("link <temp>>file.txt"), QStringLiteral("plain <temp>>file.txt")};
}

void TestRename::fallbacks()
{
    QFETCH(QStringList, layout);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QList<int>, noReplace);
    QFETCH(int, noReplaceLater);
    QFETCH(int, link);
    QFETCH(QString, error);
    QFETCH(QStringList, after);
    QFETCH(QStringList, calls);

    DriveFixture d;
    layOut(d, layout);
    // Taken after the layout and before the rename; both checks below must match it.
    const QStringList inventoryBefore = d.inventory();
    ScriptedCalls sys;
    sys.noReplaceAnswers = noReplace;
    sys.noReplaceLater = noReplaceLater;
    sys.linkAnswer = link;
    // Calls the folder-level primitive directly with host bytes and the scripted calls, with no
    // drive-path resolution in between.
    const RenameResult r = renameInFolder(d.host(), oldName.toUtf8(), newName.toUtf8(), &sys);
    QCOMPARE(errorName(r.error), error);
    // The whole call sequence must match, so an extra or missing fallback step fails even when the
    // end state is right.
    QCOMPARE(sys.log, calls);
    QCOMPARE(tree(d.host()), after);
    QCOMPARE(d.inventory(), inventoryBefore);

    // The same through drive paths.
    if (r.ok()) {
        ScriptedCalls again;
        again.noReplaceLater = noReplaceLater;
        again.linkAnswer = link;
        QVERIFY(fs().rename(QStringLiteral("c:\\") + newName, QStringLiteral("c:\\") + oldName, &again).ok());
        // Checks that the reverse rename lost nothing either; the tree is not compared here.
        QCOMPARE(d.inventory(), inventoryBefore);
    }
}

void TestRename::strandedEntryIsReportedLoudly()
{
    DriveFixture d;
    d.file(QStringLiteral("FILE.TXT"), "one");
    ScriptedCalls sys;
    // EEXIST starts the two steps, 0 lets the move to the temporary name happen, EACCES refuses
    // the second step and EIO refuses putting the entry back. The entry is left under its
    // temporary name.
    sys.noReplaceAnswers = {EEXIST, 0, EACCES, EIO};
    const RenameResult r = fs().rename(QStringLiteral("c:\\FILE.TXT"), QStringLiteral("c:\\file.txt"), &sys);
    QCOMPARE(r.error, RenameError::Other);
    // The only entry left is the one under the temporary name.
    const QStringList left = d.names();
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first().startsWith(QLatin1String(".tarnwick-")));
    // The detail names both causes through strerror and the entry's current drive path, so the
    // user can find the file.
    QCOMPARE(r.detail, QStringLiteral("Cannot rename \"c:\\FILE.TXT\" to \"c:\\file.txt\": ") + QString::fromLocal8Bit(strerror(EACCES))
                           + QStringLiteral("; putting it back failed too (") + QString::fromLocal8Bit(strerror(EIO))
                           + QStringLiteral("): the entry is now named \"c:\\") + left.first() + QLatin1Char('"'));
    // Nothing lost: the contents are there under the temporary name.
    QFile f(d.hostStr(left.first()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("one"));
}

void TestRename::malformedNames_data()
{
    QTest::addColumn<QByteArray>("oldName");
    QTest::addColumn<QByteArray>("newName");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty new") << QByteArray("A.TXT") << QByteArray() << "BadPath";
    QTest::newRow("empty old") << QByteArray() << QByteArray("a.txt") << "BadPath";
    // A slash would move the entry into another folder, so it is refused like any other malformed
    // name.
    QTest::newRow("slash in the new name") << QByteArray("A.TXT") << QByteArray("sub/a.txt") << "BadPath";
    QTest::newRow("dot dot") << QByteArray("A.TXT") << QByteArray("..") << "BadPath";
    QTest::newRow("missing old") << QByteArray("B.TXT") << QByteArray("b.txt") << "NotFound";
    // A rename to the same name still needs the old entry to exist.
    QTest::newRow("missing old, same name") << QByteArray("b.txt") << QByteArray("b.txt") << "NotFound";
    // Only the same-name case succeeds here, and it leaves the tree unchanged.
    QTest::newRow("same name") << QByteArray("A.TXT") << QByteArray("A.TXT") << "None";
}

void TestRename::malformedNames()
{
    QFETCH(QByteArray, oldName);
    QFETCH(QByteArray, newName);
    QFETCH(QString, error);
    DriveFixture d;
    d.file(QStringLiteral("A.TXT"), "a");
    // The folder "sub" means "sub/a.txt" would point into an existing folder, not a missing one.
    d.folder(QStringLiteral("sub"));
    // No calls object is given, so the default calls are used.
    const RenameResult r = renameInFolder(d.host(), oldName, newName);
    QCOMPARE(errorName(r.error), error);
    // No row changes the tree, whether it fails or succeeds.
    QCOMPARE(tree(d.host()), QStringList({QStringLiteral("A.TXT"), QStringLiteral("sub/")}));
    // A host folder that does not exist gives NotFound, not BadPath.
    QCOMPARE(errorName(renameInFolder(d.host(QStringLiteral("none")), "A.TXT", "a.txt").error), QStringLiteral("NotFound"));
}

// ---------------------------------------------------------------- real case-insensitive file system

void TestRename::caseInsensitiveFileSystem()
{
    CaselessVolume volume;
    // Without a mount helper or the rights to mount, the case is skipped with the helper's reason.
    if (!volume.mounted)
        QSKIP(qPrintable(QStringLiteral("case-insensitive cases not run: ") + volume.why()));
    qInfo("case-insensitive file system: %s", qPrintable(volume.kind));

    DriveFixture d;
    // Drive v: maps to the mounted volume; the fixture keeps its own drive for c:.
    QVERIFY(fs().addDrive(QLatin1Char('v'), volume.host()));
    auto put = [&](const QString &relative, const QByteArray &contents) {
        QFile f(QFile::decodeName(volume.host()) + QLatin1Char('/') + relative);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    };
    // mkpath goes past the drive layer, so the layout is made directly on the host volume.
    QVERIFY(QDir().mkpath(QFile::decodeName(volume.host()) + QStringLiteral("/DOCS")));
    QVERIFY(QDir().mkpath(QFile::decodeName(volume.host()) + QStringLiteral("/SUB")));
    put(QStringLiteral("FILE.TXT"), "one");
    put(QStringLiteral("A.TXT"), "two");
    put(QStringLiteral("B.TXT"), "three");
    put(QStringLiteral("readme.txt"), "four");
    put(QStringLiteral("DOCS/IN.TXT"), "five");
    put(QStringLiteral("SUB/X.TXT"), "six");
    // "<missing>" stands out in a failed compare, where an empty array would look like an empty
    // file.
    auto contents = [&](const QString &relative) {
        QFile f(QFile::decodeName(volume.host()) + QLatin1Char('/') + relative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };

    // This file system does match names without regard to case.
    QCOMPARE(contents(QStringLiteral("file.txt")), QByteArray("one"));

    struct Case {
        const char *oldPath, *newPath;
        RenameError error;
    };
    // Run in order on the same volume, each on the result of the previous one. A.TXT to b.txt is
    // refused because B.TXT already answers to "b.txt" on this volume.
    const Case cases[] = {
        {"v:\\FILE.TXT", "v:\\file.txt", RenameError::None},
        {"v:\\DOCS", "v:\\docs", RenameError::None},
        {"v:\\readme.txt", "v:\\readme.txt", RenameError::None},
        {"v:\\A.TXT", "v:\\b.txt", RenameError::Exists},
        {"v:\\SUB\\X.TXT", "v:\\sub\\x.txt", RenameError::None},
    };
    for (const Case &c : cases) {
        const RenameResult r = fs().rename(QString::fromUtf8(c.oldPath), QString::fromUtf8(c.newPath));
        // The rename's detail is printed with the failing path.
        QVERIFY2(r.error == c.error, qPrintable(QString::fromUtf8(c.oldPath) + QStringLiteral(": ") + r.detail));
    }
    // Only the case-only renames show: FILE.TXT, DOCS and SUB/X.TXT are lowered, while the refused
    // and same-name cases stay as they were.
    QCOMPARE(tree(volume.host()).join(QLatin1Char(',')),
             QStringLiteral("A.TXT,B.TXT,SUB/,SUB/x.txt,docs/,docs/IN.TXT,file.txt,readme.txt"));
    // The contents are read by their new names to show each file kept its own data after the
    // temporary-name steps.
    QCOMPARE(contents(QStringLiteral("file.txt")), QByteArray("one"));
    QCOMPARE(contents(QStringLiteral("A.TXT")), QByteArray("two"));
    QCOMPARE(contents(QStringLiteral("B.TXT")), QByteArray("three"));
    QCOMPARE(contents(QStringLiteral("readme.txt")), QByteArray("four"));
    QCOMPARE(contents(QStringLiteral("docs/IN.TXT")), QByteArray("five"));
    QCOMPARE(contents(QStringLiteral("SUB/x.txt")), QByteArray("six"));
    // The drive paths find the entries in any case, as on the disks the
    // program was made for.
    QCOMPARE(fs().attributes(QStringLiteral("v:\\DOCS\\in.txt")).value_or(-1) & AttrArchive, int(AttrArchive));
}

// tarnwick-site lowers a small tree there, every level, and undoes it.
void TestRename::siteProgramOnCaseInsensitiveFileSystem()
{
    CaselessVolume volume;
    if (!volume.mounted)
        QSKIP(qPrintable(QStringLiteral("case-insensitive cases not run: ") + volume.why()));
    // The same volume as a host path, for building the tree and reading it back.
    const QString root = QFile::decodeName(volume.host());
    // Creates the parent folders first, so nested paths such as DOCS/Sub/X.TXT can be written in
    // one call.
    auto put = [&](const QString &relative, const QByteArray &contents) {
        QVERIFY(QDir().mkpath(QFileInfo(root + QLatin1Char('/') + relative).path()));
        QFile f(root + QLatin1Char('/') + relative);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    };
    put(QStringLiteral("Index.HTM"), "index");
    put(QStringLiteral("DOCS/Guide.HTML"), "guide");
    put(QStringLiteral("DOCS/Sub/X.TXT"), "x");
    put(QStringLiteral("Pics/LOGO.GIF"), "logo");
    put(QStringLiteral("readme.txt"), "lower");
    // The sorted tree() form of the layout, used again after undo.
    const QString before = QStringLiteral("DOCS/,DOCS/Guide.HTML,DOCS/Sub/,DOCS/Sub/X.TXT,Index.HTM,Pics/,Pics/LOGO.GIF,readme.txt");
    QCOMPARE(tree(volume.host()).join(QLatin1Char(',')), before);

    QTemporaryDir state;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both runs of the program get the same XDG_STATE_HOME, a fresh temporary folder that is
    // removed with `state`.
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    // Returns -1 for a timeout or crash and otherwise the exit code. On a non-zero exit the
    // program's output is printed to explain the failure.
    auto site = [&](const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TW_SITE_PROGRAM), args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        if (p.exitCode() != 0)
            qWarning("%s%s", p.readAllStandardOutput().constData(), p.readAllStandardError().constData());
        return p.exitCode();
    };
    // Every level is lowered, folders included; readme.txt is already lower case and stays as it
    // is.
    QCOMPARE(site({QStringLiteral("apply"), QStringLiteral("--folders"), QStringLiteral("--yes"), root}), 0);
    QCOMPARE(tree(volume.host()).join(QLatin1Char(',')),
             QStringLiteral("docs/,docs/guide.html,docs/sub/,docs/sub/x.txt,index.htm,pics/,pics/logo.gif,readme.txt"));
    auto contents = [&](const QString &relative) {
        QFile f(root + QLatin1Char('/') + relative);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // Files two levels deep keep their contents after their folders were renamed.
    QCOMPARE(contents(QStringLiteral("docs/sub/x.txt")), QByteArray("x"));
    QCOMPARE(contents(QStringLiteral("pics/logo.gif")), QByteArray("logo"));
    // Undo must restore every original name, including the mixed-case folders.
    QCOMPARE(site({QStringLiteral("undo"), QStringLiteral("--yes"), root}), 0);
    QCOMPARE(tree(volume.host()).join(QLatin1Char(',')), before);
    QCOMPARE(contents(QStringLiteral("DOCS/Guide.HTML")), QByteArray("guide"));
}

// Runs without a GUI application; nothing in these tests needs one.
QTEST_GUILESS_MAIN(TestRename)
#include "tst_rename.moc"
