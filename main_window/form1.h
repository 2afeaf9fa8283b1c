#pragma once
// The main window. Every control carries its name as objectName ("Label1",
// "bulb_on_1", "DiskDrv", "TreeDir", "FileFlb", "text1", "Command1",
// "doit2", ...); the File menu's "Lower Folders Names" entry is named
// "LowerFoldersNames"; the Site menu ("siteMenu") holds "checkWholeSite",
// "undoLastLowering" and "exportRedirects". Tests reach controls with
// findChild.

#include "surface.h"
#include <QMainWindow>
#include <memory>

class QAction;
class QPushButton;

namespace tw {

class DriveList;
class FolderList;
class FileList;
class TextBox;
class ClickLabel;
class PatternBox;
class Backdrop;
class SiteWindow;

class Form1 : public QMainWindow, public Surface {
    Q_OBJECT
public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // The plain start: application folder current, list refresh, welcome text.
    void plainStart();

    // Surface
    QString driveText() const override;
    void rereadDrives() override;
    QString treePath() const override;
    bool setTreePath(const QString &path) override;
    bool refreshTree() override;
    QString filePath() const override;
    bool setFilePath(const QString &path) override;
    bool refreshFiles() override;
    int fileCount() const override;
    FolderEntry fileEntry(int index) const override;
    QString selectedFile() const override;
    QString filePattern() const override;
    void setFilePattern(const QString &pattern) override;
    void repaintFilesLbl() override;
    QString text() const override;
    void setText(const QString &text) override;
    qsizetype textCapacity() const override;
    void prepareText(std::function<QString()> makeText) override;
    QString patternBoxText() const override;
    void showProgress(int twips) override;
    void hideProgress() override;
    void setBorder(MenuLabel label, bool single) override;
    bool hasBorder(MenuLabel label) const override;
    QString label9Caption() const override;
    void setLabel9Caption(const QString &caption) override;
    void setLabel9Visible(bool visible) override;
    bool label9Visible() const override;
    void hideLowertxtAndSaveMe() override;
    ViewerState &viewerState() override;
    QWidget *mainWindow() override { return this; }

    // The site window (made at its first use).
    SiteWindow *siteWindow();

    // The client area under the menu bar, 9504 x 6936 twips, in pixels: the
    // whole layout, the progress strip along its bottom edge included.
    static QSize clientSize();

    DriveList *DiskDrv = nullptr;
    FolderList *TreeDir = nullptr;
    FileList *FileFlb = nullptr;
    TextBox *text1 = nullptr;
    QPushButton *Command1 = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;   // runs the exit path
    void showEvent(QShowEvent *e) override;      // first show: outer size, centred

private:
    void buildMenu();
    void buildSiteMenu();
    // The host folder the folder list shows ("" when it has none).
    QByteArray hostFolder() const;
    // Runs a rename command with a journal of its renames.
    template <typename F>
    void journaledCommand(F &&command);
    void buildLists();
    void buildLabelMenu();
    void buildHiddenControls();
    void bindEvents();

    ClickLabel *menuLabel(int number) const;

    // Event handlers, named after their control and event.
    void Label1_Click();
    void Label2_Click();
    void Label3_Click();
    void Label4_Click();
    void Label5_Click();
    void Label7_Click();
    void Label8_Click();
    void Label9_Click();
    void DiskDrv_Change(const QString &root);
    void TreeDir_Change(const QString &path);
    void FileFlb_MouseUp();
    void placeOnScreen();
    QSize designSize() const;   // client area plus menu bar

    Backdrop *m_backdrop = nullptr;
    ClickLabel *m_labels[11] = {};   // Label1 .. Label10 by number
    ClickLabel *m_filesLbl = nullptr;
    PatternBox *m_patternBox = nullptr;
    QPushButton *m_lowertxt = nullptr;
    QPushButton *m_saveMe = nullptr;
    QAction *m_doit2 = nullptr;
    ClickLabel *m_bulbOn9 = nullptr;
    bool m_placed = false;
    std::unique_ptr<ViewerState> m_viewerState;
    SiteWindow *m_siteWindow = nullptr;
};

} // namespace tw
