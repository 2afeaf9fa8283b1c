// The drive-letter file system: drive map, drive paths and their resolution,
// current folders, attributes, listings, DOS patterns and the entry walk.

#include "drive_fixture.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <ctime>
#include <unistd.h>

using namespace tw;
using tw::test::DriveFixture;

namespace {

// Entries whose names are not UTF-8 are removed by hand: QTemporaryDir's
// clean-up does not see them. Declare after the DriveFixture.
struct RawNames {
    // The raw byte paths of every entry rawFile has made, in the order they were made.
    QList<QByteArray> paths;
    // Locals are destroyed in reverse order of declaration, so this runs before the DriveFixture's
    // destructor and the odd-named entries are gone before the fixture's folder is removed; a
    // failed unlink is ignored.
    ~RawNames()
    {
        for (const QByteArray &p : paths)
            ::unlink(p.constData());
    }
};

// Create an entry whose name is given as raw bytes (not necessarily UTF-8).
void rawFile(RawNames &made, const QByteArray &folder, const QByteArray &name, const QByteArray &contents = {})
{
    // Joined as bytes with no encoding step, so a byte such as 0xE9 reaches the file name
    // unchanged.
    const QByteArray path = folder + '/' + name;
    // Recorded before the file is opened, so the path is unlinked at the end even if a check below
    // returns from this function early.
    made.paths << path;
    // O_TRUNC empties a file that already exists; the process umask may take bits away from 0644.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    // Without contents the file stays empty; otherwise the whole buffer must go out in one write.
    if (!contents.isEmpty())
        QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
    ::close(fd);
}

// start gives the first name and next each later one, and an empty name ends the walk, so a failed
// walk or one that matches nothing yields an empty list. One EntryWalk may be passed in again,
// since each start begins a new walk.
QStringList walkAll(EntryWalk &walk, const QString &path, int attributes)
{
    QStringList out;
    for (QString n = walk.start(path, attributes); !n.isEmpty(); n = walk.next())
        out << n;
    return out;
}

} // namespace

// Tests that touch drives build their own DriveFixture, whose folder is mapped as c: (its host
// path reads back as c:\), and reach the drives through fs(). parseDriveMap, dosPatternMatch and
// modeAllowsWrite are called directly, with no fixture.
class TestFileSystem : public QObject {
    Q_OBJECT
private slots:
    void driveMapParsing_data();
    void driveMapParsing();
    void driveMapFromEnvironment();
    void defaultMapIsHomeAndRoot();
    void settingTheMapResetsCurrentFolders();
    void addDrive();

    void toDrivePath_data();
    void toDrivePath();

    void resolve_data();
    void resolve();
    void resolveSpellsAsOnDisk();
    void resolveMissingLastPart();
    void resolveOnAVanishedDrive();
    void repeatedLookupsFollowChanges();
    void lookupsFollowChangesWithinOneFolderTime();

    void currentFolders();
    void currentHostFolder();

    void attributes_data();
    void attributes();
    void readOnlyFromMode_data();
    void readOnlyFromMode();
    void readOnlyForThisUser();
    void readOnlyMount();

    void patterns_data();
    void patterns();

    void listingMatchesAttributes();
    void oddNamesAreListedEscapedAndNeverMatched();

    void walkHiddenFileAndSubfolder();
    void walkFilterAndPattern();
    void walksKeepTheirOwnPositions();
    void renameDuringWalk();
    void walkCollectsUnusableNames();
    void walkOfMissingFolderFails();

    void applicationFolder();
};

// ------------------------------------------------------------ drive map

void TestFileSystem::driveMapParsing_data()
{
    QTest::addColumn<QString>("spec");
    // A parsed map is written as driveMapParsing renders it: lower-case letter, '=', host folder,
    // items joined by ';'.
    QTest::addColumn<QString>("expected");   // "a=/x;c=/y" of the parsed map, or the error line

    // Folders that exist on every machine.
    QTest::newRow("example") << "a=/tmp;c=/usr;z=/" << "a=/tmp;c=/usr;z=/";
    QTest::newRow("upper-case letter") << "C=/usr" << "c=/usr";
    // Blanks around letter and folder are dropped, a trailing '/' is cut and the empty item after
    // the final ';' is skipped.
    QTest::newRow("blanks and trailing ;") << " c = /usr/ ; z=/;" << "c=/usr;z=/";
    // "/usr/./lib/.." tidies to "/usr": "." is dropped and ".." removes "lib".
    QTest::newRow("dots tidied") << "c=/usr/./lib/.." << "c=/usr";
    // No item at all is an error, not an empty map.
    QTest::newRow("empty") << ""
                           << "TARNWICK_DRIVES: names no drive";
    // "c=/usr" passes; the message quotes the first bad item exactly as it was written.
    QTest::newRow("bad letter") << "c=/usr;1=/tmp"
                                << "TARNWICK_DRIVES: \"1=/tmp\": the drive letter must be one letter from a to z";
    QTest::newRow("two letters") << "cd=/usr"
                                 << "TARNWICK_DRIVES: \"cd=/usr\": the drive letter must be one letter from a to z";
    QTest::newRow("no =") << "c:/usr"
                          << "TARNWICK_DRIVES: \"c:/usr\" is not of the form letter=folder";
    QTest::newRow("relative folder") << "c=usr/lib"
                                     << "TARNWICK_DRIVES: \"c=usr/lib\": the folder must be an absolute path";
    QTest::newRow("missing folder") << "z=/;q=/no/such/folder/here"
                                    << "TARNWICK_DRIVES: \"q=/no/such/folder/here\": the folder does not exist";
    // A path that exists but is a file gets the same message as one that does not exist.
    QTest::newRow("a file, not a folder") << "c=/etc/hostname"
                                          << "TARNWICK_DRIVES: \"c=/etc/hostname\": the folder does not exist";
    // Letters are compared without regard to case, so "C=/tmp" repeats c: the item is quoted as
    // written, the letter named in lower case.
    QTest::newRow("letter twice") << "c=/usr;z=/;C=/tmp"
                                  << "TARNWICK_DRIVES: \"C=/tmp\": the letter c is given twice";
    QTest::newRow("no folder") << "c="
                               << "TARNWICK_DRIVES: \"c=\": no folder given";
}

void TestFileSystem::driveMapParsing()
{
    QFETCH(QString, spec);
    QFETCH(QString, expected);
    QString error;
    // On failure there is no map and the error line is set; on success the error must stay empty.
    const auto map = FileSystem::parseDriveMap(spec, &error);
    if (map) {
        QStringList got;
        // Each mapping is shown as its letter, '=' and its host root decoded as UTF-8, in map
        // order.
        for (const DriveMapping &m : *map)
            got << QString(m.letter) + QLatin1Char('=') + QString::fromUtf8(m.hostRoot);
        QCOMPARE(got.join(QLatin1Char(';')), expected);
        QVERIFY(error.isEmpty());
    } else {
        QCOMPARE(error, expected);
    }
}

