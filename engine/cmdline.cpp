// Command-line mode: the program was started with one file name. It asks
// once, lowers that file's name and ends; "/?" (or " ?") and No show the
// help message instead.
//
// The outcome goes to the caller as an exit status (0: renamed, or nothing
// to change; 1: the rename failed, with one line on standard error) so that
// scripts and file managers can tell; no dialog is added for it.

#include "commands.h"
#include "lowering.h"
#include "filesystem.h"
#include "services.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tw {

namespace {

QString helpText()
{
    return QStringLiteral(
        "You can specify one file at a time at the DOS prompt to be changed to lower case.  "
        "As a command switch you would: Type: 'tarnwick.exe MYFILE.EXT'  "
        "The output would be, 'myfile.ext'  "
        "Type in 'DIR' at the DOS prompt to see the changes.");
}

void showHelpAndEnd()
{
    notice(helpText());
    endProcess(0);
}

// A path as a shell or a file manager hands it over ("/home/ann/INDEX.HTML",
// "site/INDEX.HTML", "./INDEX.HTML") rather than a drive path. A drive path
// may use "/" as well as "\" (c:\docs/FILE.TXT).
bool isHostPath(const QString &command)
{
    if (command.startsWith(QLatin1Char('/')))
        return true;
    const bool drivePath = command.size() >= 2 && command.at(1) == QLatin1Char(':')
                           && command.at(0).isLetter() && command.at(0).unicode() < 128;
    return !drivePath && command.contains(QLatin1Char('/'));
}

QString driveSeparators(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// Lower the last part of a host path in its own folder; the folder part is
// taken as it is on disk (symbolic links and ".." resolved), never renamed.
RenameResult renameHostPath(const QString &command)
{
    QByteArray path = QFile::encodeName(command);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    QByteArray folder = slash < 0 ? QByteArray(".") : path.left(slash);
    if (folder.isEmpty())
        folder = "/";
    if (name.isEmpty() || name == "." || name == "..")
        return {RenameError::BadPath, 0, QStringLiteral("no file name in the path")};

    char real[PATH_MAX];
    if (!::realpath(folder.constData(), real)) {
        const int e = errno;
        return {RenameError::NotFound, e,
                QStringLiteral("folder %1: %2").arg(QFile::decodeName(folder), QString::fromLocal8Bit(std::strerror(e)))};
    }
    const QByteArray newName = QFile::encodeName(lowered(QFile::decodeName(name)));
    return renameInFolder(QByteArray(real), name, newName);
}

QString describe(const RenameResult &r)
{
    if (!r.detail.isEmpty())
        return r.detail;
    switch (r.error) {
    case RenameError::NotFound: return QStringLiteral("no such file or folder");
    case RenameError::Exists: return QStringLiteral("another entry already has the new name");
    case RenameError::NotReady: return QStringLiteral("the drive is not ready");
    case RenameError::BadPath: return QStringLiteral("the name is not a valid path");
    case RenameError::Denied: return QStringLiteral("access denied");
    case RenameError::Other:
    case RenameError::None: break;
    }
    return r.sysErrno ? QString::fromLocal8Bit(std::strerror(r.sysErrno)) : QStringLiteral("the rename failed");
}

} // namespace

int GetCommandLine(const QString &command, const std::function<void()> &refreshFileList)
{
    const QString oldName = command;
    const QString newName = lowered(command);

    if (command == QLatin1String("/?") || command == QLatin1String(" ?")) {
        showHelpAndEnd();
        return 0;
    }

    tripleBeep();
    const Answer answer = question(QStringLiteral("Change ") + oldName + QStringLiteral(" to ") + newName
                                       + QStringLiteral(" ?"),
                                   QString());
    if (answer != Answer::Yes) {
        showHelpAndEnd();
        return 0;
    }

    setPointer(Pointer::Hourglass);
    Pause(0.75f);
    const RenameResult result = isHostPath(command) ? renameHostPath(command)
                                                    : fs().rename(driveSeparators(oldName), driveSeparators(newName));
    setPointer(Pointer::Default);
    if (refreshFileList)
        refreshFileList();

    if (result.ok())
        return 0;
    QString line = QStringLiteral("tarnwick: %1 was not renamed: %2").arg(oldName, describe(result));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    return 1;
}

} // namespace tw
