// Links that follow the names: the hard cases, each page checked byte for
// byte after its edits are made, and the findings (dangling, ambiguous)
// named with their lines.

#include "links_index.h"
#include "links_page.h"
#include "links_url.h"

#include <QtTest>

using namespace tw::links;

namespace {

// A small site: every name in upper or mixed case, lowered by the plan
// (folders too), but for the two that clash.
struct Site {
    // Entries are addressed by an int id; every loop over the index here starts at 1, and a page
    // id must be above 0, so id 0 is never treated as an entry.
    SiteIndex index;

    // Walks the path from the root one name at a time and returns the id of its last name. Names
    // before the last are added as folders, and the last gets `type`. For "Docs/Sub/Deep.HTM",
    // Docs is reused from an earlier path, Sub is added as a folder and Deep.HTM as a file.
    int addPath(const QByteArray &path, SiteIndex::Type type)
    {
        int folder = SiteIndex::Root;
        const QList<QByteArray> names = path.split('/');
        for (qsizetype k = 0; k < names.size(); ++k) {
            // True only for the path's final name, which alone takes the caller's type.
            const bool last = k + 1 == names.size();
            const SiteIndex::Match m = index.find(folder, names[k]);
            // Whatever `find` matches, the entry is reused only when its stored name is the same
            // byte for byte. So README.TXT and readme.txt both enter the root as two siblings.
            if (m.kind == SiteIndex::Match::Found && index.name(m.id) == names[k]) {
                folder = m.id;
                continue;
            }
            // The new entry becomes the folder for the next name. At the last name it is the id
            // returned.
            folder = index.add(folder, names[k], last ? type : SiteIndex::Type::Folder);
        }
        return folder;
    }

    // Exact-byte lookup that scans every entry for each name. It returns -1 as soon as one name
    // has no child under the current folder. If two siblings carried the same bytes, the later id
    // would win.
    int id(const QByteArray &path) const
    {
        int cur = SiteIndex::Root;
        for (const QByteArray &name : path.split('/')) {
            int found = -1;
            for (int k = 1; k < index.size(); ++k)
                if (index.parent(k) == cur && index.name(k) == name)
                    found = k;
            if (found < 0)
                return -1;
            cur = found;
        }
        return cur;
    }

    // Builds the fixture site, lowering every path first when `lowerCaseAlready` is set. The
    // symbolic link is added after the files, so it takes a later id.
    static Site make(bool lowerCaseAlready = false)
    {
        Site s;
        const char *files[] = {
            "Index.HTM", "Next.HTM", "Docs/Guide.HTML", "Docs/My Page.HTM", "Docs/Tom&Jerry.HTM",
            "Docs/Caf\xc3\xa9.HTM", "Images/LOGO.GIF", "Images/Back.GIF", "Images/A.PNG", "Images/B.PNG",
            "CSS/Site.CSS", "README.TXT", "readme.txt", "Docs/Sub/Deep.HTM",
        };
        for (const char *f : files) {
            QByteArray path(f);
            if (lowerCaseAlready)
                path = path.toLower();
            s.addPath(path, SiteIndex::Type::File);
        }
        // Gallery sits at the root as a symbolic link. Pages cannot look below it, but a link to
        // Gallery itself can still be rewritten.
        s.addPath(lowerCaseAlready ? "gallery" : "Gallery", SiteIndex::Type::Symlink);
        // Runs after every entry exists, so findAll sees each name's complete set of siblings.
        for (int k = 1; k < s.index.size(); ++k) {
            const QByteArray name = s.index.name(k);
            // The name is lowered as UTF-8 text through QString rather than byte by byte.
            const QByteArray lower = QString::fromUtf8(name).toLower().toUtf8();
            // A name that findAll matches more than once under its parent is left without a new
            // name. Here that happens only to the two readmes, and the ambiguous-link row depends
            // on it.
            if (s.index.findAll(s.index.parent(k), name).size() == 1)
                s.index.setNewName(k, lower);
        }
        return s;
    }
};

// Turns the reports into one string each, in report order, as "kind line written". Ambiguous
// reports also carry their candidates in parentheses. Any other report kind, such as Rewrite, adds
// nothing, so a row with only fixed links expects an empty list.
QStringList findings(const PageLinks &links)
{
    QStringList out;
    for (const LinkReport &r : links.reports) {
        if (r.kind == LinkReport::Dangling)
            out << QStringLiteral("dangling %1 %2").arg(r.line).arg(QString::fromLatin1(r.written));
        else if (r.kind == LinkReport::CaseOnly)
            out << QStringLiteral("case only %1 %2").arg(r.line).arg(QString::fromLatin1(r.written));
        else if (r.kind == LinkReport::Ambiguous)
            out << QStringLiteral("ambiguous %1 %2 (%3)").arg(r.line).arg(QString::fromLatin1(r.written),
                                                                           QString::fromLatin1(r.candidates));
    }
    return out;
}

} // namespace

