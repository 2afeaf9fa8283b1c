// Command-line mode: the program was started with one file name. It asks
// once, lowers that file's name and ends; "/?" (or " ?") and No show the
// help message instead.
//
// The outcome goes to the caller as an exit status (0: renamed, or nothing
// to change; 1: the rename failed, with one line on standard error) so that
// scripts can tell; when standard error is no terminal (a file manager
// started the program) a failure is shown in a message box as well.

#include "commands.h"
#include "lowering.h"
#include "filesystem.h"
#include "services.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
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

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

bool hasDrivePrefix(const QString &command)
{
    return command.size() >= 2 && command.at(1) == QLatin1Char(':') && command.at(0).isLetter()
           && command.at(0).unicode() < 128;
}

// A path as a shell or a file manager hands it over ("/home/ann/INDEX.HTML",
// "site/INDEX.HTML", "./INDEX.HTML") rather than a drive path. A drive path
// may use "/" as well as "\" (c:\docs/FILE.TXT).
bool isHostPath(const QString &command)
{
    if (command.startsWith(QLatin1Char('/')))
        return true;
    return !hasDrivePrefix(command) && command.contains(QLatin1Char('/'));
}

// "c:\docs\FILE.TXT": a drive path that depends on no current folder.
bool isAbsoluteDrivePath(const QString &command)
{
    return hasDrivePrefix(command) && command.size() > 2 && isSeparator(command.at(2));
}

QString driveSeparators(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

RenameResult failure(RenameError e, const QString &why)
{
    return {e, 0, why};
}

// Lower the last part of a host path in its own folder; the folder part is
// taken as it is on disk (symbolic links and ".." resolved), never renamed.
// A relative path is taken from `base`, the folder the program was started in.
RenameResult renameHostPath(const QByteArray &command, const QByteArray &base)
{
    QByteArray path = command;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    QByteArray folder = slash < 0 ? QByteArray() : path.left(slash);
    if (slash == 0)
        folder = "/";
    if (name.isEmpty() || name == "." || name == "..")
        return failure(RenameError::BadPath, QStringLiteral("no file name in the path"));
    if (!folder.startsWith('/'))
        folder = folder.isEmpty() ? base : QByteArray(base + '/' + folder);

    char real[PATH_MAX];
    if (!::realpath(folder.constData(), real)) {
        const int e = errno;
        return {RenameError::NotFound, e,
                QStringLiteral("folder %1: %2").arg(displayName(folder), QString::fromLocal8Bit(std::strerror(e)))};
    }
    const QByteArray newName = lowered(QString::fromUtf8(name)).toUtf8();
    return renameInFolder(QByteArray(real), name, newName);
}

// The rename of the one named entry, found where the user meant it: an
// entry of the start folder named exactly by the text ("C:FOO.TXT" and
// "A\B.TXT" can be real names) is the one meant; otherwise the text is a
// host path, or a drive path. A drive path that depends on the current
// folder is followed only when the start folder is the current folder;
// never in another folder.
RenameResult renameNamed(const QByteArray &raw, const QString &command, const StartFolder &start)
{
    if (raw.startsWith('/'))
        return renameHostPath(raw, {});
    if (start.host.isEmpty())
        return failure(RenameError::NotFound,
                       QStringLiteral("the folder the program was started in no longer exists"));
    struct stat st;
    const QByteArray exact = start.host.endsWith('/') ? QByteArray(start.host + raw) : QByteArray(start.host + '/' + raw);
    if (::lstat(exact.constData(), &st) == 0 || isHostPath(command))
        return renameHostPath(raw, start.host);
    if (!isAbsoluteDrivePath(command) && !start.current)
        return failure(RenameError::NotFound,
                       QStringLiteral("there is no such entry in %1, the folder the program was started in")
                           .arg(displayName(start.host)));
    return fs().rename(driveSeparators(command), driveSeparators(lowered(command)));
}

// Why a rename failed, as the line on standard error and the message box
// say it.
void reportFailure(const QString &line)
{
    QString oneLine = line;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "tarnwick: %s\n", oneLine.toLocal8Bit().constData());
    std::fflush(stderr);
    // Started from a file manager, nobody sees standard error: say it in a
    // box as well.
    if (!::isatty(STDERR_FILENO)) {
        QString sentence = oneLine;
        if (!sentence.endsWith(QLatin1Char('.')))
            sentence += QLatin1Char('.');
        notice(sentence);
    }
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

int GetCommandLine(const QByteArray &raw, const StartFolder &start, const std::function<void()> &refreshFileList)
{
    if (raw == "/?" || raw == " ?") {
        showHelpAndEnd();
        return 0;
    }

    // A name that is not valid text cannot be lowered without corrupting
    // its bytes: it is left alone, and the user is told so.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString command = decoder.decode(raw);
    if (decoder.hasError() || raw.contains('\0')) {
        reportFailure(QStringLiteral("%1 was left alone: the name is not valid text, so it cannot be lowered safely")
                          .arg(displayName(raw)));
        return 1;
    }

    const QString oldName = command;
    const QString newName = lowered(command);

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
    const RenameResult result = renameNamed(raw, command, start);
    setPointer(Pointer::Default);
    if (refreshFileList)
        refreshFileList();

    if (result.ok())
        return 0;
    reportFailure(QStringLiteral("%1 was not renamed: %2").arg(oldName, describe(result)));
    return 1;
}

int GetCommandLine(const QString &command, const std::function<void()> &refreshFileList)
{
    StartFolder start;
    if (const auto here = fs().resolve(fs().currentFolder())) {
        start.host = here->full();
        start.current = true;
    }
    return GetCommandLine(command.toUtf8(), start, refreshFileList);
}

} // namespace tw
