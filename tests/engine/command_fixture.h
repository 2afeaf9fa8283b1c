#pragma once
// A fixture for the rename commands: the seams of TestServices, folders
// mapped as drives, and the window's roles played by FakeWindow, which
// records what the commands show on it.

#include "commands.h"
#include "surface.h"
#include "fake_window.h"
#include "testsupport.h"

#include <QFile>
#include <QStringList>
#include <QTest>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace tw::test {

// One test's world. Create it in init(), drop it in cleanup().
struct CommandWorld {
    TestServices services;
    DriveFixture drives;
    std::unique_ptr<FakeWindow> win;

    CommandWorld()
    {
        batch_refused() = 0;
        win = std::make_unique<FakeWindow>();
    }

    ~CommandWorld()
    {
        win.reset();
        // Qt cannot remove names that are not valid UTF-8; empty the
        // temporary folder on its bytes first.
        auto remove = [](const char *path, const struct stat *, int, struct FTW *ftw) {
            return ftw->level == 0 ? 0 : ::remove(path);
        };
        ::nftw(drives.host().constData(), remove, 16, FTW_DEPTH | FTW_PHYS);
    }

    // Map another drive letter to a subfolder of the temporary folder and
    // let the drive list know it.
    void addDrive(QChar letter, const QString &relative)
    {
        drives.addDrive(letter, relative);
        win->rereadDrives();
    }

    // Map z: to the host's root, so that the application folder (where the
    // recovery goes) has a drive path.
    void mapApplicationFolder()
    {
        (void)fs().addDrive(QLatin1Char('z'), QByteArrayLiteral("/"));
        win->rereadDrives();
    }

    // What the user does before a command: pick the drive, open the folder.
    bool open(const QString &path)
    {
        return win->setDrive(path.at(0)) && win->setTreePath(path);
    }

    bool select(const QString &name) { return win->select(name); }

    // Create a file whose name holds bytes that are not valid UTF-8.
    bool rawFile(const QString &relativeFolder, const QByteArray &name) const
    {
        drives.folder(relativeFolder);
        const QByteArray path = drives.host(relativeFolder) + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    QStringList messages() const { return services.dialogs.texts(); }

    int sounds() const { return services.feedback.count(QStringLiteral("sound")); }
};

inline const QString &errorMessage()
{
    static const QString t = QStringLiteral(
        "I am sorry an error has occured. Please RECHECK the DRIVE and FOLDER and retry the "
        "operation again. If a file that you are trying this operation on is in open and "
        "non-shared, it will produce this error too. Close all other open programs and try again.");
    return t;
}

inline const QString &welcome()
{
    static const QString t = QStringLiteral("Thank you for choosing Tarnwick!");
    return t;
}

} // namespace tw::test
