// The link scanner against its reference, the gumbo HTML5 parser: on every
// page of the corpus of awkward pages, on random pages made of awkward
// pieces, and on the pages of a generated site, both must find the same
// link-bearing values at the same byte offsets. And the CSS tokenizer, the
// srcset and refresh readers on their own.

#include "gumbo_reference.h"
#include "links_testpages.h"

#include "css_scanner.h"
#include "html_scanner.h"
#include "links_page.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tw::links;

namespace {

// One line per value: kind, offset+length, and at most 60 bytes of its text. The bytes are read as
// Latin-1, so any byte prints.
QString describe(QByteArrayView page, const std::vector<HtmlValue> &values)
{
    QString out;
    for (const HtmlValue &v : values) {
        out += QStringLiteral("  %1 @%2+%3 [%4]\n")
                   .arg(QLatin1String(htmlValueKindName(v.kind)))
                   .arg(v.offset)
                   .arg(v.length)
                   .arg(QString::fromLatin1(page.sliced(v.offset, std::min<qsizetype>(v.length, 60))));
    }
    return out;
}

// Compares the scanner with gumbo on one page; on a difference, says what
// each found.
bool sameAsGumbo(const QByteArray &page, QString *difference)
{
    std::vector<HtmlValue> ours;
    scanHtml(page, ours);
    const std::vector<HtmlValue> theirs = test::gumboValues(page);
    // Lists of different sizes differ at once. Otherwise the values must agree pair by pair in
    // order, on offset, length and kind.
    bool same = ours.size() == theirs.size();
    for (size_t k = 0; same && k < ours.size(); ++k)
        same = ours[k].offset == theirs[k].offset && ours[k].length == theirs[k].length
            && ours[k].kind == theirs[k].kind;
    // `difference` is written only on a mismatch, and the caller always passes a pointer.
    if (!same)
        *difference = QStringLiteral("scanner:\n") + describe(page, ours) + QStringLiteral("gumbo:\n")
            + describe(page, theirs);
    return same;
}

// Gives each span's bytes as text, in scan order, for comparison with a plain list.
QStringList texts(QByteArrayView bytes, const std::vector<LinkSpan> &spans)
{
    QStringList out;
    for (const LinkSpan &s : spans)
        out << QString::fromLatin1(bytes.sliced(s.offset, s.length));
    return out;
}

} // namespace

class LinksScannerTest : public QObject
{
    Q_OBJECT

private slots:
    void corpusPagesAsGumbo_data();
    void corpusPagesAsGumbo();
    void randomPagesAsGumbo_data();
    void randomPagesAsGumbo();
    void generatedSiteAsGumbo();
    void cssUrls_data();
    void cssUrls();
    void pageLinks_data();
    void pageLinks();
};

void LinksScannerTest::corpusPagesAsGumbo_data()
{
    QTest::addColumn<QString>("file");
    // QFINDTESTDATA gives an empty string when the folder cannot be found.
    const QString folder = QFINDTESTDATA("data/scanner");
    QVERIFY2(!folder.isEmpty(), "the corpus folder tests/site/data/scanner is missing");
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    // Requiring at least 4 pages keeps a nearly empty corpus from passing with almost no rows.
    QVERIFY(names.size() >= 4);
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << folder + QLatin1Char('/') + name;
}

// Each corpus file is one row, read whole as raw bytes.
void LinksScannerTest::corpusPagesAsGumbo()
{
    QFETCH(QString, file);
    QFile f(file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.errorString()));
    const QByteArray page = f.readAll();
    QString difference;
    QVERIFY2(sameAsGumbo(page, &difference), qPrintable(difference));
    // Every prefix too: a page cut short anywhere (inside a tag, a value, a
    // comment, a script) must still read as gumbo reads it.
    for (qsizetype cut = 0; cut < page.size(); cut += 7)
        QVERIFY2(sameAsGumbo(page.first(cut), &difference),
                 qPrintable(QStringLiteral("cut at %1\n").arg(cut) + difference));
}