void TestFileSystem::driveMapFromEnvironment()
{
    const QByteArray saved = qgetenv("TARNWICK_DRIVES");
    // qgetenv gives an empty array both when the variable is unset and when it is set but empty,
    // so wasSet is kept to restore the exact state at the end.
    const bool wasSet = qEnvironmentVariableIsSet("TARNWICK_DRIVES");
    QString error;
    qunsetenv("TARNWICK_DRIVES");
    // Unset: the default map, compared here only by its size.
    auto map = FileSystem::driveMapFromEnvironment(&error);
    QVERIFY(map);
    QCOMPARE(map->size(), FileSystem::defaultDriveMap().size());
    qputenv("TARNWICK_DRIVES", "d=/usr");
    map = FileSystem::driveMapFromEnvironment(&error);
    QVERIFY(map);
    QCOMPARE(map->size(), 1);
    QCOMPARE(map->first().letter, QLatin1Char('d'));
    // Set but empty, as "export TARNWICK_DRIVES=" leaves it: as if unset.
    qputenv("TARNWICK_DRIVES", "");
    // Confirms that the variable really is set, so the next call covers the set-but-empty case and
    // not the unset one.
    QVERIFY(qEnvironmentVariableIsSet("TARNWICK_DRIVES"));
    map = FileSystem::driveMapFromEnvironment(&error);
    QVERIFY2(map, qPrintable(error));
    QCOMPARE(map->size(), FileSystem::defaultDriveMap().size());
    qputenv("TARNWICK_DRIVES", "d=usr");
    // An invalid value yields no map at all, not the default, and the error is prefixed with the
    // variable's name.
    QVERIFY(!FileSystem::driveMapFromEnvironment(&error));
    QCOMPARE(error, QStringLiteral("TARNWICK_DRIVES: \"d=usr\": the folder must be an absolute path"));
    // Puts the variable back as it was: set to its old value, or unset.
    if (wasSet)
        qputenv("TARNWICK_DRIVES", saved);
    else
        qunsetenv("TARNWICK_DRIVES");
}

void TestFileSystem::defaultMapIsHomeAndRoot()
{
    const auto map = FileSystem::defaultDriveMap();
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.at(0).letter, QLatin1Char('c'));
    // c: is the home folder with its path tidied, then z: is the root "/", in that order.
    QCOMPARE(map.at(0).hostRoot, QDir::cleanPath(QDir::homePath()).toUtf8());
    QCOMPARE(map.at(1).letter, QLatin1Char('z'));
    QCOMPARE(map.at(1).hostRoot, QByteArray("/"));
}

void TestFileSystem::settingTheMapResetsCurrentFolders()
{
    DriveFixture d;
    d.folder(QStringLiteral("docs"));
    d.addDrive(QLatin1Char('e'), QStringLiteral("e"));
    d.folder(QStringLiteral("e/sub"));
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\docs")));
    QVERIFY(fs().changeFolder(QStringLiteral("e:\\sub")));
    // Before the map is set: c: at c:\docs, e: at e:\sub, and e: as the current drive.
    QVERIFY(fs().changeDrive(QStringLiteral("e:")));

    // e: stays mapped: it stays the current drive, folders back at the roots.
    auto map = fs().driveMap();
    // Even the identical map sends every drive's current folder back to its root.
    fs().setDriveMap(map);
    QCOMPARE(fs().currentDrive(), QLatin1Char('e'));
    QCOMPARE(fs().currentFolder(), QStringLiteral("e:\\"));
    QCOMPARE(fs().currentFolderOf(QLatin1Char('c')), QStringLiteral("c:\\"));

    // e: gone: the first mapped drive becomes current.
    map.removeLast();
    fs().setDriveMap(map);
    // The current drive is no longer mapped, so the first mapped drive, c:, takes its place.
    QCOMPARE(fs().currentDrive(), QLatin1Char('c'));
    // An unmapped letter has no current folder (an empty string) and no host root.
    QCOMPARE(fs().currentFolderOf(QLatin1Char('e')), QString());
    QVERIFY(!fs().hostRoot(QLatin1Char('e')));
}

void TestFileSystem::addDrive()
{
    DriveFixture d;
    d.folder(QStringLiteral("share"));
    d.file(QStringLiteral("plain.txt"));
    // c: is already the fixture's drive.
    QVERIFY(!fs().addDrive(QLatin1Char('c'), d.host(QStringLiteral("share"))));        // taken
    QVERIFY(!fs().addDrive(QLatin1Char('n'), d.host(QStringLiteral("plain.txt"))));    // not a folder
    QVERIFY(!fs().addDrive(QLatin1Char('n'), d.host(QStringLiteral("missing"))));
    // A host folder must be an absolute path.
    QVERIFY(!fs().addDrive(QLatin1Char('n'), QByteArray("relative/share")));
    QVERIFY(!fs().addDrive(QLatin1Char('1'), d.host(QStringLiteral("share"))));
    // The upper-case letter is stored as n and the trailing '/' is cut from the root, as the next
    // line checks.
    QVERIFY(fs().addDrive(QLatin1Char('N'), d.host(QStringLiteral("share")) + '/'));
    QCOMPARE(fs().hostRoot(QLatin1Char('n')), d.host(QStringLiteral("share")));
    // A new drive starts at its root.
    QCOMPARE(fs().currentFolderOf(QLatin1Char('n')), QStringLiteral("n:\\"));
    QVERIFY(!fs().addDrive(QLatin1Char('n'), d.host(QStringLiteral("share"))));        // now taken
}

// ------------------------------------------------------------ paths

void TestFileSystem::toDrivePath_data()
{
    QTest::addColumn<QByteArray>("host");     // below the fixture folder, unless it starts with "/" or "rel:"
    QTest::addColumn<QString>("expected");    // "" for none

    // An empty host path stands for the fixture folder itself.
    QTest::newRow("root of c") << QByteArray() << "c:\\";
    QTest::newRow("below c") << QByteArray("site/index.htm") << "c:\\site\\index.htm";
    // web lies inside c:'s folder and is also mapped as w:; the deeper mapping wins.
    QTest::newRow("nested drive wins") << QByteArray("web/Docs/A.TXT") << "w:\\Docs\\A.TXT";
    QTest::newRow("root of the nested drive") << QByteArray("web") << "w:\\";
    // "site/./x/../y/" tidies to "site/y", and the trailing slash is dropped.
    QTest::newRow("trailing slash and dots") << QByteArray("site/./x/../y/") << "c:\\site\\y";
    // webby shares its first bytes with web but is not inside it: roots are matched by whole path
    // parts, so webby/x stays on c:.
    QTest::newRow("sibling with a longer name") << QByteArray("webby/x") << "c:\\webby\\x";
    // 0xE9 on its own is not UTF-8 and is shown as the four characters \xE9, so this drive path
    // holds a backslash that is not a separator.
    QTest::newRow("odd bytes escaped") << QByteArray("caf\xe9/x") << "c:\\caf\\xE9\\x";
    QTest::newRow("outside every drive") << QByteArray("/usr/share") << "";
    // A relative host path gets no drive path; it is not read against any current folder.
    QTest::newRow("relative") << QByteArray("rel:site/x") << "";
}

