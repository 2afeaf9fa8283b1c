#pragma once
// Pages for the link tests and the links benchmark: random pages made of
// the awkward pieces of real sites, and the pages of a generated site
// (about 10 KB each, 60 links a page in upper case to lower-case files).

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringBuilder>

namespace tw::links::test {

// A page of `pieces` pieces drawn with `rng`: tags, comments, scripts, raw
// text, SVG and MathML, odd attribute syntax, each complete in itself.
// ("</>" is not among them: gumbo 0.10.1 never closes an <svg> or <math>
// that follows it at once, as browsers do; the corpus has it elsewhere.)
inline QByteArray randomPage(QRandomGenerator &rng, int pieces)
{
    static const char *const kPieces[] = {
        "<a href=\"Page.HTM\">x</a>",
        "<a href=Unquoted.HTM>x</a>",
        "<a href='Single.HTM' title=\"t\">x</a>",
        "<a HREF=\"Upper.HTM\" href=\"dup.htm\">x</a>",
        "<a href=\"q.htm?A=B&amp;C=D#Frag\">q</a>",
        "<a href = \"spaced.htm\" >s</a>",
        "<a title=\"x\"href=\"glued.htm\">g</a>",
        "<a href=x.htm/>x</a>",
        "<a href=>e</a><a href>f</a>",
        "<img src=\"Pic.GIF\" srcset=\"A.PNG 1x, B.PNG 2x\" usemap=\"#m\" longdesc=\"L.HTM\">",
        "<img/src=\"slash.gif\">",
        "<link rel=\"stylesheet\" href=\"Site.CSS\">",
        "<script src=\"App.JS\"></script>",
        "<script>var s = '<a href=\"in-script.htm\">';</script>",
        "<script><!-- <script></script> <a href=\"double.htm\"> --></script>",
        "<script><!-- a --></script>",
        "<script>if (a<b && c>d) {}</script >",
        "<style>body { background: url(Bg.GIF) } @import \"Other.CSS\";</style>",
        "<style>/* <a href=\"s.htm\"> */</style>",
        "<div style=\"background:url('Div.PNG')\">d</div>",
        "<!-- <a href=\"comment.htm\"> -->",
        "<!---->",
        "<!-->",
        "<!--->",
        "<!-- x --!>",
        "<!-- -- -->",
        "<!doctype html>",
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\" \"x.dtd\">",
        "<![CDATA[ <a href=\"cdata.htm\"> ]]>",
        "<? pi <a href=\"pi.htm\"> ?>",
        "</ x <a href=\"bogus.htm\">>",
        "a < b <3 &amp; <= c",
        "<textarea><a href=\"ta.htm\"></textarea>",
        "<title><img src=\"t.gif\"></title>",
        "<xmp><a href=\"xmp.htm\"></xmp>",
        "<iframe src=\"Frame.HTM\"><a href=\"if.htm\"></iframe>",
        "<noembed><a href=\"ne.htm\"></noembed>",
        "<noframes><a href=\"nf.htm\"></noframes>",
        "<noscript><a href=\"NS.HTM\">n</a></noscript>",
        "<form action=\"Send.CGI\"><input type=image src=\"Go.GIF\" formaction=\"F.CGI\"></form>",
        "<video poster=\"P.JPG\" src=\"V.MP4\"></video>",
        "<blockquote cite=\"C.HTM\">q</blockquote>",
        "<table background=\"T.GIF\"><tr><td background=\"TD.GIF\">c</td></tr></table>",
        "<object data=\"O.SWF\" type=\"x\"></object>",
        "<embed src=\"E.SWF\">",
        "<meta http-equiv=\"refresh\" content=\"3; URL=R.HTM\">",
        "<svg><image xlink:href=\"S.PNG\"/><a href=\"SA.HTM\"><text>t</text></a><![CDATA[<a href=\"in-cdata.htm\">]]></svg>",
        "<svg><title>t</title><style><a href=\"svg-style.htm\"></style><script>x</script></svg>",
        "<svg><desc><b>b</b></desc><foreignObject><p>x</p></foreignObject></svg>",
        "<math><mi><a href=\"MI.HTM\">m</a></mi><mtext>t</mtext></math>",
        "<svg><p>out</p>",
        "<p>Text with href=\"plain.htm\" and src=x.gif in it.</p>",
        "<p>caf\xe9 \xe9t\xe9 \xc3\xa9</p>",
        "\r\n",
        "<br/>",
        "<img src=\"A&amp;B.GIF\">",
        "<a href=\"My%20Page.HTM\">m</a>",
    };
    constexpr int count = int(sizeof kPieces / sizeof *kPieces);
    QByteArray page = "<html><head></head><body>\n";
    for (int k = 0; k < pieces; ++k) {
        page += kPieces[rng.bounded(count)];
        if (rng.bounded(3) == 0)
            page += '\n';
    }
    page += "\n</body></html>\n";
    return page;
}

// A page of the generated site: `links` links in upper case (to files
// named in lower case) among about 10 KB of ordinary markup.
inline QByteArray sitePage(int page, int pages, int links)
{
    QByteArray out;
    out.reserve(11000);
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Page ";
    out += QByteArray::number(page);
    out += "</title>\n<link rel=\"stylesheet\" href=\"../CSS/SITE.CSS\">\n"
           "<script src=\"../JS/MENU.JS\"></script>\n</head>\n<body>\n"
           "<!-- navigation, generated -->\n<div class=\"nav\"><ul>\n";
    for (int k = 0; k < links; ++k) {
        const int target = (page * 7 + k * 13) % pages;
        if (k % 3 == 0) {
            out += QByteArray("<li><img src=\"../IMAGES/ICON_") + QByteArray::number(k % 10) + ".GIF\" alt=\"\"></li>\n";
        } else {
            out += QByteArray("<li><a href=\"../DIR_") + QByteArray::number(target / 100) + "/PAGE_" + QByteArray::number(target)
                + ".HTML\" title=\"Page " + QByteArray::number(target) + "\">Page "
                + QByteArray::number(target) + "</a></li>\n";
        }
        if (k % 5 == 1 || k % 5 == 3) {
            out += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                   "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
                   "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>\n";
        }
    }
    out += "</ul></div>\n<script>var x = 1 < 2; // <a href=\"NOT_A_LINK.HTML\"></script>\n</body></html>\n";
    return out;
}

} // namespace tw::links::test