// Fixed seeds make each generated page reproducible from the row name alone.
void LinksScannerTest::randomPagesAsGumbo_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 8; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Each seed checks 250 pages of 1 to 40 pieces, since bounded(40) gives 0 to 39. A failure prints
// the page number and the page.
void LinksScannerTest::randomPagesAsGumbo()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    for (int n = 0; n < 250; ++n) {
        const QByteArray page = test::randomPage(rng, 1 + int(rng.bounded(40)));
        QString difference;
        QVERIFY2(sameAsGumbo(page, &difference),
                 qPrintable(QStringLiteral("page %1:\n%2\n").arg(n).arg(QString::fromLatin1(page)) + difference));
    }
}

void LinksScannerTest::generatedSiteAsGumbo()
{
    // The pages of the benchmark's site, a smaller one.
    for (int page = 0; page < 200; ++page) {
        // Page `page` of a site of 200 pages, each carrying 60 links.
        const QByteArray bytes = test::sitePage(page, 200, 60);
        QString difference;
        QVERIFY2(sameAsGumbo(bytes, &difference), qPrintable(difference));
        std::vector<LinkSpan> spans;
        // `false` reads the page as HTML rather than CSS.
        findLinks(bytes, false, spans);
        QCOMPARE(int(spans.size()), 62);   // the 60, the style sheet, the script
    }
}

void LinksScannerTest::cssUrls_data()
{
    QTest::addColumn<QByteArray>("css");
    QTest::addColumn<QStringList>("urls");
    auto list = [](std::initializer_list<const char *> l) {
        QStringList out;
        for (const char *s : l)
            out << QString::fromLatin1(s);
        return out;
    };
    // Each row gives a style sheet and the URL texts expected, in order. Quotes and surrounding
    // blanks are excluded from each span.
    QTest::newRow("unquoted") << QByteArray("a{background:url(Img/BG.GIF)}") << list({"Img/BG.GIF"});
    QTest::newRow("blanks around") << QByteArray("a{background:url(  Img/BG.GIF\t)}") << list({"Img/BG.GIF"});
    QTest::newRow("double quoted") << QByteArray("a{b:url(\"A B.GIF\")}") << list({"A B.GIF"});
    QTest::newRow("single quoted, blanks") << QByteArray("a{b:url( 'X.GIF' )}") << list({"X.GIF"});
    QTest::newRow("upper-case url") << QByteArray("a{b:URL(X.GIF)}") << list({"X.GIF"});
    QTest::newRow("import string") << QByteArray("@import \"Print.CSS\" print;") << list({"Print.CSS"});
    QTest::newRow("import url") << QByteArray("@IMPORT url(Screen.CSS);") << list({"Screen.CSS"});
    // Strings outside url() and @import are not links, even when they look like one.
    QTest::newRow("other strings") << QByteArray("a:after{content:\"url(No.GIF)\"} b{font-family:'X.CSS'}") << list({});
    QTest::newRow("comment") << QByteArray("/* url(No.GIF) @import \"no.css\"; */a{b:url(Yes.GIF)}") << list({"Yes.GIF"});
    // An unclosed comment runs to the end, hiding everything after it.
    QTest::newRow("unclosed comment") << QByteArray("a{b:url(Yes.GIF)} /* url(No.GIF)") << list({"Yes.GIF"});
    // url must begin its own word. After a letter, after a number (as a unit) or after # it is
    // part of another token.
    QTest::newRow("not url") << QByteArray("a{b:xurl(No.GIF); c:10url(No2.GIF); d:#url(No3.GIF)}") << list({});
    // An unquoted url holding a space or a quote is skipped as a whole up to its ")". Reading then
    // goes on with the next url.
    QTest::newRow("bad url") << QByteArray("a{b:url(No Space.GIF) c:url(Yes.GIF)}") << list({"Yes.GIF"});
    QTest::newRow("bad url with quote") << QByteArray("a{b:url(No\"Q.GIF) c:url(Yes.GIF)}") << list({"Yes.GIF"});
    // A quoted url holding a backslash escape is not reported. The url after it still is.
    QTest::newRow("escaped quote in string") << QByteArray("a{b:url(\"it\\\"s.gif\") c:url(Yes.GIF)}") << list({"Yes.GIF"});
    // A string broken by a newline is dropped, and reading picks up again after it.
    QTest::newRow("newline ends string") << QByteArray("a{b:url(\"No.GIF\n) c:url(Yes.GIF)}") << list({"Yes.GIF"});
    // A url cut off by the end of the sheet still counts.
    QTest::newRow("unclosed at end") << QByteArray("a{b:url(End.GIF") << list({"End.GIF"});
    QTest::newRow("image-set strings") << QByteArray("a{b:url(A.PNG), url(\"B.PNG\")}") << list({"A.PNG", "B.PNG"});
    QTest::newRow("empty url") << QByteArray("a{b:url()}") << list({});
}

