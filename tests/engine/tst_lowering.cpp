// The lowering rule, the two path joins and the batch command's root guard.

#include "lowering.h"

#include <QTest>

using namespace tw;

// Data-driven checks of lowered, joinBatch, joinSingle, batchGuardRoots and rootGuard; each _data
// slot feeds its rows to the slot of the same name.
class TestLowering : public QObject {
    Q_OBJECT
private slots:
    void lowering_data();
    void lowering();
    void joinBatch_data();
    void joinBatch();
    void joinSingle_data();
    void joinSingle();
    void batchGuardList();
    void batchGuard_data();
    void batchGuard();
    void guardWithOwnList();
};

void TestLowering::lowering_data()
{
    // Each row pairs an input with the exact text lowered must return. The rows pin that only
    // letters change: blanks, separators, digits and punctuation pass through, and a text holding
    // two words is lowered as one text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("upper name and extension") << QStringLiteral("README.TXT") << QStringLiteral("readme.txt");
    QTest::newRow("mixed case, space kept") << QStringLiteral("Read Me.Txt") << QStringLiteral("read me.txt");
    QTest::newRow("umlaut") << QStringLiteral("ÄRGER.DOC") << QStringLiteral("ärger.doc");
    QTest::newRow("already lower") << QStringLiteral("readme.txt") << QStringLiteral("readme.txt");
    // A null QString goes in and must come back as a null QString, not an error or some other
    // text.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("digits and punctuation kept")
        << QStringLiteral("IMG_2024-01 (Copy) #3!~$&+,;=@[].JPG")
        << QStringLiteral("img_2024-01 (copy) #3!~$&+,;=@[].jpg");
    QTest::newRow("drive path: backslash and colon kept")
        << QStringLiteral("C:\\DOCS\\FILE.TXT") << QStringLiteral("c:\\docs\\file.txt");
    QTest::newRow("blanks at both ends kept") << QStringLiteral("  A.TXT ") << QStringLiteral("  a.txt ");
    QTest::newRow("two words lowered as one text") << QStringLiteral("A.TXT B.TXT") << QStringLiteral("a.txt b.txt");
    QTest::newRow("switch text unchanged") << QStringLiteral("/?") << QStringLiteral("/?");
    QTest::newRow("Cyrillic") << QStringLiteral("ПРИВЕТ.HTM") << QStringLiteral("привет.htm");
    QTest::newRow("Greek") << QStringLiteral("ΣΟΦΙΑ.HTML") << QStringLiteral("σοφια.html");
    // The expected text keeps a single character for the capital sharp s, so the lowered text has
    // the same length as the input.
    QTest::newRow("capital sharp s") << QStringLiteral("STRAẞE.TXT") << QStringLiteral("straße.txt");
    QTest::newRow("full-width letters") << QStringLiteral("ＡＢＣ.TXT") << QStringLiteral("ａｂｃ.txt");
    // This letter takes two UTF-16 units in a QString. Lowering each unit alone would leave it
    // unchanged, so the expected result needs the whole code point to be mapped.
    QTest::newRow("letter outside the basic plane")
        << QStringLiteral("\U00010400.TXT") << QStringLiteral("\U00010428.txt");
    // With no letters at all, the text comes back unchanged.
    QTest::newRow("no letters") << QStringLiteral("2024 - 01.001") << QStringLiteral("2024 - 01.001");
}

void TestLowering::lowering()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(lowered(text), expected);
}

void TestLowering::joinBatch_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const QString readme = QStringLiteral("readme.txt");
    QTest::newRow("root a") << QStringLiteral("a:\\") << readme << QStringLiteral("a:\\readme.txt");
    QTest::newRow("folder") << QStringLiteral("c:\\docs") << readme << QStringLiteral("c:\\docs\\readme.txt");
    QTest::newRow("root b gets a second backslash")
        << QStringLiteral("b:\\") << readme << QStringLiteral("b:\\\\readme.txt");
    QTest::newRow("root c") << QStringLiteral("c:\\") << readme << QStringLiteral("c:\\readme.txt");
    QTest::newRow("root j, last on the list") << QStringLiteral("j:\\") << readme << QStringLiteral("j:\\readme.txt");
    QTest::newRow("root k, off the list")
        << QStringLiteral("k:\\") << readme << QStringLiteral("k:\\\\readme.txt");
    QTest::newRow("root z, off the list")
        << QStringLiteral("z:\\") << readme << QStringLiteral("z:\\\\readme.txt");
    QTest::newRow("upper-case root compared as given")
        << QStringLiteral("C:\\") << readme << QStringLiteral("C:\\\\readme.txt");
    // Below a root, exactly one backslash goes between the folder and the name, and the name is
    // joined unchanged, blanks included.
    QTest::newRow("nested folder") << QStringLiteral("c:\\site\\img") << QStringLiteral("logo.gif")
                                   << QStringLiteral("c:\\site\\img\\logo.gif");
    QTest::newRow("name with blanks") << QStringLiteral("d:\\web") << QStringLiteral("read me.txt")
                                      << QStringLiteral("d:\\web\\read me.txt");
}