class LinksTest : public QObject
{
    Q_OBJECT

private slots:
    void hardCases_data();
    void hardCases();
    void lowerCaseSiteGetsOnlyItsLinksFixed();
    void editsAreSortedAndDisjoint();
    void respell_data();
    void respell();
};

// Each row gives the page's path, its bytes before, the exact bytes expected after the edits, and
// the findings expected.
void LinksTest::hardCases_data()
{
    QTest::addColumn<QByteArray>("page");       // the page's path in the site
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("found");

    const QStringList none;
    // The plainest case: both names in the path take their new spelling inside the same quotes.
    QTest::newRow("double-quoted") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"Docs/Guide.HTML\">Guide</a>")
        << QByteArray("<a href=\"docs/guide.html\">Guide</a>") << none;
    QTest::newRow("unquoted") << QByteArray("Index.HTM")
        << QByteArray("<a href=Docs/Guide.HTML>Guide</a>")
        << QByteArray("<a href=docs/guide.html>Guide</a>") << none;
    QTest::newRow("single-quoted") << QByteArray("Index.HTM")
        << QByteArray("<img src='Images/LOGO.GIF' alt='Logo'>")
        << QByteArray("<img src='images/logo.gif' alt='Logo'>") << none;
    // Each candidate URL is rewritten on its own. Descriptors and the irregular spacing after the
    // commas are kept as written.
    QTest::newRow("srcset") << QByteArray("Index.HTM")
        << QByteArray("<img srcset=\"Images/A.PNG 1x,Images/B.PNG 2x, Images/LOGO.GIF 300w\">")
        << QByteArray("<img srcset=\"images/a.png 1x,images/b.png 2x, images/logo.gif 300w\">") << none;
    // The @import string and the upper-case URL( with blanks inside a style element are rewritten.
    // The url() inside the CSS comment is not.
    QTest::newRow("style element") << QByteArray("Index.HTM")
        << QByteArray("<style>\n@import \"CSS/Site.CSS\";\nbody { background: URL( Images/Back.GIF ) }\n"
                      "/* url(Images/LOGO.GIF) */\n</style>")
        << QByteArray("<style>\n@import \"css/site.css\";\nbody { background: URL( images/back.gif ) }\n"
                      "/* url(Images/LOGO.GIF) */\n</style>") << none;
    QTest::newRow("style attribute") << QByteArray("Index.HTM")
        << QByteArray("<div style=\"background: url('Images/Back.GIF') no-repeat\">x</div>")
        << QByteArray("<div style=\"background: url('images/back.gif') no-repeat\">x</div>") << none;
    // isStyleSheetName makes this page read as CSS. Its "../" paths resolve from the CSS folder,
    // so they lead back into the site.
    QTest::newRow("style sheet") << QByteArray("CSS/Site.CSS")
        << QByteArray("@import url(\"../CSS/Site.CSS\");\nh1 { background: url(../Images/LOGO.GIF) }\n")
        << QByteArray("@import url(\"../css/site.css\");\nh1 { background: url(../images/logo.gif) }\n") << none;
    QTest::newRow("meta refresh") << QByteArray("Index.HTM")
        << QByteArray("<meta http-equiv=\"Refresh\" content=\"5; URL=Next.HTM\">")
        << QByteArray("<meta http-equiv=\"Refresh\" content=\"5; URL=next.htm\">") << none;
    // %20 is decoded to find "My Page.HTM", but the rewritten link keeps the escape.
    QTest::newRow("percent-encoded name") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"Docs/My%20Page.HTM\">")
        << QByteArray("<a href=\"docs/my%20page.htm\">") << none;
    // The escaped first letter of Docs stays escaped, now as the escape of its lower-case form.
    // The escaped bytes in the file name are not letters the rename changes, so they are kept as
    // written.
    QTest::newRow("percent-encoded letters keep their escapes") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"%44ocs/Caf%C3%A9.HTM\">")
        << QByteArray("<a href=\"%64ocs/caf%C3%A9.htm\">") << none;
    // Only the path is respelled. The query, its &amp; and the fragment keep their case.
    QTest::newRow("query and fragment kept") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"Docs/Guide.HTML?Q=A&amp;B=C#Part-Two\">")
        << QByteArray("<a href=\"docs/guide.html?Q=A&amp;B=C#Part-Two\">") << none;
    // &amp; is read as & to find Tom&Jerry.HTM, and it stays a reference in the output.
    QTest::newRow("character reference in a name") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"Docs/Tom&amp;Jerry.HTM\">")
        << QByteArray("<a href=\"docs/tom&amp;jerry.htm\">") << none;
    // The base is itself a link and is rewritten. Guide.HTML is resolved against it, giving
    // Docs/Guide.HTML.
    QTest::newRow("base href") << QByteArray("Index.HTM")
        << QByteArray("<head><base href=\"Docs/\"></head><a href=\"Guide.HTML\">")
        << QByteArray("<head><base href=\"docs/\"></head><a href=\"guide.html\">") << none;
    // The base counts for the whole document, so the link before it still resolves to
    // /Docs/Guide.HTML.
    QTest::newRow("base href counts for links before it") << QByteArray("Index.HTM")
        << QByteArray("<link href=\"Guide.HTML\"><base href=\"/Docs/Guide.HTML\">")
        << QByteArray("<link href=\"guide.html\"><base href=\"/docs/guide.html\">") << none;
    QTest::newRow("base href that leads nowhere") << QByteArray("Index.HTM")
        << QByteArray("<base href=\"/Gone/\"><a href=\"Guide.HTML\"><a href=\"/Next.HTM\">")
        << QByteArray("<base href=\"/Gone/\"><a href=\"Guide.HTML\"><a href=\"/next.htm\">")
        << QStringList{QStringLiteral("dangling 1 /Gone/")};
    // Relative links under a base outside the site are left exactly as written.
    QTest::newRow("external base") << QByteArray("Index.HTM")
        << QByteArray("<base href=\"http://example.com/\"><a href=\"Docs/Guide.HTML\">")
        << QByteArray("<base href=\"http://example.com/\"><a href=\"Docs/Guide.HTML\">") << none;
    // A folder matches with or without its trailing slash. The "./" steps survive, and only the
    // names change.
    QTest::newRow("folder with and without its slash") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"Docs/\">1</a><a href=\"Docs\">2</a><a href=\"./Docs/./Sub/\">3</a>")
        << QByteArray("<a href=\"docs/\">1</a><a href=\"docs\">2</a><a href=\"./docs/./sub/\">3</a>") << none;
    // From Docs/Sub, "Gone/../../Guide.HTML" cancels Gone and climbs to Docs. The missing Gone is
    // kept as written because it names no entry.
    QTest::newRow("rooted and relative steps") << QByteArray("Docs/Sub/Deep.HTM")
        << QByteArray("<a href=\"/Images/LOGO.GIF\"><a href=\"../Guide.HTML\"><a href=\"../../Next.HTM#Top\">"
                      "<a href=\"./Deep.HTM\"><a href=\"Gone/../../Guide.HTML\">")
        << QByteArray("<a href=\"/images/logo.gif\"><a href=\"../guide.html\"><a href=\"../../next.htm#Top\">"
                      "<a href=\"./deep.htm\"><a href=\"Gone/../../guide.html\">") << none;
    // A backslash is read as a path separator, and the separator is kept as written.
    QTest::newRow("backslashes as a browser reads them") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"Docs\\Guide.HTML\">")
        << QByteArray("<a href=\"docs\\guide.html\">") << none;
    // A scheme in any case, a network path starting with "//", javascript:, data: and even
    // "Ftp:Next.HTM" all carry a scheme or host and are never looked up in the site.
    QTest::newRow("external links in any case") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"HTTP://Example.COM/Docs/Guide.HTML\"><a href=\"//Host/Images/LOGO.GIF\">"
                      "<a href=\"MAILTO:Ann@Example.COM\"><a href=\"JavaScript:go('Docs/Guide.HTML')\">"
                      "<img src=\"data:image/gif;base64,R0lGODlh\"><a href=\"Ftp:Next.HTM\">")
        << QByteArray("<a href=\"HTTP://Example.COM/Docs/Guide.HTML\"><a href=\"//Host/Images/LOGO.GIF\">"
                      "<a href=\"MAILTO:Ann@Example.COM\"><a href=\"JavaScript:go('Docs/Guide.HTML')\">"
                      "<img src=\"data:image/gif;base64,R0lGODlh\"><a href=\"Ftp:Next.HTM\">") << none;
    // Text in comments, scripts, plain text and textarea content is not markup, so nothing in it
    // is read as a link.
    QTest::newRow("comments, scripts and text left alone") << QByteArray("Index.HTM")
        << QByteArray("<!-- <a href=\"Docs/Guide.HTML\"> --><script>var u = '<a href=\"Next.HTM\">';</script>"
                      "<p>See href=\"Docs/Guide.HTML\" or Images/LOGO.GIF</p><textarea><img src=\"Images/A.PNG\"></textarea>")
        << QByteArray("<!-- <a href=\"Docs/Guide.HTML\"> --><script>var u = '<a href=\"Next.HTM\">';</script>"
                      "<p>See href=\"Docs/Guide.HTML\" or Images/LOGO.GIF</p><textarea><img src=\"Images/A.PNG\"></textarea>")
        << none;
    // The Latin-1 bytes and CRLF line ends outside the href must come back unchanged byte for
    // byte.
    QTest::newRow("Latin-1 page") << QByteArray("Index.HTM")
        << QByteArray("<meta charset=\"iso-8859-1\">\r\n<p>Caf\xe9 \xab\xe9t\xe9\xbb</p>\r\n"
                      "<a href=\"Docs/Guide.HTML\" title=\"\xc0 lire\">\xe0 lire</a>\r\n")
        << QByteArray("<meta charset=\"iso-8859-1\">\r\n<p>Caf\xe9 \xab\xe9t\xe9\xbb</p>\r\n"
                      "<a href=\"docs/guide.html\" title=\"\xc0 lire\">\xe0 lire</a>\r\n") << none;
    QTest::newRow("dangling link named") << QByteArray("Index.HTM")
        << QByteArray("<p>\n<a href=\"Docs/Missing.HTML\">x</a>\n<a href=\"Next.HTM/\">y</a>")
        << QByteArray("<p>\n<a href=\"Docs/Missing.HTML\">x</a>\n<a href=\"Next.HTM/\">y</a>")
        << QStringList{QStringLiteral("dangling 2 Docs/Missing.HTML"), QStringLiteral("dangling 3 Next.HTM/")};
    // Links that climb above the root leave the site, so they are neither rewritten nor reported.
    QTest::newRow("link that leaves the site") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"../Other/Page.HTM\"><a href=\"/../Next.HTM\">")
        << QByteArray("<a href=\"../Other/Page.HTM\"><a href=\"/../Next.HTM\">") << none;
    // "../index.htm" already spells the new name, so it is kept. It is still reported as case
    // only, because it differed in case from the name before the rename.
    QTest::newRow("link the renames set right") << QByteArray("Docs/Guide.HTML")
        << QByteArray("<a href=\"../index.htm\"><a href=\"../Next.HTM\">")
        << QByteArray("<a href=\"../index.htm\"><a href=\"../next.htm\">")
        << QStringList{QStringLiteral("case only 1 ../index.htm")};
    // Readme.txt matches both readmes once case is ignored. It is left alone and both candidates
    // are listed, in that order.
    QTest::newRow("ambiguous link") << QByteArray("Index.HTM")
        << QByteArray("\n<a href=\"Readme.txt\">")
        << QByteArray("\n<a href=\"Readme.txt\">")
        << QStringList{QStringLiteral("ambiguous 2 Readme.txt (README.TXT, readme.txt)")};
    // Nothing below a symbolic link is looked up, so GALLERY/Pic.JPG gives no finding. The link to
    // GALLERY itself still takes the lowered name.
    QTest::newRow("below a symbolic link: not read") << QByteArray("Index.HTM")
        << QByteArray("<img src=\"GALLERY/Pic.JPG\"><a href=\"GALLERY\">")
        << QByteArray("<img src=\"GALLERY/Pic.JPG\"><a href=\"gallery\">") << none;
    // A fragment alone, a query alone and an empty href all point at the page itself and are left
    // alone. An explicit Index.HTM#Top is respelled.
    QTest::newRow("self and same page") << QByteArray("Index.HTM")
        << QByteArray("<a href=\"#Top\"><a href=\"?Page=2\"><a href=\"\"><a href=\"Index.HTM#Top\">")
        << QByteArray("<a href=\"#Top\"><a href=\"?Page=2\"><a href=\"\"><a href=\"index.htm#Top\">") << none;
    // Each attribute here is a link. `data` counts only on object, so the data attribute of the p
    // element is left as written.
    QTest::newRow("every link attribute") << QByteArray("Index.HTM")
        << QByteArray("<html manifest=\"Next.HTM\"><form action=\"Next.HTM\"><button formaction=\"Next.HTM\">"
                      "<video poster=\"Images/A.PNG\"><table background=\"Images/Back.GIF\"><q cite=\"Next.HTM\">"
                      "<img longdesc=\"Next.HTM\" usemap=\"Next.HTM#Map\"><object data=\"Next.HTM\"></object>"
                      "<p data=\"Next.HTM\"><svg><image xlink:href=\"Images/A.PNG\"/></svg>")
        << QByteArray("<html manifest=\"next.htm\"><form action=\"next.htm\"><button formaction=\"next.htm\">"
                      "<video poster=\"images/a.png\"><table background=\"images/back.gif\"><q cite=\"next.htm\">"
                      "<img longdesc=\"next.htm\" usemap=\"next.htm#Map\"><object data=\"next.htm\"></object>"
                      "<p data=\"Next.HTM\"><svg><image xlink:href=\"images/a.png\"/></svg>") << none;
}