void TestFileSystem::toDrivePath()
{
    QFETCH(QByteArray, host);
    QFETCH(QString, expected);
    DriveFixture d;
    d.addDrive(QLatin1Char('w'), QStringLiteral("web"));
    QByteArray path;
    // "rel:" is cut off to pass a relative path, a leading '/' is passed as it is, and anything
    // else is placed below the fixture folder.
    if (host.startsWith("rel:"))
        path = host.mid(4);
    else if (host.startsWith('/'))
        path = host;
    else
        path = host.isEmpty() ? d.host() : d.host() + '/' + host;
    QCOMPARE(fs().toDrivePath(path).value_or(QString()), expected);
}

void TestFileSystem::resolve_data()
{
    QTest::addColumn<QString>("path");
    // The expected value is either a host path below the fixture (empty for the fixture folder,
    // the c: root) or "!" followed by the error line.
    QTest::addColumn<QString>("expected");   // host path relative to the fixture, or "!" + error

    // Layout: Docs/README.TXT, Docs/Sub/, twin/ONE.txt, twin/one.TXT,
    // twin/One.txt, notes.txt; e: maps to the folder "e"; current folder of
    // c: is c:\Docs.
    QTest::newRow("exact") << "c:\\Docs\\README.TXT" << "Docs/README.TXT";
    QTest::newRow("drive letter in capitals") << "C:\\Docs\\README.TXT" << "Docs/README.TXT";
    QTest::newRow("without regard to case") << "c:\\docs\\readme.txt" << "Docs/README.TXT";
    QTest::newRow("forward slashes") << "c:/docs/readme.txt" << "Docs/README.TXT";
    QTest::newRow("doubled separator") << "c:\\\\notes.txt" << "notes.txt";
    QTest::newRow("doubled inside") << "c:\\Docs\\\\Sub" << "Docs/Sub";
    QTest::newRow("trailing separator") << "c:\\Docs\\" << "Docs";
    QTest::newRow("root") << "c:\\" << "";
    // The twin folder holds ONE.txt, one.TXT and One.txt. "One.txt" is an exact match and is
    // taken; "one.txt" below matches all three only without regard to case and none exactly, so it
    // fails.
    QTest::newRow("exact spelling wins") << "c:\\twin\\One.txt" << "twin/One.txt";
    QTest::newRow("ambiguous") << "c:\\twin\\one.txt"
                               << "!the name one.txt in c:\\twin is ambiguous: several entries match it without regard to case";
    // Read from c:'s current folder, c:\Docs.
    QTest::newRow("relative") << "readme.txt" << "Docs/README.TXT";
    QTest::newRow("relative with dot dot") << "..\\notes.txt" << "notes.txt";
    QTest::newRow("dot parts") << "c:\\.\\Docs\\.\\sub" << "Docs/Sub";
    // ".." at the root stays at the root, however often it is given.
    QTest::newRow("dot dot stops at the root") << "c:\\..\\..\\notes.txt" << "notes.txt";
    // A drive but no leading separator: read from c:'s current folder, giving c:\Docs\Sub, found
    // as Sub.
    QTest::newRow("drive-relative") << "c:sub" << "Docs/Sub";
    // A leading separator but no drive: the root of the current drive, c:.
    QTest::newRow("rooted") << "\\NOTES.TXT" << "notes.txt";
    QTest::newRow("other drive") << "e:\\inside.txt" << "e/inside.txt";
    QTest::newRow("unmapped letter") << "q:\\x.txt" << "!drive q: is not ready";
    // A drive-relative path on an unmapped letter gets the same message as an absolute one.
    QTest::newRow("unmapped letter, relative") << "q:x.txt" << "!drive q: is not ready";
    QTest::newRow("missing") << "c:\\Docs\\nothing.txt" << "!there is no entry nothing.txt in c:\\Docs";
    // A missing last part and a missing folder before it get different messages, each naming the
    // part and the folder where the search stopped.
    QTest::newRow("missing folder") << "c:\\nowhere\\x.txt" << "!there is no folder nowhere in c:\\";
    QTest::newRow("file as folder") << "c:\\notes.txt\\x" << "!c:\\notes.txt is not a folder";
    QTest::newRow("empty") << "" << "!the path is empty";
}

void TestFileSystem::resolve()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    DriveFixture d;
    d.file(QStringLiteral("Docs/README.TXT"));
    d.folder(QStringLiteral("Docs/Sub"));
    d.file(QStringLiteral("twin/ONE.txt"));
    d.file(QStringLiteral("twin/one.TXT"));
    d.file(QStringLiteral("twin/One.txt"));
    d.file(QStringLiteral("notes.txt"));
    d.addDrive(QLatin1Char('e'), QStringLiteral("e"));
    d.file(QStringLiteral("e/inside.txt"));
    // Sets c:'s current folder, which the relative rows use.
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\Docs")));

    QString error;
    // true: the last part must exist too; full() is the host path it resolves to.
    const auto host = fs().resolve(path, true, &error);
    if (expected.startsWith(QLatin1Char('!'))) {
        QVERIFY(!host);
        QCOMPARE(error, expected.mid(1));
    } else {
        QVERIFY2(host, qPrintable(error));
        QCOMPARE(host->full(), expected.isEmpty() ? d.host() : d.host(expected));
    }
}

void TestFileSystem::resolveSpellsAsOnDisk()
{
    DriveFixture d;
    d.file(QStringLiteral("Web Site/Pages/Index.HTM"));
    // Each part is matched without regard to case and comes back with the spelling found on disk;
    // the drive letter comes back in lower case.
    QCOMPARE(fs().absolutePath(QStringLiteral("C:\\WEB SITE\\pages\\index.htm")),
             QStringLiteral("c:\\Web Site\\Pages\\Index.HTM"));
    // The last part may be missing; it keeps the spelling it was given.
    QCOMPARE(fs().absolutePath(QStringLiteral("c:\\web site\\PAGES\\New.htm")),
             QStringLiteral("c:\\Web Site\\Pages\\New.htm"));
    // Only the last part may be missing; a missing folder before it gives no path.
    QVERIFY(!fs().absolutePath(QStringLiteral("c:\\nowhere\\New.htm")));
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\web site")));
    QCOMPARE(fs().absolutePath(QStringLiteral("pages")), QStringLiteral("c:\\Web Site\\Pages"));
    // "c:" alone is c:'s current folder, set just above.
    QCOMPARE(fs().absolutePath(QStringLiteral("c:")), QStringLiteral("c:\\Web Site"));
}

