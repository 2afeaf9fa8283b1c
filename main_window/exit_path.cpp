#include "exit_path.h"

#include "services.h"

namespace tw {

void Exit_loop(Surface &s)
{
    setPointer(Pointer::Hourglass);   // not set back: the program ends with it
    clickCue();

    // A failure here changes nothing about the end: the program goes on to
    // its farewell either way.
    const QString appFolder = fs().applicationFolder();
    fs().changeDrive(appFolder);
    fs().changeFolder(appFolder);

    listRefresh(s);
    s.setText(QStringLiteral("Thank you for using 'Tarnwick' by Brannock!"));
    Pause(2.0f);

    // An exit requested during the pause has already ended the program.
    if (processEnded())
        return;
    endProcess(0);
}

} // namespace tw
