#pragma once
// The main window. Every control carries its name as objectName ("Label1",
// "bulb_on_1", "DiskDrv", "TreeDir", "FileFlb", "text1", "Command1",
// "doit2", ...); the File menu's "Lower Folders Names" entry is named
// "LowerFoldersNames". Tests reach controls with findChild.

#include "engine/surface.h"
#include <QMainWindow>

class QPushButton;

namespace tw {

class DriveList;
class FolderList;
class FileList;
class TextBox;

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
    QWidget *window() override { return this; }

    DriveList *DiskDrv = nullptr;
    FolderList *TreeDir = nullptr;
    FileList *FileFlb = nullptr;
    TextBox *text1 = nullptr;
    QPushButton *Command1 = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;   // runs the exit path
};

// 15 twips are one pixel.
constexpr int twips(int t) { return t / 15; }

} // namespace tw