void TestFileSystem::resolveMissingLastPart()
{
    DriveFixture d;
    d.file(QStringLiteral("twin/A.txt"));
    d.file(QStringLiteral("twin/a.TXT"));
    // false lets the last part be missing: the result gives the resolved host folder and the name
    // as it was given.
    const auto missing = fs().resolve(QStringLiteral("c:\\twin\\New.txt"), false);
    QVERIFY(missing);
    QCOMPARE(missing->folder, d.host(QStringLiteral("twin")));
    QCOMPARE(missing->name, QByteArray("New.txt"));
    // true requires the last part to exist.
    QVERIFY(!fs().resolve(QStringLiteral("c:\\twin\\New.txt"), true));
    // Ambiguous stays a failure even when the last part may be missing.
    QVERIFY(!fs().resolve(QStringLiteral("c:\\twin\\a.txt"), false));
    // Only the last part may be missing.
    QVERIFY(!fs().resolve(QStringLiteral("c:\\none\\New.txt"), false));
}

void TestFileSystem::resolveOnAVanishedDrive()
{
    DriveFixture d;
    d.addDrive(QLatin1Char('e'), QStringLiteral("stick"));
    // The mapping stays, but its folder is gone.
    QVERIFY(QDir(d.hostStr(QStringLiteral("stick"))).removeRecursively());
    // The root, an absolute path and a drive-relative path all report what an unmapped letter
    // does.
    for (const QString &path : {QStringLiteral("e:\\"), QStringLiteral("e:\\x.txt"), QStringLiteral("e:x\\y")}) {
        QString error;
        QVERIFY(!fs().resolve(path, false, &error));
        QCOMPARE(error, QStringLiteral("drive e: is not ready"));
    }
    // The rename also stops at the drive, with NotReady.
    QCOMPARE(fs().rename(QStringLiteral("e:\\A.TXT"), QStringLiteral("e:\\a.txt")).error, RenameError::NotReady);
}

// Lookups without regard to case remember a folder's names while the folder
// is unchanged; every change must still be seen.
void TestFileSystem::repeatedLookupsFollowChanges()
{
    DriveFixture d;
    d.file(QStringLiteral("Site/Page.htm"), "page");
    // Sets the access and the modification time of the fixture folder (the c: root) ten seconds
    // back; utimensat takes the access time first, the modification time second.
    auto settle = [&] {
        // the folder's last change well in the past, as for a folder at rest
        struct timespec past[2];
        ::clock_gettime(CLOCK_REALTIME, &past[0]);
        past[0].tv_sec -= 10;
        past[1] = past[0];
        QCOMPARE(::utimensat(AT_FDCWD, d.host().constData(), past, 0), 0);
    };
    // The full host path of what the path resolves to, or an empty array when nothing resolves.
    auto found = [&](const QString &path) { return fs().resolve(path).value_or(HostPath{}).full(); };
    const QByteArray page = d.host(QStringLiteral("Site/Page.htm"));

    settle();
    QCOMPARE(found(QStringLiteral("c:\\site\\page.htm")), page);
    QCOMPARE(found(QStringLiteral("c:\\SITE\\PAGE.HTM")), page);
    QCOMPARE(found(QStringLiteral("c:\\sItE")), d.host(QStringLiteral("Site")));
    // The lookups above may now use names remembered for the settled root.
    QVERIFY(!fs().resolve(QStringLiteral("c:\\nothing")));

    // A second folder that differs in case only: now ambiguous.
    d.folder(QStringLiteral("SITE"));
    QString error;
    QVERIFY(!fs().resolve(QStringLiteral("c:\\site\\page.htm"), true, &error));
    QCOMPARE(error, QStringLiteral("the name site in c:\\ is ambiguous: several entries match it without regard to case"));
    QVERIFY(QDir().rmdir(d.hostStr(QStringLiteral("SITE"))));
    settle();
    // SITE removed and the root settled again: site is unique once more.
    QCOMPARE(found(QStringLiteral("c:\\site\\page.htm")), page);

    // Renamed: the old spelling finds nothing, the new one finds it.
    QVERIFY(fs().rename(QStringLiteral("c:\\Site"), QStringLiteral("c:\\Web")).ok());
    QVERIFY(!fs().resolve(QStringLiteral("c:\\site\\page.htm")));
    QCOMPARE(found(QStringLiteral("c:\\web\\page.htm")), d.host(QStringLiteral("Web/Page.htm")));
    // A new entry is found too.
    settle();
    QVERIFY(!fs().resolve(QStringLiteral("c:\\new.txt")));
    d.file(QStringLiteral("NEW.TXT"));
    // NEW.TXT is made after a lookup for new.txt found nothing in the settled root, and the same
    // lookup must now find it.
    QCOMPARE(found(QStringLiteral("c:\\new.txt")), d.host(QStringLiteral("NEW.TXT")));
}

// ------------------------------------------------------------ current folders

// Where folder times have one-second steps (ext4 with small inodes, NFS,
// sshfs), a folder changed within the same second keeps its time: the
// lookups still see the change.
void TestFileSystem::lookupsFollowChangesWithinOneFolderTime()
{
    DriveFixture d;
    d.file(QStringLiteral("Site/PAGE.HTM"), "page");
    const QByteArray site = d.host(QStringLiteral("Site"));
    struct timespec fixed[2];
    ::clock_gettime(CLOCK_REALTIME, &fixed[0]);
    fixed[0].tv_sec -= 10;
    fixed[0].tv_nsec = 0;
    fixed[1] = fixed[0];
    // One whole-second time, ten seconds back with zero nanoseconds, put back on Site after each
    // change, so its times look the same before and after the change.
    auto sameTime = [&] { QCOMPARE(::utimensat(AT_FDCWD, site.constData(), fixed, 0), 0); };
    auto found = [&](const QString &path) { return fs().resolve(path).value_or(HostPath{}).full(); };

    sameTime();
    QCOMPARE(found(QStringLiteral("c:\\Site\\page.htm")), d.host(QStringLiteral("Site/PAGE.HTM")));
    QVERIFY(!fs().resolve(QStringLiteral("c:\\Site\\new.txt")));

    // A new name, the folder's time unchanged.
    d.file(QStringLiteral("Site/NEW.TXT"), "new");
    sameTime();
    // The new name is found although the folder's time is the same as before.
    QCOMPARE(found(QStringLiteral("c:\\Site\\new.txt")), d.host(QStringLiteral("Site/NEW.TXT")));

    // A name that has just become ambiguous.
    d.file(QStringLiteral("Site/page.htm"), "twin");
    sameTime();
    QString error;
    // page.htm beside PAGE.HTM makes Page.Htm ambiguous, and the message only has to say so.
    QVERIFY(!fs().resolve(QStringLiteral("c:\\Site\\Page.Htm"), true, &error));
    QVERIFY2(error.contains(QStringLiteral("ambiguous")), qPrintable(error));
}

