// The current-folder batch rename: every file that FileFlb shows for the
// folder open in the window gets its lower-case name, after one question.
// Each failing step is reported and recovered from (application folder
// current, lists refreshed, welcome text), and the command goes on with the
// next step or file.

#include "command_support.h"
#include "commands.h"
#include "lowering.h"
#include "filesystem.h"
#include "services.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tw {

int &batch_refused()
{
    static int v = 0;
    return v;
}

namespace {

QString questionText(const QString &batchFolder)
{
    return QStringLiteral("Change ALL files in  ") + batchFolder
        + QStringLiteral("   to lower case?  Once the files are all changed to lower case, it is "
                         "hard to change them back! Are YOU SURE wish to continue??");
}

// One step of the command: on failure the recovery runs, then the caller
// goes on with its next step.
inline void step(RenameRoles s, bool ok)
{
    if (!ok)
        detail::batchRecovery(s);
}

} // namespace

QString detail::runBatch(RenameRoles s)
{
    // 1, 2
    batch_refused() = 0;
    int width = 100;
    clickCue();

    // A folder that cannot be read would fail every step below, each with
    // its own message, and leave nothing to ask about: say once which
    // folder and why, and stop as a declined run does.
    {
        const QString chosen = s.lists.treePath();
        int err = 0;
        if (chosen.isEmpty() || !fs().listFolder(chosen, &err)) {
            if (chosen.isEmpty())
                notice(QStringLiteral("No folder is open in the folder list, so there are no files to change. "
                                      "Please choose a drive and a folder."));
            else
                notice(QStringLiteral("The folder ") + chosen + QStringLiteral(" cannot be read: ")
                       + QString::fromLocal8Bit(std::strerror(err ? err : ENOENT))
                       + QStringLiteral(". Please choose another folder."));
            batch_refused() = 1;
            return chosen;
        }
    }

    // 3 - 8: bring the lists and the current folder in line.
    step(s, s.lists.setFilePath(s.lists.treePath()));
    step(s, fs().changeDrive(s.lists.filePath()));
    step(s, fs().changeFolder(s.lists.treePath()));
    {
        const QString driveFolder = currentFolderOfChosenDrive(s.lists);
        step(s, !driveFolder.isEmpty() && s.lists.setTreePath(driveFolder));
    }
    step(s, s.lists.setTreePath(s.lists.filePath()));
    QString batchFolder = s.lists.filePath();
    step(s, fs().changeDrive(batchFolder));
    step(s, fs().changeFolder(batchFolder));
    step(s, s.lists.refreshTree());
    step(s, s.lists.refreshFiles());
    step(s, s.lists.refreshTree());
    s.lists.repaintFilesLbl();

    // 9: root guard, before any lowering.
    if (rootGuard(batchFolder, batchGuardRoots())) {
        notice(detail::rootRefusalText());
        batch_refused() = 1;
        return batchFolder;
    }

    // 10, 11
    if (question(questionText(batchFolder)) != Answer::Yes) {
        batch_refused() = 1;
        return batchFolder;
    }

    // The files the user agreed to: what FileFlb shows now. Taken once, so a
    // command run during one of the pauses below cannot change the batch's
    // list under it.
    const int count = s.lists.fileCount();
    std::vector<FolderEntry> files;
    files.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        files.push_back(s.lists.fileEntry(i));
    const QString shownFolder = batchFolder;
    QStringList leftAlone;

    // 12
    setPointer(Pointer::Hourglass);
    Pause(0.75f);
    if (processEnded())
        return batchFolder;

    // 13
    for (const FolderEntry &file : files) {
        if (!file.usable) {
            leftAlone << joinSingle(shownFolder, file.name);
            continue;
        }
        const QString oldName = file.name;
        const QString newName = lowered(oldName);
        s.text.setText(oldName + newName);
        Pause(0.05f);
        if (processEnded())
            return batchFolder;
        width += 100;
        s.progress.showProgress(width);
        batchFolder = lowered(batchFolder);
        const QString newPath = joinBatch(batchFolder, newName);
        // The old path names the file as it was read: the folder spelled as
        // the file list showed it, joined the same way. Where letter case
        // counts, the lowered folder may be another folder altogether; the
        // rename stays in the folder the old path leads to.
        const QString oldPath = isBatchJoinRoot(batchFolder) ? QString(shownFolder + oldName)
                                                              : QString(shownFolder + QLatin1Char('\\') + oldName);
        const RenameResult r = fs().rename(oldPath, newPath);
        step(s, r.ok());
    }

    // 14 - 17
    s.progress.hideProgress();
    s.lists.repaintFilesLbl();
    step(s, s.lists.refreshTree());
    step(s, s.lists.refreshFiles());
    setPointer(Pointer::Default);
    clickCue();

    detail::noticeUnusable(leftAlone, false);
    return shownFolder;
}

void batchRename(RenameRoles s)
{
    detail::runBatch(s);
}

} // namespace tw
