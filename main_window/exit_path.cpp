#include "exit_path.h"

#include "services.h"

namespace tw {

void Exit_loop(NavigationLists &lists, TextView &text)
{
    setPointer(Pointer::Hourglass);   // not set back: the program ends with it
    clickCue();

    // A failure here changes nothing about the end: the program goes on to
    // its farewell either way.
    const QString appFolder = fs().applicationFolder();
    (void)fs().changeDrive(appFolder);
    (void)fs().changeFolder(appFolder);

    listRefresh(lists);
    text.setText(QStringLiteral("Thank you for using 'Tarnwick' by Brannock!"));
    Pause(2.0f);

    // An exit requested during the pause has already ended the program.
    if (processEnded())
        return;
    endProcess(0);
}

} // namespace tw