void TestFileSystem::currentFolders()
{
    DriveFixture d;
    d.folder(QStringLiteral("Docs/Old"));
    d.file(QStringLiteral("Docs/file.txt"));
    d.addDrive(QLatin1Char('e'), QStringLiteral("e"));
    d.folder(QStringLiteral("e/Pics"));

    QCOMPARE(fs().currentDrive(), QLatin1Char('c'));
    // The fixture starts on c: at its root.
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\"));

    // ChDir of another drive's folder sets that drive's folder only.
    QVERIFY(fs().changeFolder(QStringLiteral("E:\\PICS")));
    QCOMPARE(fs().currentDrive(), QLatin1Char('c'));
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\"));
    QCOMPARE(fs().currentFolderOf(QLatin1Char('e')), QStringLiteral("e:\\Pics"));

    // Relative folder changes go from the current folder of their drive.
    QVERIFY(fs().changeFolder(QStringLiteral("docs")));
    QVERIFY(fs().changeFolder(QStringLiteral("old")));
    // "docs", then "old", each read from c:'s current folder: c:\Docs\Old, spelled as on disk.
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\Docs\\Old"));
    QVERIFY(fs().changeFolder(QStringLiteral("..")));
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\Docs"));
    // Moves e:'s folder up from e:\Pics while the current drive stays c:.
    QVERIFY(fs().changeFolder(QStringLiteral("e:..")));
    QCOMPARE(fs().currentFolderOf(QLatin1Char('e')), QStringLiteral("e:\\"));

    // Refused: a file, a missing folder, an unmapped drive; nothing moves.
    QVERIFY(!fs().changeFolder(QStringLiteral("file.txt")));
    QVERIFY(!fs().changeFolder(QStringLiteral("c:\\missing")));
    QVERIFY(!fs().changeFolder(QStringLiteral("q:\\")));
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\Docs"));

    // ChDrive takes the letter of whatever it is given.
    QVERIFY(fs().changeDrive(QStringLiteral("e:\\whatever\\not\\looked\\at")));
    QCOMPARE(fs().currentDrive(), QLatin1Char('e'));
    QCOMPARE(fs().currentFolder(), QStringLiteral("e:\\"));
    QVERIFY(fs().changeDrive(QStringLiteral("C")));
    // A bare "C" is accepted, and c: comes back at c:\Docs: current folders are kept per drive.
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\Docs"));
    QVERIFY(!fs().changeDrive(QStringLiteral("q:\\")));
    QVERIFY(!fs().changeDrive(QString()));
    // Both refusals leave c: as the current drive.
    QCOMPARE(fs().currentDrive(), QLatin1Char('c'));
    QCOMPARE(fs().currentFolderOf(QLatin1Char('q')), QString());

    // The real process never moves.
    char cwd[4096];
    QVERIFY(::getcwd(cwd, sizeof cwd));
    // Folder changes are kept by fs(), not by chdir: the working folder of the process is not
    // inside the fixture folder.
    QVERIFY(!QByteArray(cwd).startsWith(d.host()));
}

void TestFileSystem::currentHostFolder()
{
    DriveFixture d;
    d.folder(QStringLiteral("Site/Pages"));
    d.addDrive(QLatin1Char('w'), QStringLiteral("Site"));
    QVERIFY(fs().setCurrentHostFolder(d.host(QStringLiteral("Site/Pages"))));
    QCOMPARE(fs().currentDrive(), QLatin1Char('w'));
    // Site/Pages lies in both c: and w:; the deeper mapping, w:, is chosen.
    QCOMPARE(fs().currentFolder(), QStringLiteral("w:\\Pages"));
    // A drive mapped through a symbolic link still holds the folder's
    // physical path (as getcwd gives it).
    d.folder(QStringLiteral("real/Sub"));
    // link is a relative symbolic link to real, in the same folder.
    QCOMPARE(::symlink("real", d.host(QStringLiteral("link")).constData()), 0);
    d.addDrive(QLatin1Char('l'), QStringLiteral("link"));
    QCOMPARE(fs().toDrivePath(d.host(QStringLiteral("real/Sub"))), QStringLiteral("l:\\Sub"));
    // Whether given through real or through link, the folder reads back as l:\Sub.
    QCOMPARE(fs().toDrivePath(d.host(QStringLiteral("link/Sub"))), QStringLiteral("l:\\Sub"));
    // Mapping l: changes nothing for Site/Pages: it is still found on w:.
    QVERIFY(fs().setCurrentHostFolder(d.host(QStringLiteral("Site/Pages"))));
    QVERIFY(!fs().setCurrentHostFolder("/usr"));   // outside every drive
    QVERIFY(!fs().setCurrentHostFolder(d.host(QStringLiteral("Site/missing"))));
    // Both refusals leave the current folder at w:\Pages.
    QCOMPARE(fs().currentFolder(), QStringLiteral("w:\\Pages"));
}

// ------------------------------------------------------------ attributes

void TestFileSystem::attributes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");   // -1: does not resolve

    // A plain file the user may write carries only the archive bit.
    QTest::newRow("file") << "c:\\page.htm" << int(AttrArchive);
    QTest::newRow("folder") << "c:\\Docs" << int(AttrFolder);
    QTest::newRow("root") << "c:\\" << int(AttrFolder);
    // A doubled separator after the drive, as built from a walk's folder and name, still resolves.
    QTest::newRow("walk-style path") << "c:\\\\Docs" << int(AttrFolder);
    // A leading dot adds the hidden bit to the archive or folder bit.
    QTest::newRow("hidden file") << "c:\\.profile" << int(AttrArchive | AttrHidden);
    QTest::newRow("hidden folder") << "c:\\.cache" << int(AttrFolder | AttrHidden);
    // Links are followed: a link gets the attributes of what it points to.
    QTest::newRow("link to folder") << "c:\\ToDocs" << int(AttrFolder);
    QTest::newRow("link to file") << "c:\\ToPage" << int(AttrArchive);
    // A broken link, a pipe, a socket and a device get only the system bit.
    QTest::newRow("broken link") << "c:\\Nowhere" << int(AttrSystem);
    QTest::newRow("pipe") << "c:\\fifo" << int(AttrSystem);
    QTest::newRow("socket") << "c:\\sock" << int(AttrSystem);
    QTest::newRow("device through a link") << "c:\\null" << int(AttrSystem);
    QTest::newRow("missing") << "c:\\none" << -1;
}

