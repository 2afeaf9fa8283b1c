#pragma once
// Texts and small steps shared by the rename commands (batch.cpp,
// single.cpp, subfolders.cpp, folders.cpp). Not part of the window's
// interface.

#include "surface.h"
#include <QString>
#include <QStringList>

namespace tw::detail {

// "." or "..", which the entry walk yields first and the walks pass over.
bool isDotEntry(const QString &name);

// The batch rename command's error message, also used by the single-file
// rename and LowerSubs for their failures.
const QString &batchErrorText();
// The batch rename command's refusal at a drive root, also the folder-name
// lowering's.
const QString &rootRefusalText();
// "Thank you for choosing Tarnwick!"
const QString &welcomeText();
// "Done! " (with its trailing blank)
const QString &doneText();

// The end of one folder's pass in the subfolder walk and in LowerSubs:
// bar hidden, short list refresh, pointer to the default, click cue,
// "Done! " in text1, Pause 0.5.
void finishPass(RenameRoles s);

// Recovery of the batch rename command: pointer to the default, the error
// message, the application folder current, list refresh, welcome text.
void batchRecovery(RenameRoles s);

// The batch rename command itself; returns the batch folder it worked on
// (as far as it could be read), so the subfolder commands can start their
// walk there.
QString runBatch(RenameRoles s);

// A folder path followed by "\", where "a:\\" becomes "a:\" and the other
// roots keep the doubled separator ("c:\\").
QString walkedPath(const QString &folder);
// The folder a walked path names, as the lists take it: trailing "\"
// removed except for a root ("c:\docs\" -> "c:\docs", "c:\\" -> "c:\").
QString folderOfWalkedPath(const QString &walked);

// The current folder of the drive chosen in DiskDrv ("" when unmapped).
QString currentFolderOfChosenDrive(const NavigationLists &s);

// One notice (program title) listing names a command left alone because
// the names cannot be carried as text; nothing when the list is empty.
void noticeUnusable(const QStringList &paths, bool folders);

// True when `path` names a symbolic link (to a folder or anything else).
// The walks lower a link's own name but never go through it: it may lead
// back up or out of the folder the user chose.
bool isLink(const QString &path);

// Escaped names of the subfolders of `folderPath` that the entry walk
// skips because their names cannot be carried as text (hidden and system
// entries left out, as the walk leaves them out).
QStringList unusableSubfolders(const QString &folderPath);

} // namespace tw::detail