void TestLowering::joinBatch()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(tw::joinBatch(folder, name), expected);
}

void TestLowering::joinSingle_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // joinSingle never doubles the separator. A folder that already ends in a backslash, whether a
    // root or not and in either case, is joined directly; any other folder gets one backslash. The
    // name's case is left alone.
    const QString name = QStringLiteral("README.TXT");
    QTest::newRow("folder") << QStringLiteral("c:\\docs") << name << QStringLiteral("c:\\docs\\README.TXT");
    QTest::newRow("root c") << QStringLiteral("c:\\") << name << QStringLiteral("c:\\README.TXT");
    QTest::newRow("root b: no second backslash") << QStringLiteral("b:\\") << name << QStringLiteral("b:\\README.TXT");
    QTest::newRow("root z") << QStringLiteral("z:\\") << name << QStringLiteral("z:\\README.TXT");
    QTest::newRow("upper-case root") << QStringLiteral("C:\\") << name << QStringLiteral("C:\\README.TXT");
    QTest::newRow("folder ending in a backslash")
        << QStringLiteral("c:\\docs\\") << name << QStringLiteral("c:\\docs\\README.TXT");
}

void TestLowering::joinSingle()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(tw::joinSingle(folder, name), expected);
}

void TestLowering::batchGuardList()
{
    // c: to z:, then m: to s: a second time: 31 comparisons.
    const QStringList expected = {
        QStringLiteral("c:\\"), QStringLiteral("d:\\"), QStringLiteral("e:\\"), QStringLiteral("f:\\"),
        QStringLiteral("g:\\"), QStringLiteral("h:\\"), QStringLiteral("i:\\"), QStringLiteral("j:\\"),
        QStringLiteral("k:\\"), QStringLiteral("l:\\"), QStringLiteral("m:\\"), QStringLiteral("n:\\"),
        QStringLiteral("o:\\"), QStringLiteral("p:\\"), QStringLiteral("q:\\"), QStringLiteral("r:\\"),
        QStringLiteral("s:\\"), QStringLiteral("t:\\"), QStringLiteral("u:\\"), QStringLiteral("v:\\"),
        QStringLiteral("w:\\"), QStringLiteral("x:\\"), QStringLiteral("y:\\"), QStringLiteral("z:\\"),
        QStringLiteral("m:\\"), QStringLiteral("n:\\"), QStringLiteral("o:\\"), QStringLiteral("p:\\"),
        QStringLiteral("q:\\"), QStringLiteral("r:\\"), QStringLiteral("s:\\"),
    };
    QCOMPARE(batchGuardRoots(), expected);
    // Worked count: the 24 letters c to z plus the 7 repeats m to s give 31.
    QCOMPARE(batchGuardRoots().size(), 31);
}

void TestLowering::batchGuard_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("refused");

    // rootGuard refuses only an exact match with a listed root. a: and b: are absent, and upper
    // case, a folder below a root, c: without a backslash, c: with two backslashes and an empty
    // text all fail the string comparison.
    QTest::newRow("a: not on the list") << QStringLiteral("a:\\") << false;
    QTest::newRow("b: not on the list") << QStringLiteral("b:\\") << false;
    QTest::newRow("c:") << QStringLiteral("c:\\") << true;
    // Being listed twice still yields a plain refusal; the duplicate changes nothing.
    QTest::newRow("m: (listed twice)") << QStringLiteral("m:\\") << true;
    QTest::newRow("z:") << QStringLiteral("z:\\") << true;
    QTest::newRow("upper-case C: not refused") << QStringLiteral("C:\\") << false;
    QTest::newRow("upper-case Z: not refused") << QStringLiteral("Z:\\") << false;
    QTest::newRow("folder below a root") << QStringLiteral("c:\\docs") << false;
    QTest::newRow("letter and colon only") << QStringLiteral("c:") << false;
    QTest::newRow("doubled backslash") << QStringLiteral("c:\\\\") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestLowering::batchGuard()
{
    QFETCH(QString, folder);
    QFETCH(bool, refused);
    // true means rootGuard refuses the folder against the batch command's own list.
    QCOMPARE(rootGuard(folder, batchGuardRoots()), refused);
}

void TestLowering::guardWithOwnList()
{
    const QStringList roots = {QStringLiteral("a:\\"), QStringLiteral("c:\\")};
    QVERIFY(rootGuard(QStringLiteral("a:\\"), roots));
    QVERIFY(rootGuard(QStringLiteral("c:\\"), roots));
    QVERIFY(!rootGuard(QStringLiteral("d:\\"), roots));
    QVERIFY(!rootGuard(QStringLiteral("A:\\"), roots));
    QVERIFY(!rootGuard(QStringLiteral("c:\\"), QStringList()));
}

QTEST_GUILESS_MAIN(TestLowering)
#include "tst_lowering.moc"
