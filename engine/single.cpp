// Single-file rename: a double click on a file in FileFlb offers to lower
// the name of that one file.

#include "command_support.h"
#include "commands.h"
#include "lowering.h"
#include "filesystem.h"
#include "services.h"

namespace tw {

namespace {

// The file list's entry for the selected name; usable unless the list marks
// it otherwise.
bool selectionUsable(const NavigationLists &lists, const QString &selected)
{
    const int count = lists.fileCount();
    for (int i = 0; i < count; ++i) {
        const FolderEntry e = lists.fileEntry(i);
        if (e.name == selected)
            return e.usable;
    }
    return true;
}

} // namespace

void ViewFileBtn(NavigationLists &lists)
{
    const QString selected = lists.selectedFile();
    if (selected.isEmpty())
        return;

    const QString oldPath = joinSingle(lists.treePath(), selected);
    if (!selectionUsable(lists, selected)) {
        detail::noticeUnusable({oldPath}, false);
        return;
    }
    const QString newPath = lowered(oldPath);

    tripleBeep();
    const Answer a = question(QStringLiteral("Change ") + oldPath + QStringLiteral(" to ") + newPath
                                  + QStringLiteral(" ?"),
                              QString());
    if (a != Answer::Yes)
        return;

    setPointer(Pointer::Hourglass);
    Pause(0.75f);
    if (processEnded())
        return;
    const RenameResult r = fs().rename(oldPath, newPath);
    setPointer(Pointer::Default);
    // The file keeps its name; say so rather than leave the user guessing.
    if (!r.ok())
        notice(detail::batchErrorText());
    lists.refreshFiles();
}

} // namespace tw
