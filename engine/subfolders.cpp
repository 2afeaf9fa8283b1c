// Subfolder file rename: after the batch rename of the current folder, the
// walk visits each immediate subfolder and lowers the names of the files
// FileFlb shows there. Failures do not stop the walk; the files that kept
// their names are listed in one notice when the walk ends.

#include "command_support.h"
#include "commands.h"
#include "lowering.h"
#include "filesystem.h"
#include "services.h"

#include <vector>

namespace tw {

namespace {

// What one walk could not do, told to the user once when it ends.
struct WalkReport {
    QStringList failed;            // files whose rename failed
    QStringList unusableFiles;     // files left alone: names not valid text
    QStringList notEntered;        // subfolders that could not be opened
    QStringList unusableFolders;   // subfolders not visited: names not valid text

    void show() const
    {
        QStringList parts;
        auto add = [&parts](const QString &head, const QStringList &paths) {
            if (!paths.isEmpty())
                parts << head + QStringLiteral("\n") + paths.join(QLatin1Char('\n'));
        };
        add(QStringLiteral("These files in the subfolders kept their names, because renaming them failed:"),
            failed);
        add(QStringLiteral("These subfolders could not be opened, so the files in them kept their names:"),
            notEntered);
        add(QStringLiteral("These files kept their names: their names are not valid text (or hold "
                           "a \"\\\"), so they cannot be lowered safely:"),
            unusableFiles);
        add(QStringLiteral("These subfolders were not opened, so the files in them kept their names: "
                           "the folders' names are not valid text (or hold a \"\\\"):"),
            unusableFolders);
        if (!parts.isEmpty())
            notice(parts.join(QStringLiteral("\n\n")));
    }
};

// The report of the walk in progress. A walk started by a command run during
// one of the pauses gets its own and hands the outer one back when it ends.
WalkReport *g_report = nullptr;

class ReportScope {
public:
    explicit ReportScope(WalkReport *r) : m_saved(g_report) { g_report = r; }
    ~ReportScope() { g_report = m_saved; }
    ReportScope(const ReportScope &) = delete;
    ReportScope &operator=(const ReportScope &) = delete;
private:
    WalkReport *m_saved;
};


// The batch rename, then the walk. A recovery inside the batch makes the
// application folder current; the walk still belongs to the folder the user
// chose, so that folder is made current again first.
void walkAfterBatch(RenameRoles s, const QString &batchFolder)
{
    if (!batchFolder.isEmpty()) {
        // Where the folder cannot be made current, the walk starts where
        // the lists are; it reports its own failures.
        (void)fs().changeDrive(batchFolder);
        (void)fs().changeFolder(batchFolder);
    }
    recursive(s);
}

} // namespace

void doit3(RenameRoles s, QString &MyName, QString &MyPath)
{
    WalkReport own;
    WalkReport &report = g_report ? *g_report : own;
    const QString walkedFolder = detail::folderOfWalkedPath(MyPath);
    const QString subfolder = joinSingle(walkedFolder, MyName);

    // 1
    clickCue();
    clickCue();
    Pause(0.5f);
    if (processEnded())
        return;

    // 2, 3: a failure abandons this subfolder. The subfolder is addressed
    // through the walked folder, so a command run during the pause that
    // moved the current folder cannot send the walk elsewhere.
    if (!fs().changeFolder(MyPath + MyName)) {
        report.notEntered << subfolder;
        own.show();
        return;
    }
    {
        const QString driveFolder = detail::currentFolderOfChosenDrive(s.lists);
        if (driveFolder.isEmpty() || !s.lists.setTreePath(driveFolder)) {
            report.notEntered << subfolder;
            (void)fs().changeFolder(walkedFolder);   // already noted as not entered
            own.show();
            return;
        }
    }

    // 4: from here on failures are noted and the next step runs.
    (void)fs().changeDrive(s.lists.treePath());
    (void)fs().changeFolder(s.lists.treePath());
    (void)fs().changeFolder(s.lists.filePath());
    listRefresh(s.lists);
    // The folder and the files this per-folder rename works on, taken once.
    const QString here = fs().currentFolder();
    const int count = s.lists.fileCount();
    std::vector<FolderEntry> files;
    files.reserve(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        files.push_back(s.lists.fileEntry(i));

    // 5
    clickCue();
    setPointer(Pointer::Hourglass);
    Pause(0.5f);
    if (processEnded())
        return;

    // 6
    int width = 100;
    const QString prefix = here + QLatin1Char('\\');
    for (const FolderEntry &file : files) {
        if (!file.usable) {
            report.unusableFiles << prefix + file.name;
            continue;
        }
        const QString oldPath = prefix + file.name;
        const QString newPath = prefix + lowered(file.name);
        s.text.setText(oldPath + QLatin1Char(' ') + newPath);
        Pause(0.05f);
        if (processEnded())
            return;
        width += 100;
        s.progress.showProgress(width);
        if (!fs().rename(oldPath, newPath).ok())
            report.failed << oldPath;
    }

    // 7
    detail::finishPass(s);
    if (processEnded())
        return;

    // 8: back to the walked folder; failures are ignored as in 4.
    (void)fs().changeFolder(walkedFolder);
    s.lists.setFilePath(walkedFolder);
    s.lists.setTreePath(walkedFolder);
    (void)fs().changeDrive(s.lists.treePath());
    (void)fs().changeFolder(s.lists.treePath());
    (void)fs().changeFolder(s.lists.filePath());
    listRefresh(s.lists);

    own.show();
}

void recursive(RenameRoles s)
{
    WalkReport report;
    ReportScope scope(&report);

    // 1: without the lists in the folder the walk does not know where it is.
    {
        const QString driveFolder = detail::currentFolderOfChosenDrive(s.lists);
        if (driveFolder.isEmpty() || !s.lists.setTreePath(driveFolder) || !s.lists.setFilePath(s.lists.treePath())) {
            notice(detail::batchErrorText());
            return;
        }
    }

    // 2, 3: from here on failures are ignored.
    (void)fs().changeDrive(s.lists.treePath());
    (void)fs().changeFolder(s.lists.treePath());
    (void)fs().changeFolder(s.lists.filePath());
    listRefresh(s.lists);

    // 4
    QString MyPath = detail::walkedPath(fs().currentFolder());

    // 5: this walk's own position; walks started meanwhile keep theirs.
    EntryWalk walk;
    QString name = walk.start(MyPath, AttrFolder);
    while (!name.isEmpty()) {
        if (!detail::isDotEntry(name)) {
            const auto attrs = fs().attributes(MyPath + name);
            // A link to a folder is never entered: it may lead to the parent
            // or anywhere else outside the folder the user chose.
            if (attrs && (*attrs & AttrFolder) && !detail::isLink(MyPath + name)) {
                QString MyName = name;
                doit3(s, MyName, MyPath);
                if (processEnded())
                    return;
            }
        }
        name = walk.next();
    }

    // 6
    if (!walk.unusable().isEmpty()) {
        const QString folder = detail::folderOfWalkedPath(MyPath);
        for (const QString &n : detail::unusableSubfolders(folder))
            report.unusableFolders << joinSingle(folder, n);
    }
    report.show();
}

void doallSubsCommand(RenameRoles s)
{
    const QString folder = detail::runBatch(s);
    if (processEnded() || batch_refused() == 1)
        return;
    walkAfterBatch(s, folder);
}

void label2Command(RenameRoles s)
{
    s.progress.setBorder(MenuLabel::Label2, true);
    Pause(0.04f);
    if (processEnded())
        return;
    const QString folder = detail::runBatch(s);
    if (processEnded())
        return;
    if (batch_refused() == 1) {
        s.progress.setBorder(MenuLabel::Label2, false);
        return;
    }
    walkAfterBatch(s, folder);
    if (processEnded())
        return;
    s.progress.setBorder(MenuLabel::Label2, false);
    clickCue();
    if (question(QStringLiteral("Lower case on folders too?")) == Answer::Yes)
        Lowerfolders(s.lists);
}

void doSubsCommand(RenameRoles s)
{
    const QString folder = detail::runBatch(s);
    if (processEnded())
        return;
    walkAfterBatch(s, folder);
}

} // namespace tw