void TestFileSystem::attributes()
{
    QFETCH(QString, path);
    QFETCH(int, expected);
    if (::geteuid() != 0)
        QSKIP("the expected words assume the superuser, who may write everything; see readOnlyForThisUser");
    DriveFixture d;
    d.file(QStringLiteral("page.htm"));
    d.folder(QStringLiteral("Docs"));
    d.file(QStringLiteral(".profile"));
    d.folder(QStringLiteral(".cache"));
    QCOMPARE(::symlink("Docs", d.host(QStringLiteral("ToDocs")).constData()), 0);
    QCOMPARE(::symlink("page.htm", d.host(QStringLiteral("ToPage")).constData()), 0);
    QCOMPARE(::symlink("gone", d.host(QStringLiteral("Nowhere")).constData()), 0);
    QCOMPARE(::symlink("/dev/null", d.host(QStringLiteral("null")).constData()), 0);
    QCOMPARE(::mkfifo(d.host(QStringLiteral("fifo")).constData(), 0644), 0);
    // The socket entry exists only once bind has created it; the size check leaves room for
    // sun_path's terminating zero.
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = d.host(QStringLiteral("sock"));
    if (size_t(sockPath.size()) < sizeof addr.sun_path) {
        ::strcpy(addr.sun_path, sockPath.constData());
        QCOMPARE(::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    }
    ::close(s);

    const auto got = fs().attributes(path);
    // value_or(-1) turns a path that does not resolve into the -1 of the data rows.
    QCOMPARE(got.value_or(-1), expected);
}

void TestFileSystem::readOnlyFromMode_data()
{
    QTest::addColumn<unsigned>("mode");
    QTest::addColumn<unsigned>("ownerUid");
    QTest::addColumn<unsigned>("ownerGid");
    QTest::addColumn<unsigned>("userUid");
    // Mode bits, the owner's uid and gid, the user's uid, and whether the user may write; the
    // user's groups are fixed below as {1000, 50}.
    QTest::addColumn<bool>("mayWrite");

    // The user is uid 1000 in groups 1000 and 50.
    QTest::newRow("owner, writable") << 0644u << 1000u << 1000u << 1000u << true;
    QTest::newRow("owner, read-only") << 0444u << 1000u << 1000u << 1000u << false;
    // 0464 gives the owner r-- and the group rw-; the user is the owner, so only the owner's bits
    // count and writing is refused.
    QTest::newRow("owner bits count, not group's") << 0464u << 1000u << 1000u << 1000u << false;
    QTest::newRow("group member") << 0464u << 0u << 50u << 1000u << true;
    // 0646 gives the group r-- and others rw-; the user is in group 50, so only the group's bits
    // count: refused.
    QTest::newRow("group member, group read-only") << 0646u << 0u << 50u << 1000u << false;
    // Neither owner nor in group 0: others' bits, rw-, decide.
    QTest::newRow("other") << 0446u << 0u << 0u << 1000u << true;
    QTest::newRow("other, read-only") << 0664u << 0u << 0u << 1000u << false;
    // uid 0 may write whatever the mode.
    QTest::newRow("superuser writes anything") << 0444u << 1000u << 1000u << 0u << true;
}

void TestFileSystem::readOnlyFromMode()
{
    QFETCH(unsigned, mode);
    QFETCH(unsigned, ownerUid);
    QFETCH(unsigned, ownerGid);
    QFETCH(unsigned, userUid);
    QFETCH(bool, mayWrite);
    // S_IFREG makes the mode that of a regular file.
    QCOMPARE(modeAllowsWrite(S_IFREG | mode, ownerUid, ownerGid, userUid, {1000u, 50u}), mayWrite);
}

void TestFileSystem::readOnlyForThisUser()
{
    if (::geteuid() == 0)
        QSKIP("running as the superuser, who may write every file: no entry can be read-only here "
              "(the rule itself is covered by readOnlyFromMode)");
    DriveFixture d;
    d.file(QStringLiteral("locked.txt"));
    // 0444 leaves no write bit for the owner, who runs this.
    QCOMPARE(::chmod(d.host(QStringLiteral("locked.txt")).constData(), 0444), 0);
    QCOMPARE(fs().attributes(QStringLiteral("c:\\locked.txt")).value_or(-1), int(AttrArchive | AttrReadOnly));
    const auto list = fs().listFolder(QStringLiteral("c:\\"));
    QVERIFY(list);
    QCOMPARE(list->size(), size_t(1));
    // The fixture folder's only entry is listed with the same attributes the lookup by path gives.
    QCOMPARE(list->front().attributes, int(AttrArchive | AttrReadOnly));
}

// Everything on a file system mounted read-only is read-only, for the
// superuser too.
void TestFileSystem::readOnlyMount()
{
    DriveFixture d;
    d.file(QStringLiteral("src/page.htm"), "page");
    d.folder(QStringLiteral("src/Docs"));
    d.folder(QStringLiteral("ro"));
    const QString src = d.hostStr(QStringLiteral("src"));
    const QString ro = d.hostStr(QStringLiteral("ro"));
    QProcess p;
    // Shows src again at ro; this needs privileges the runner may not have, and then the function
    // is skipped.
    p.start(QStringLiteral("mount"), {QStringLiteral("--bind"), src, ro});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("a read-only bind mount is not possible here: ")
                         + QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
    // Its destructor runs whenever the function returns after this, through a failed check too,
    // and since it is declared after d, ro is unmounted before the fixture folder is removed.
    struct Unmount {
        QString where;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {where}); }
    } unmount{ro};
    // The second step makes the bind mount itself read-only.
    p.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), ro});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("the bind mount cannot be made read-only here: ")
                         + QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));

    QCOMPARE(fs().attributes(QStringLiteral("c:\\ro\\page.htm")).value_or(-1), int(AttrArchive | AttrReadOnly));
    // "docs" is resolved as Docs, which the mount makes read-only like everything else.
    QCOMPARE(fs().attributes(QStringLiteral("c:\\ro\\docs")).value_or(-1), int(AttrFolder | AttrReadOnly));
    const auto list = fs().listFolder(QStringLiteral("c:\\ro"));
    QVERIFY(list);
    for (const FolderEntry &e : *list)
        QVERIFY(e.attributes & AttrReadOnly);
    // And the rename is refused as such.
    QCOMPARE(fs().rename(QStringLiteral("c:\\ro\\page.htm"), QStringLiteral("c:\\ro\\PAGE.HTM")).error, RenameError::Denied);
    // The same file seen through its own folder is writable.
    QCOMPARE(fs().attributes(QStringLiteral("c:\\src\\page.htm")).value_or(-1), int(AttrArchive));
}

// ------------------------------------------------------------ patterns