// Each row builds a fresh site, so one row's edits cannot leak into the next.
void LinksTest::hardCases()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, found);

    Site site = Site::make();
    const int id = site.id(page);
    // A page path that does not resolve would otherwise send an invalid id into examinePage.
    QVERIFY2(id > 0, page.constData());
    PageLinks links;
    // The last argument picks CSS reading for style sheet pages such as CSS/Site.CSS, and HTML
    // reading for the rest.
    examinePage(site.index, id, before, isStyleSheetName(page), links);
    // applyEdits splices the collected edits into `before`, and the result must equal `after` byte
    // for byte.
    QCOMPARE(applyEdits(before, links), after);
    // Findings are compared in report order, which follows the page.
    QCOMPARE(findings(links), found);
}

void LinksTest::lowerCaseSiteGetsOnlyItsLinksFixed()
{
    // Names already lower case: nothing is renamed, and the links whose case
    // never matched are spelled as their files are.
    Site site = Site::make(true);
    // With every name already lower case, make gives each entry a new name equal to its old one.
    for (int k = 1; k < site.index.size(); ++k)
        QCOMPARE(site.index.newName(k), site.index.name(k));
    // Three links: one all upper case, one spelled exactly, and one in mixed case.
    const QByteArray before = "<a href=\"DOCS/GUIDE.HTML\"><a href=\"docs/guide.html\"><img src=\"Images/Logo.gif\">";
    PageLinks links;
    examinePage(site.index, site.id("index.htm"), before, false, links);
    QCOMPARE(applyEdits(before, links),
             QByteArray("<a href=\"docs/guide.html\"><a href=\"docs/guide.html\"><img src=\"images/logo.gif\">"));
    // Only the two links whose case never matched give reports. The link that already spells its
    // file gives none.
    QCOMPARE(int(links.reports.size()), 2);   // the link spelled right is not reported
    for (const LinkReport &r : links.reports) {
        QCOMPARE(r.kind, LinkReport::Rewrite);
        // brokenNow marks a link that did not resolve by its exact bytes even before any rename.
        QVERIFY(r.brokenNow);
    }
    // `written` holds the link as it stood in the page, and reports come in page order.
    QCOMPARE(links.reports[0].written.toByteArray(), QByteArray("DOCS/GUIDE.HTML"));
    QCOMPARE(links.rewrites, 2);
}

