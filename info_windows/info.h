#pragma once
// Help window, About box and the network drive command.

#include "network_drive.h"
#include "surface.h"
#include <QString>
#include <functional>

class QDialog;
class QUrl;

namespace tw {

// The maker's web site, host and path without a scheme.
const QString &siteAddress();

void helpCommand();                      // helpme, Label4, helpbtn
void aboutCommand(MainWindowRole &s);    // about1, Label7
void networkDriveCommand(MainWindowRole &window, NavigationLists &lists,
                         const GioSettings &gio = {});   // Command3, mapnet

// ---- seams (tests replace them; an empty function restores the real one)

// Opens a web address with the desktop's handler, without waiting; the
// result is not looked at. Real one: QDesktopServices::openUrl.
using UrlOpener = std::function<void(const QUrl &)>;
void setUrlOpener(UrlOpener opener);
void openUrl(const QUrl &url);

// Runs a modal dialog of these windows (the About box, the network drive
// dialog) and returns its result. Real one: QDialog::exec.
using ModalRunner = std::function<int(QDialog &)>;
void setModalRunner(ModalRunner runner);
int runModal(QDialog &dialog);

} // namespace tw