void TestFileSystem::patterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    // "*.*" also matches names without a dot and hidden names, so it acts as "*".
    QTest::newRow("*.* with dot") << "*.*" << "readme.txt" << true;
    QTest::newRow("*.* without dot") << "*.*" << "README" << true;
    QTest::newRow("*.* hidden") << "*.*" << ".profile" << true;
    QTest::newRow("* anything") << "*" << "a.b.c" << true;
    QTest::newRow("extension") << "*.txt" << "Notes.TXT" << true;
    QTest::newRow("extension, other") << "*.txt" << "notes.htm" << false;
    // An extension is matched whole: "*.htm" does not take index.html.
    QTest::newRow("extension, longer") << "*.htm" << "index.html" << false;
    // "*.txt" needs a real dot before txt.
    QTest::newRow("extension needs the dot") << "*.txt" << "txt" << false;
    QTest::newRow("question mark") << "file?.doc" << "FILE1.DOC" << true;
    // '?' stands for exactly one character, neither two nor none.
    QTest::newRow("question mark is one") << "file?.doc" << "file12.doc" << false;
    QTest::newRow("question mark not none") << "file?.doc" << "file.doc" << false;
    QTest::newRow("star in the middle") << "a*z" << "abcz" << true;
    // The first '*' takes "x", "ab" matches, and "*ab" must then reach the end: "y" and "ab" go to
    // the star and the final "ab" matches, so a first choice that fails is tried again with more
    // characters.
    QTest::newRow("star backtracks") << "*ab*ab" << "xabyabab" << true;
    // Case is ignored beyond ASCII too: Ä matches ä.
    QTest::newRow("letters outside ASCII") << "ÄR*" << "ärger.doc" << true;
    QTest::newRow("exact name") << "readme.txt" << "README.TXT" << true;
    // ';' separates alternatives, and any one of them may match.
    QTest::newRow("several patterns") << "*.htm;*.html" << "index.html" << true;
    QTest::newRow("several patterns, none") << "*.htm;*.html" << "index.txt" << false;
    // An empty pattern matches every name.
    QTest::newRow("no pattern") << "" << "anything" << true;
}

void TestFileSystem::patterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(dosPatternMatch(pattern, name), matches);
}

// ------------------------------------------------------------ listings

void TestFileSystem::listingMatchesAttributes()
{
    DriveFixture d;
    d.file(QStringLiteral("Docs/a.txt"));
    d.folder(QStringLiteral("Docs/Sub"));
    d.file(QStringLiteral("Docs/.hidden"));
    QCOMPARE(::symlink("Sub", d.host(QStringLiteral("Docs/ToSub")).constData()), 0);
    QCOMPARE(::symlink("gone", d.host(QStringLiteral("Docs/Broken")).constData()), 0);
    QCOMPARE(::mkfifo(d.host(QStringLiteral("Docs/fifo")).constData(), 0644), 0);

    int err = -1;
    // Lower case and a trailing separator are accepted, and err is set to 0 on success.
    const auto list = fs().listFolder(QStringLiteral("c:\\docs\\"), &err);
    QVERIFY(list);
    QCOMPARE(err, 0);
    QStringList seen;
    for (const FolderEntry &e : *list) {
        QVERIFY(e.usable);
        // Every name here is UTF-8, so each is usable and its raw bytes are its shown name in
        // UTF-8.
        QCOMPARE(e.raw, e.name.toUtf8());
        // The listing's word (from readdir's type where it can) is the
        // same as the word asked for by path.
        QCOMPARE(e.attributes, fs().attributes(QStringLiteral("c:\\Docs\\") + e.name).value_or(-1));
        seen << e.name;
    }
    seen.sort();
    // In sorted order, the dot comes first and then capitals before lower case; the listing leaves
    // out "." and "..", but lists the broken link and the pipe.
    QCOMPARE(seen, QStringList({QStringLiteral(".hidden"), QStringLiteral("Broken"), QStringLiteral("Sub"),
                                QStringLiteral("ToSub"), QStringLiteral("a.txt"), QStringLiteral("fifo")}));

    QVERIFY(!fs().listFolder(QStringLiteral("c:\\missing"), &err));
    // On failure err takes the errno value: ENOENT for a missing folder, ENOTDIR for a file.
    QCOMPARE(err, ENOENT);
    QVERIFY(!fs().listFolder(QStringLiteral("c:\\Docs\\a.txt"), &err));
    QCOMPARE(err, ENOTDIR);
}

void TestFileSystem::oddNamesAreListedEscapedAndNeverMatched()
{
    DriveFixture d;
    RawNames made;
    rawFile(made, d.host(), "caf\xe9.txt", "latin-1");
    rawFile(made, d.host(), "back\\slash.txt");
    rawFile(made, d.host(), "Ok\xc3\xa9.txt");   // valid UTF-8: "Oké.txt"
    rawFile(made, d.host(), "half\xc3.txt");      // cut-off sequence
    rawFile(made, d.host(), "over\xc0\xaf.txt");  // overlong '/'

    // Takes a host path directly, with no drive.
    const auto list = FileSystem::listHostFolder(d.host());
    QVERIFY(list);
    QMap<QString, bool> seen;
    for (const FolderEntry &e : *list)
        seen.insert(e.name, e.usable);
    // QMap keys come in QString order, 'O' before the lower-case letters. Each byte that is not
    // UTF-8 is shown as \x and two upper-case hex digits, and a real backslash is shown as \x5C,
    // so every backslash in a shown name starts an escape.
    QCOMPARE(seen.keys(), QStringList({QStringLiteral("Ok\u00e9.txt"), QStringLiteral("back\\x5Cslash.txt"),
                                       QStringLiteral("caf\\xE9.txt"), QStringLiteral("half\\xC3.txt"),
                                       QStringLiteral("over\\xC0\\xAF.txt")}));
    QCOMPARE(seen.value(QStringLiteral("Ok\u00e9.txt")), true);
    QCOMPARE(seen.value(QStringLiteral("caf\\xE9.txt")), false);
    // The name with a real backslash is unusable too, though its bytes are UTF-8.
    QCOMPARE(seen.value(QStringLiteral("back\\x5Cslash.txt")), false);
    QCOMPARE(seen.value(QStringLiteral("half\\xC3.txt")), false);

    // Never matched: not by the shown text, not by the character it would be
    // in another encoding, not without regard to case.
    QVERIFY(!fs().resolve(QStringLiteral("c:\\caf\\xE9.txt")));
    QVERIFY(!fs().resolve(QStringLiteral("c:\\caf\u00e9.txt")));
    QVERIFY(!fs().resolve(QStringLiteral("c:\\CAF\u00c9.TXT")));
    // The valid UTF-8 name is found without regard to case, É against é.
    QVERIFY(fs().resolve(QStringLiteral("c:\\OK\u00c9.TXT")));
    // Lookups change nothing on disk: five entries still.
    QCOMPARE(FileSystem::listHostFolder(d.host())->size(), size_t(5));
}

// ------------------------------------------------------------ entry walk

void TestFileSystem::walkHiddenFileAndSubfolder()
{
    DriveFixture d;
    d.file(QStringLiteral("site/.htaccess"));
    d.folder(QStringLiteral("site/Images"));
    EntryWalk walk;
    // With AttrFolder the walk gives "." and ".." first, then the other entries; .htaccess is left
    // out because AttrHidden was not asked for.
    QCOMPARE(walk.start(QStringLiteral("c:\\site\\"), AttrFolder), QStringLiteral("."));
    QCOMPARE(walk.next(), QStringLiteral(".."));
    QCOMPARE(walk.next(), QStringLiteral("Images"));
    QCOMPARE(walk.next(), QString());
    // After the last name, every further next gives an empty string.
    QCOMPARE(walk.next(), QString());
    // Reaching the end of the names is not a failure.
    QVERIFY(!walk.failed());
}

