// Takes the picture docs/site-window.png: the site window after a check of a
// small example site made for it (upper-case names, a clash, a page whose
// link leads to nothing), grabbed from the window itself on Qt's offscreen
// platform.
//
//   build/tools/site_window_shot docs/site-window.png

#include "site_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

namespace {

// Writes `contents` to `path`, making its parent folders first; false when the file cannot be
// opened or fewer bytes than `contents` holds are written.
bool put(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is built, so this must come first; a platform the
    // caller set is kept, otherwise offscreen needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: site_window_shot OUTPUT.png\n");
        return 2;
    }
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/shot-XXXXXX"));
    const QString site = temp.filePath(QStringLiteral("www"));
    // Any state kept under XDG_STATE_HOME during the run goes to a throwaway folder removed on
    // exit.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // The && chain stops at the first file that fails; Team.HTML and team.html differ only by
    // case, and News.HTML is linked but never made.
    const bool made = put(site + QStringLiteral("/Index.HTML"),
                          "<a href=\"About/Team.HTML\">Team</a> <img src=\"Images/LOGO.GIF\"> <a href=\"News.HTML\">News</a>")
        && put(site + QStringLiteral("/About/Team.HTML"), "<h1>Team</h1>")
        && put(site + QStringLiteral("/About/team.html"), "<h1>Old team page</h1>")
        && put(site + QStringLiteral("/About/History.HTM"), "<h1>History</h1>")
        && put(site + QStringLiteral("/Images/LOGO.GIF"), "GIF89a")
        && put(site + QStringLiteral("/Images/Photo 1.JPG"), "jpeg")
        && put(site + QStringLiteral("/Styles/Main.CSS"), "body { background: url(../Images/LOGO.GIF) }");
    if (!made) {
        std::fprintf(stderr, "site_window_shot: cannot make the example site in %s\n", qPrintable(site));
        return 1;
    }

    tw::SiteWindow w;
    w.setFolder(site);
    w.findChild<QCheckBox *>(QStringLiteral("foldersToo"))->setChecked(true);
    w.findChild<QCheckBox *>(QStringLiteral("links"))->setChecked(true);
    w.resize(820, 480);
    w.show();
    // The spy is made before check() starts; wait() runs the event loop up to 30 seconds for
    // finished.
    QSignalSpy finished(&w, &tw::SiteWindow::finished);
    w.check();
    if (!finished.wait(30000)) {
        std::fprintf(stderr, "site_window_shot: the check did not end\n");
        return 1;
    }
    // Lets pending repaints after the check reach the widgets before grab().
    app.processEvents();
    const QPixmap picture = w.grab();
    // The format follows the output name's extension.
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "site_window_shot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("site_window_shot: %s (%s)\n", argv[1], qPrintable(w.summary()));
    return 0;
}