// The count of 9 agrees with one edit per name in each path: one for Next.HTM, and two for each of
// the four Images/... links across src, style and srcset.
void LinksTest::editsAreSortedAndDisjoint()
{
    Site site = Site::make();
    const QByteArray before = "<a href=\"Next.HTM\"><style>a{b:url(Images/A.PNG)}</style>"
                              "<img src=\"Images/B.PNG\" srcset=\"Images/A.PNG 1x, Images/B.PNG 2x\">";
    PageLinks links;
    examinePage(site.index, site.id("Index.HTM"), before, false, links);
    QCOMPARE(int(links.edits.size()), 9);
    // Each edit must end at or before the next one starts, so they come in offset order without
    // overlap. Two edits may touch.
    for (size_t k = 1; k < links.edits.size(); ++k)
        QVERIFY(links.edits[k - 1].offset + links.edits[k - 1].length <= links.edits[k].offset);
}

// Each row gives a name as written in a link, the new decoded name, and the spelling respell must
// give.
void LinksTest::respell_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("newName");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QByteArray("LOGO.GIF") << QByteArray("logo.gif") << QByteArray("logo.gif");
    QTest::newRow("escape kept") << QByteArray("My%20Page.HTM") << QByteArray("my page.htm") << QByteArray("my%20page.htm");
    // Each escape keeps the case of its own hex digits: the lower-case c stays lower case and the
    // upper-case F stays upper case.
    QTest::newRow("escaped letter, hex case kept") << QByteArray("%4c%4F") << QByteArray("lo") << QByteArray("%6c%6F");
    QTest::newRow("UTF-8 escapes") << QByteArray("%C3%89T%C3%89") << QByteArray("\xc3\xa9t\xc3\xa9")
                                   << QByteArray("%C3%A9t%C3%A9");
    QTest::newRow("raw UTF-8") << QByteArray("\xc3\x89T\xc3\x89") << QByteArray("\xc3\xa9t\xc3\xa9")
                               << QByteArray("\xc3\xa9t\xc3\xa9");
    QTest::newRow("reference kept") << QByteArray("A&amp;B") << QByteArray("a&b") << QByteArray("a&amp;b");
    // A decimal reference stays decimal and a hex reference stays hex, each now naming the
    // lower-case letter.
    QTest::newRow("numeric reference of a letter") << QByteArray("&#65;&#x42;") << QByteArray("ab")
                                                   << QByteArray("&#97;&#x62;");
    // The decoded old name is 3 bytes and the new one is 4. With no byte-for-byte mapping, the
    // name is written afresh: ASCII as plain text, other bytes as upper-case escapes.
    QTest::newRow("length differs: written afresh") << QByteArray("%C4%B0X") << QByteArray("i\xcc\x87x")
                                                    << QByteArray("i%CC%87x");
}

// Besides the expected spelling, decoding that spelling must give back the new name exactly. So
// respell never changes what the link points at.
void LinksTest::respell()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, newName);
    QFETCH(QByteArray, expected);
    QCOMPARE(tw::links::respell(written, newName, LinkSyntax::Html), expected);
    QCOMPARE(decodeName(expected, LinkSyntax::Html), newName);
}

QTEST_GUILESS_MAIN(LinksTest)
#include "tst_links.moc"