// `true` reads the bytes as a style sheet.
void LinksScannerTest::cssUrls()
{
    QFETCH(QByteArray, css);
    QFETCH(QStringList, urls);
    std::vector<LinkSpan> spans;
    findLinks(css, true, spans);
    QCOMPARE(texts(css, spans), urls);
}

void LinksScannerTest::pageLinks_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("links");
    auto list = [](std::initializer_list<const char *> l) {
        QStringList out;
        for (const char *s : l)
            out << QString::fromLatin1(s);
        return out;
    };
    // A candidate URL runs to the next blank. A comma right after it, as in "C.PNG,", is dropped,
    // but commas inside it, as in "E,F.PNG", stay.
    QTest::newRow("srcset") << QByteArray("<img srcset=\"A.PNG 1x, B.PNG 2x,C.PNG, D.PNG 100w,E,F.PNG\">")
                            << list({"A.PNG", "B.PNG", "C.PNG", "D.PNG", "E,F.PNG"});
    QTest::newRow("srcset, descriptors with commas")
        << QByteArray("<img srcset=\" A.PNG (a,b) 1x ,B.PNG\">") << list({"A.PNG", "B.PNG"});
    // The URL is what follows the time and its separator, after an optional "URL=" and without
    // surrounding quotes or blanks.
    QTest::newRow("refresh") << QByteArray("<meta http-equiv=refresh content=\"5; URL=Next.HTM\">") << list({"Next.HTM"});
    QTest::newRow("refresh, quoted url") << QByteArray("<meta http-equiv=refresh content=\"0;url='Q.HTM'\">") << list({"Q.HTM"});
    QTest::newRow("refresh without url=") << QByteArray("<meta http-equiv=refresh content=\"3, Bare.HTM \">") << list({"Bare.HTM"});
    QTest::newRow("refresh, time only") << QByteArray("<meta http-equiv=refresh content=\"30\">") << list({});
    // Only http-equiv=refresh makes content a link. name=refresh does not.
    QTest::newRow("not refresh") << QByteArray("<meta name=refresh content=\"0; URL=No.HTM\">") << list({});
    QTest::newRow("style element and attribute")
        << QByteArray("<style>a{b:url(A.GIF)}</style><p style=\"background:url(B.GIF)\">")
        << list({"A.GIF", "B.GIF"});
    QTest::newRow("data only of object") << QByteArray("<object data=\"O.SWF\"></object><p data=\"no\">") << list({"O.SWF"});
}

// Reads each page as HTML and compares the link texts in order.
void LinksScannerTest::pageLinks()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, links);
    std::vector<LinkSpan> spans;
    findLinks(page, false, spans);
    QCOMPARE(texts(page, spans), links);
}

QTEST_GUILESS_MAIN(LinksScannerTest)
#include "tst_links_scanner.moc"
