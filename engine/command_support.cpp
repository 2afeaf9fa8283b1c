/*
 * Shared texts are function-local statics, built on first call and returned by reference for the
 * rest of the run. The recovery and end-of-pass routines bundle the pointer, notice, list and text
 * updates that the rename commands repeat. walkedPath and folderOfWalkedPath convert between a
 * folder and the "\"-ended form the entry walk takes. isLink and unusableSubfolders read the disk
 * through fs() so the walks can skip links and report names they cannot carry.
 */
#include "command_support.h"

#include "filesystem.h"
#include "services.h"

#include <sys/stat.h>

namespace tw::detail {

bool isDotEntry(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

const QString &batchErrorText()
{
    static const QString t = QStringLiteral(
        "I am sorry an error has occured. Please RECHECK the DRIVE and FOLDER and retry the "
        "operation again. If a file that you are trying this operation on is in open and "
        "non-shared, it will produce this error too. Close all other open programs and try again.");
    return t;
}

const QString &rootRefusalText()
{
    static const QString t = QStringLiteral(
        "Sorry doing the root of your drive is NOT a good idea! Please try another operation. "
        "On the next version of Tarnwick, I'll address lowering files on rewritable CD ROM "
        "drives and Networked drives");
    return t;
}

const QString &welcomeText()
{
    static const QString t = QStringLiteral("Thank you for choosing Tarnwick!");
    return t;
}

const QString &doneText()
{
    static const QString t = QStringLiteral("Done! ");
    return t;
}

void finishPass(RenameRoles s)
{
    s.progress.hideProgress();
    shortListRefresh(s.lists);
    setPointer(Pointer::Default);
    clickCue();
    s.text.setText(doneText());
    Pause(0.5f);
}

void batchRecovery(RenameRoles s)
{
    setPointer(Pointer::Default);
    notice(batchErrorText());
    // The recovery's own steps report nothing more: a failure here would
    // only repeat the message the user has just confirmed.
    const QString app = fs().applicationFolder();
    (void)fs().changeDrive(app);
    (void)fs().changeFolder(app);
    // The lists are refreshed only after the application folder is made current, so they show that
    // folder.
    listRefresh(s.lists);
    s.text.setText(welcomeText());
}

QString walkedPath(const QString &folder)
{
    QString p = folder + QLatin1Char('\\');
    // "a:\" plus "\" gives "a:\\", cut back to "a:\"; "c:\docs" simply becomes "c:\docs\".
    if (p == QStringLiteral("a:\\\\"))
        p = QStringLiteral("a:\\");
    return p;
}

QString folderOfWalkedPath(const QString &walked)
{
    QString p = walked;
    // Every trailing separator goes, so "c:\\" becomes "c:" and the next step restores "c:\".
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    if (p.size() == 2 && p.at(1) == QLatin1Char(':'))
        p += QLatin1Char('\\');
    // A path made only of separators would end empty, so the input is returned unchanged.
    return p.isEmpty() ? walked : p;
}

QString currentFolderOfChosenDrive(const NavigationLists &s)
{
    const QString drive = s.driveText();
    if (drive.isEmpty())
        return {};
    // Only the first character of the drive text, lowered, chooses the drive.
    return fs().currentFolderOf(drive.at(0).toLower());
}

void noticeUnusable(const QStringList &paths, bool folders)
{
    if (paths.isEmpty())
        return;
    const QString head = folders
        ? QStringLiteral("These folders kept their names: their names are not valid text "
                         "(or hold a \"\\\"), so they cannot be lowered safely.")
        : QStringLiteral("These files kept their names: their names are not valid text "
                         "(or hold a \"\\\"), so they cannot be lowered safely.");
    notice(head + QStringLiteral("\n\n") + paths.join(QLatin1Char('\n')));
}

bool isLink(const QString &path)
{
    const auto host = fs().resolve(path);
    // A path that does not resolve, or resolves with an empty name, counts as no link.
    if (!host || host->name.isEmpty())
        return false;
    struct stat st;
    // lstat examines the link itself rather than its target.
    return ::lstat(host->full().constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QStringList unusableSubfolders(const QString &folderPath)
{
    QStringList out;
    const auto entries = fs().listFolder(folderPath);
    // An unreadable folder yields an empty list, as if nothing were skipped.
    if (!entries)
        return out;
    for (const FolderEntry &e : *entries) {
        if (!e.usable && e.isFolder() && !(e.attributes & (AttrHidden | AttrSystem)))
            out << e.name;
    }
    return out;
}

} // namespace tw::detail