void TestFileSystem::walkFilterAndPattern()
{
    DriveFixture d;
    d.file(QStringLiteral("site/index.htm"));
    d.file(QStringLiteral("site/LOGO.GIF"));
    d.folder(QStringLiteral("site/Pages"));
    d.folder(QStringLiteral("site/.git"));
    QCOMPARE(::mkfifo(d.host(QStringLiteral("site/pipe")).constData(), 0644), 0);

    EntryWalk walk;
    auto sorted = [](QStringList l) { l.sort(); return l; };
    // Sorted, since the order of entries on disk is not fixed; .git (hidden) and the pipe (system)
    // are left out.
    QCOMPARE(sorted(walkAll(walk, QStringLiteral("c:\\site\\"), AttrFolder)),
             QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral("LOGO.GIF"),
                          QStringLiteral("Pages"), QStringLiteral("index.htm")}));
    // Without the folder bit: files only.
    QCOMPARE(sorted(walkAll(walk, QStringLiteral("c:\\site\\"), 0)),
             QStringList({QStringLiteral("LOGO.GIF"), QStringLiteral("index.htm")}));
    // A pattern after the folder, matched without regard to case.
    QCOMPARE(walkAll(walk, QStringLiteral("c:\\SITE\\*.gif"), AttrFolder), QStringList({QStringLiteral("LOGO.GIF")}));
    // Hidden and system entries only when asked for.
    QCOMPARE(sorted(walkAll(walk, QStringLiteral("c:\\site\\"), AttrFolder | AttrHidden | AttrSystem)).size(), 7);
    // No separator: the current folder of the drive.
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\site")));
    QCOMPARE(walkAll(walk, QStringLiteral("*.htm"), 0), QStringList({QStringLiteral("index.htm")}));
    // Without a separator the pattern is read in c:\site, with the drive given or not.
    QCOMPARE(walkAll(walk, QStringLiteral("c:*.htm"), 0), QStringList({QStringLiteral("index.htm")}));
}

void TestFileSystem::walksKeepTheirOwnPositions()
{
    DriveFixture d;
    for (const char *n : {"A.TXT", "B.TXT", "C.TXT"})
        d.file(QStringLiteral("one/") + QLatin1String(n));
    d.file(QStringLiteral("two/X.TXT"));
    EntryWalk outer, inner;
    QStringList outerNames;
    // Each name of the outer walk starts a whole inner walk of another folder before the outer one
    // goes on.
    for (QString n = outer.start(QStringLiteral("c:\\one\\"), AttrFolder); !n.isEmpty(); n = outer.next()) {
        outerNames << n;
        // A walk started meanwhile (as by a command run during a pause).
        QCOMPARE(walkAll(inner, QStringLiteral("c:\\two\\"), AttrFolder),
                 QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral("X.TXT")}));
    }
    outerNames.sort();
    // The outer walk still gives each of its own names once.
    QCOMPARE(outerNames, QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral("A.TXT"),
                                      QStringLiteral("B.TXT"), QStringLiteral("C.TXT")}));
}

void TestFileSystem::renameDuringWalk()
{
    DriveFixture d;
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        // arg pads to two digits, FILE00 to FILE49.
        const QString n = QStringLiteral("FILE%1.TXT").arg(i, 2, 10, QLatin1Char('0'));
        d.file(QStringLiteral("w/") + n, n.toUtf8());
        expected << n;
    }
    EntryWalk walk;
    QStringList seen;
    for (QString n = walk.start(QStringLiteral("c:\\w\\"), AttrFolder); !n.isEmpty(); n = walk.next()) {
        if (n == QLatin1String(".") || n == QLatin1String(".."))
            continue;
        seen << n;
        // Every name seen is renamed to lower case before the next step; seen must end with
        // exactly the fifty original names, each once and none of the new lower-case ones.
        QVERIFY(fs().rename(QStringLiteral("c:\\w\\") + n, QStringLiteral("c:\\w\\") + n.toLower()).ok());
    }
    seen.sort();
    QCOMPARE(seen, expected);
    // All fifty files remain after the renames, file00.txt first.
    QCOMPARE(d.names(QStringLiteral("w")).size(), 50);
    QCOMPARE(d.names(QStringLiteral("w")).first(), QStringLiteral("file00.txt"));
}

void TestFileSystem::walkCollectsUnusableNames()
{
    DriveFixture d;
    d.folder(QStringLiteral("odd"));
    RawNames made;
    rawFile(made, d.host(QStringLiteral("odd")), "caf\xe9.htm");
    rawFile(made, d.host(QStringLiteral("odd")), "GOOD.HTM");
    EntryWalk walk;
    QCOMPARE(walkAll(walk, QStringLiteral("c:\\odd\\"), AttrFolder),
             QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral("GOOD.HTM")}));
    // The unusable name is not among the walk's names but is collected in its escaped form.
    QCOMPARE(walk.unusable(), QStringList({QStringLiteral("caf\\xE9.htm")}));
}

void TestFileSystem::walkOfMissingFolderFails()
{
    DriveFixture d;
    EntryWalk walk;
    QCOMPARE(walk.start(QStringLiteral("c:\\missing\\"), AttrFolder), QString());
    // A missing folder gives an empty first name and marks the walk failed; an unmapped drive does
    // the same.
    QVERIFY(walk.failed());
    QCOMPARE(walk.start(QStringLiteral("q:\\"), AttrFolder), QString());
    QVERIFY(walk.failed());
    d.folder(QStringLiteral("empty"));
    QCOMPARE(walk.start(QStringLiteral("c:\\empty\\"), 0), QString());
    // An empty folder walked without AttrFolder also gives an empty first name, yet failed() stays
    // false: this tells nothing found from a failure.
    QVERIFY(!walk.failed());
}

// ------------------------------------------------------------ application folder

void TestFileSystem::applicationFolder()
{
    // The host form is the application's folder encoded by QFile::encodeName.
    QCOMPARE(FileSystem::applicationHostFolder(), QFile::encodeName(QCoreApplication::applicationDirPath()));
    DriveFixture d;
    // The fixture's map has only its own c:, and the application's folder lies outside it: an
    // empty string.
    QCOMPARE(fs().applicationFolder(), QString());   // outside the only drive
    // The default map puts z: at "/", so every absolute host path lies on some drive.
    fs().setDriveMap(FileSystem::defaultDriveMap());
    const QString app = fs().applicationFolder();
    // At least the letter, the colon and one more character.
    QVERIFY2(app.size() >= 3 && app.at(1) == QLatin1Char(':'), qPrintable(app));
    // Resolved again, the drive path leads back to the same host folder.
    QCOMPARE(fs().resolve(app)->full(), FileSystem::applicationHostFolder());
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
