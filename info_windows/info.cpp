#include "info.h"
#include "aboutbox.h"
#include "form2.h"
#include "network_drive.h"
#include "services.h"

#include <QDesktopServices>
#include <QDialog>
#include <QUrl>
#include <QWidget>

namespace tw {

const QString &siteAddress()
{
    static const QString address = QStringLiteral("www.tarnwick.example/brannock");
    return address;
}

// ---------------------------------------------------------------- seams
namespace {
UrlOpener g_urlOpener;
ModalRunner g_modalRunner;
} // namespace

void setUrlOpener(UrlOpener opener) { g_urlOpener = std::move(opener); }

void openUrl(const QUrl &url)
{
    if (g_urlOpener)
        g_urlOpener(url);
    else
        QDesktopServices::openUrl(url);   // hands it to the desktop; does not wait
}

void setModalRunner(ModalRunner runner) { g_modalRunner = std::move(runner); }

int runModal(QDialog &dialog)
{
    return g_modalRunner ? g_modalRunner(dialog) : dialog.exec();
}

// ------------------------------------------------------------- commands

// Help: the help window beside the main window, without blocking.
void helpCommand()
{
    clickCue();
    Form2::instance().showHelp();
}

// About: the main window is hidden while the About box is up; OK in the box
// brings it back. However else the box is closed (Esc, the window manager),
// the main window comes back too, so the program never ends up without a
// window.
void aboutCommand(MainWindowRole &s)
{
    clickCue();
    QWidget *main = s.mainWindow();
    if (main)
        main->hide();
    {
        AboutBox box(main);
        runModal(box);
    }
    if (main && !main->isVisible())
        main->show();
}

// Network drives: our dialog maps a free letter for the run; whatever came
// of it, the drive list is read again (the chosen drive stays) and the
// lists are refreshed.
void networkDriveCommand(MainWindowRole &window, NavigationLists &lists, const GioSettings &gio)
{
    {
        NetworkDriveDialog dialog(window.mainWindow(), gio);
        runModal(dialog);
    }
    lists.rereadDrives();
    listRefresh(lists);
}

} // namespace tw
