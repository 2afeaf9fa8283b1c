// Folder-name lowering: Lowerfolders gives every immediate subfolder of the
// current folder its lower-case name; LowerSubs (hidden Command2) lowers the
// names of all folders below the working folder.

#include "command_support.h"
#include "commands.h"
#include "lowering.h"
#include "filesystem.h"
#include "services.h"

#include <vector>

namespace tw {

namespace {


// Error path of Lowerfolders.
void folderError(const QString &name)
{
    setPointer(Pointer::Default);
    notice(QStringLiteral("Renameing folder ") + name + QStringLiteral(" has caused an error!"));
}

bool walkedFolder(const FolderEntry &e)
{
    return e.isFolder() && !(e.attributes & (AttrHidden | AttrSystem));
}

// Lower the name of the folder `name` in `parent` and of every folder below
// it, deepest first, so that no path still to be used changes before it is
// used. Each failure is reported with the batch command's message and the
// work goes on. Folders whose names are not valid text are collected in
// `leftAlone`.
void lowerTree(const QString &parent, const QString &name, QStringList &leftAlone)
{
    struct Node {
        QString parent;
        QString name;
        bool opened;
    };
    std::vector<Node> stack;
    stack.push_back({parent, name, false});
    while (!stack.empty()) {
        if (!stack.back().opened) {
            stack.back().opened = true;
            const QString path = joinSingle(stack.back().parent, stack.back().name);
            if (detail::isLink(path))
                continue;
            const auto entries = fs().listFolder(path);
            if (!entries) {
                setPointer(Pointer::Default);
                notice(detail::batchErrorText());
                continue;
            }
            for (const FolderEntry &e : *entries) {
                if (!walkedFolder(e))
                    continue;
                if (e.usable)
                    stack.push_back({path, e.name, false});
                else
                    leftAlone << joinSingle(path, e.name);
            }
            continue;
        }
        const Node node = stack.back();
        stack.pop_back();
        const RenameResult r = fs().rename(joinSingle(node.parent, node.name),
                                           joinSingle(node.parent, lowered(node.name)));
        if (!r.ok()) {
            setPointer(Pointer::Default);
            notice(detail::batchErrorText());
        }
    }
}

} // namespace

void Lowerfolders(NavigationLists &lists)
{
    // 1
    clickCue();

    // 2: the lists cannot be brought to the folder; say so as the error path
    // does before the walk has a name.
    {
        bool ok = lists.setFilePath(lists.treePath()) && fs().changeFolder(lists.filePath());
        const QString driveFolder = detail::currentFolderOfChosenDrive(lists);
        ok = ok && !driveFolder.isEmpty() && lists.setFilePath(driveFolder) && fs().changeFolder(lists.filePath());
        if (!ok) {
            folderError(QString());
            return;
        }
    }

    // 3, 4: from here on any failure ends the command through the error path.
    {
        const QString driveFolder = detail::currentFolderOfChosenDrive(lists);
        const bool ok = !driveFolder.isEmpty() && lists.setTreePath(driveFolder)
            && lists.setFilePath(lists.treePath()) && fs().changeDrive(lists.treePath())
            && fs().changeFolder(lists.treePath()) && fs().changeFolder(lists.filePath())
            && lists.refreshTree() && lists.refreshFiles() && lists.refreshTree();
        if (!ok) {
            folderError(QString());
            return;
        }
        lists.repaintFilesLbl();
    }

    // At the roots the batch refuses (the home folder is c:\) one click
    // would lower Desktop, Documents and every other top folder: refused
    // the same way.
    if (rootGuard(lists.filePath(), batchGuardRoots())) {
        setPointer(Pointer::Default);
        notice(detail::rootRefusalText());
        return;
    }

    // 5, 6
    clickCue();
    const QString walked = detail::walkedPath(fs().currentFolder());

    // 7: the walk reads the folder when it starts, so each subfolder is met
    // once although it is renamed while the walk goes on.
    EntryWalk walk;
    QString name = walk.start(walked, AttrFolder);
    if (walk.failed()) {
        folderError(QString());
        return;
    }
    QStringList leftAlone;
    if (!walk.unusable().isEmpty()) {
        const QString folder = detail::folderOfWalkedPath(walked);
        for (const QString &n : detail::unusableSubfolders(folder))
            leftAlone << joinSingle(folder, n);
    }
    while (!name.isEmpty()) {
        if (!detail::isDotEntry(name)) {
            const auto attrs = fs().attributes(walked + name);
            if (!attrs) {
                folderError(name);
                detail::noticeUnusable(leftAlone, true);
                return;
            }
            if ((*attrs & AttrFolder) && !fs().rename(name, lowered(name)).ok()) {
                folderError(name);
                detail::noticeUnusable(leftAlone, true);
                return;
            }
        }
        name = walk.next();
    }

    // 8
    setPointer(Pointer::Default);
    clickCue();
    lists.repaintFilesLbl();
    if (!lists.refreshTree() || !lists.refreshFiles()) {
        folderError(QString());
        detail::noticeUnusable(leftAlone, true);
        return;
    }
    setPointer(Pointer::Default);
    detail::noticeUnusable(leftAlone, true);
}

void LowerSubs(RenameRoles s)
{
    // Each failing step is reported with the batch command's message and the
    // command goes on.
    auto step = [](bool ok) {
        if (!ok) {
            setPointer(Pointer::Default);
            notice(detail::batchErrorText());
        }
    };

    // 1
    step(s.lists.setFilePath(s.lists.treePath()));
    step(fs().changeFolder(s.lists.filePath()));
    // 2
    {
        const QString driveFolder = detail::currentFolderOfChosenDrive(s.lists);
        step(!driveFolder.isEmpty() && s.lists.setFilePath(driveFolder));
    }
    QString working = s.lists.filePath();
    // 3
    notice(QStringLiteral("This will lower case name for the folders ") + working
           + QStringLiteral(" and all below it"));
    // 4
    step(fs().changeFolder(working));
    // 5
    if (working == QStringLiteral("a:\\")) {
        batchRename(s);
        return;
    }
    static const QStringList refusedRoots = {
        QStringLiteral("c:\\"), QStringLiteral("d:\\"), QStringLiteral("e:\\"), QStringLiteral("f:\\"),
        QStringLiteral("g:\\"), QStringLiteral("h:\\"), QStringLiteral("i:\\"), QStringLiteral("j:\\"),
    };
    if (rootGuard(working, refusedRoots)) {
        notice(QStringLiteral("Root NOT recommended for this operation!"));
        return;
    }

    // 6
    step(s.lists.setFilePath(s.lists.treePath()));
    working = s.lists.filePath();
    step(fs().changeFolder(working));
    const QString walked = detail::walkedPath(working);
    const QString folder = detail::folderOfWalkedPath(walked);

    // The loop: one pass per immediate subfolder, in the walk's order. A
    // pass lowers the names of every folder in that subfolder's tree,
    // deepest first, and last the subfolder itself; the working folder's
    // own name stays, as the lists and the current folder use it.
    EntryWalk walk;
    QString name = walk.start(walked, AttrFolder);
    step(!walk.failed());
    QStringList leftAlone;
    if (!walk.unusable().isEmpty()) {
        for (const QString &n : detail::unusableSubfolders(folder))
            leftAlone << joinSingle(folder, n);
    }
    while (!name.isEmpty()) {
        if (!detail::isDotEntry(name)) {
            const auto attrs = fs().attributes(walked + name);
            if (attrs && (*attrs & AttrFolder)) {
                setPointer(Pointer::Hourglass);
                lowerTree(folder, name, leftAlone);
                detail::finishPass(s);
                if (processEnded())
                    return;
            }
        }
        name = walk.next();
    }
    detail::noticeUnusable(leftAlone, true);
}

} // namespace tw
