#pragma once
// The rename commands of the main window. Each is one function the window
// binds to its controls; each takes only the roles of the window it uses.

#include "surface.h"
#include <QByteArray>
#include <QString>
#include <functional>

namespace tw {

// Outcome flag of the batch rename command: 1 when the last run was refused
// at a drive root or declined, 0 otherwise (and before the first run).
int &batch_refused();

// The current-folder batch rename (File menu doit2, Label1, doit).
void batchRename(RenameRoles s);

// Single-file rename on a double click in FileFlb.
void ViewFileBtn(NavigationLists &lists);

// Subfolder walk and per-folder rename.
void recursive(RenameRoles s);
void doit3(RenameRoles s, QString &MyName, QString &MyPath);
// The three commands that start it.
void doallSubsCommand(RenameRoles s);   // File menu doall_subs
void label2Command(RenameRoles s); // Label2 (press effect included)
void doSubsCommand(RenameRoles s); // hidden DO_SUBS

// Folder-name lowering.
void Lowerfolders(NavigationLists &lists); // File menu "Lower Folders Names"
void LowerSubs(RenameRoles s); // hidden Command2

// Where command-line mode was started.
struct StartFolder {
    QByteArray host;        // the shell's folder on the host; empty when it no longer exists
    bool current = false;   // the file system's current folder is that folder
};

// Command-line mode. `command` is the command-line string as the system
// passed it (its bytes reach the file system unchanged); a name is looked
// for in `start`, never in another folder. `refreshFileList` re-reads the
// (never shown) file list. Returns the exit status: 0 renamed or nothing to
// change, 1 the name was left alone or the rename failed. Ends the process
// itself after the help message.
int GetCommandLine(const QByteArray &command, const StartFolder &start,
                   const std::function<void()> &refreshFileList = {});
// The same for a command given as text, started in the current folder.
int GetCommandLine(const QString &command, const std::function<void()> &refreshFileList = {});

} // namespace tw
