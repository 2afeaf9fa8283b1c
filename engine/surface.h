#pragma once
// What the commands may touch of the main window, in roles. Form1 plays
// them; the commands (engine/, viewer/, info_windows/) know the window only
// through them.

#include "filesystem.h"
#include <QString>
#include <concepts>
#include <functional>

class QWidget;

namespace tw {

// What the viewer keeps of the file it shows between its commands (defined
// by the viewer; the window only holds it).
struct ViewerState;

// Labels of the label menu that carry the press effect.
enum class MenuLabel { Label1 = 1, Label2 = 2, Label3 = 3, Label4 = 4, Label5 = 5, Label7 = 7, Label8 = 8 };

// What the commands may touch of the main window, by role: each command
// takes the roles it uses. Form1 plays them all (Surface).

// DiskDrv, TreeDir, FileFlb and FilesLbl.
class NavigationLists {
public:
    virtual ~NavigationLists() = default;

    // ---- DiskDrv
    // The chosen drive's root in lower case, e.g. "c:\".
    virtual QString driveText() const = 0;
    // Re-read the drive map; the chosen drive stays and no drive change runs.
    virtual void rereadDrives() = 0;

    // ---- TreeDir. setTreePath runs the folder change (FileFlb follows) when
    // the path changes; false (nothing moved) when the folder cannot be read.
    virtual QString treePath() const = 0;
    virtual bool setTreePath(const QString &path) = 0;
    virtual bool refreshTree() = 0;

    // ---- FileFlb
    virtual QString filePath() const = 0;
    virtual bool setFilePath(const QString &path) = 0;   // and re-read
    virtual bool refreshFiles() = 0;
    virtual int fileCount() const = 0;
    virtual FolderEntry fileEntry(int index) const = 0;
    virtual QString selectedFile() const = 0;             // "" when none
    virtual QString filePattern() const = 0;
    virtual void setFilePattern(const QString &pattern) = 0;

    virtual void repaintFilesLbl() = 0;
};

// text1: the exact text, every line with its own terminator.
class TextView {
public:
    virtual ~TextView() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    // A text that is likely to be set next (the lowered form of a file just
    // shown): text1 may get ready for it in the background. Optional.
    virtual void prepareText(std::function<QString()> makeText) { (void)makeText; }
    // Capacity of text1 in characters.
    virtual qsizetype textCapacity() const = 0;
};

// Command1 (the progress bar) and the borders of the label menu (the press
// effect).
class ProgressAndPress {
public:
    virtual ~ProgressAndPress() = default;
    // Width in twips.
    virtual void showProgress(int twips) = 0;
    virtual void hideProgress() = 0;
    virtual void setBorder(MenuLabel label, bool single) = 0;
    virtual bool hasBorder(MenuLabel label) const = 0;
};

// The viewer's controls: the hidden PatternBox, Label9 with bulb_on_9, the
// hidden lowertxt and save_me, and what the viewer keeps of its file.
class ViewerControls {
public:
    virtual ~ViewerControls() = default;
    virtual QString patternBoxText() const = 0;
    virtual QString label9Caption() const = 0;
    virtual void setLabel9Caption(const QString &caption) = 0;
    virtual void setLabel9Visible(bool visible) = 0;   // with bulb_on_9
    virtual bool label9Visible() const = 0;
    virtual void hideLowertxtAndSaveMe() = 0;
    virtual ViewerState &viewerState() = 0;
};

// The window itself (the About box hides and shows it; dialogs sit on it).
class MainWindowRole {
public:
    virtual ~MainWindowRole() = default;
    virtual QWidget *mainWindow() = 0;
};

// The roles of the rename commands that show their work: the lists they go
// through, text1, and the bar with the press effect. Made from anything that
// plays the three (the window; a test's fake).
struct RenameRoles {
    template <typename Window>
        requires std::derived_from<Window, NavigationLists> && std::derived_from<Window, TextView>
                 && std::derived_from<Window, ProgressAndPress>
    RenameRoles(Window &w) : lists(w), text(w), progress(w) {}   // NOLINT: a conversion on purpose
    NavigationLists &lists;
    TextView &text;
    ProgressAndPress &progress;
};

// The viewer's commands: the lists (the selected file), text1, the press
// effect and the viewer's own controls.
struct ViewerRoles {
    template <typename Window>
        requires std::derived_from<Window, NavigationLists> && std::derived_from<Window, TextView>
                 && std::derived_from<Window, ProgressAndPress> && std::derived_from<Window, ViewerControls>
    ViewerRoles(Window &w) : lists(w), text(w), progress(w), controls(w) {}   // NOLINT: a conversion on purpose
    NavigationLists &lists;
    TextView &text;
    ProgressAndPress &progress;
    ViewerControls &controls;
};

// Every role at once, as the main window plays them.
class Surface : public NavigationLists, public TextView, public ProgressAndPress, public ViewerControls,
                public MainWindowRole {
};

// The two refresh sequences.
void listRefresh(NavigationLists &s);        // TreeDir, FileFlb, TreeDir, FilesLbl
void shortListRefresh(NavigationLists &s);   // FilesLbl, TreeDir, FileFlb

// The press effect: border, Pause 0.04, the command, border removed.
template <typename F>
void pressEffect(ProgressAndPress &s, MenuLabel label, F &&command);

} // namespace tw

#include "services.h"

template <typename F>
void tw::pressEffect(ProgressAndPress &s, MenuLabel label, F &&command)
{
    s.setBorder(label, true);
    Pause(0.04f);
    if (processEnded())
        return;
    command();
    s.setBorder(label, false);
}
