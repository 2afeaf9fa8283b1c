#pragma once
// The three navigation lists of the main window: drives, folders, files.
// Each keeps its own path; none of them moves the process's current folder.

#include "filesystem.h"
#include <QComboBox>
#include <QListView>

namespace tw {

// DiskDrv: the mapped drive letters in lower case with their host folders,
// like "c: [/home/ann]".
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);
    QString drive() const;              // chosen drive's root, e.g. "c:\"
    bool setDrive(QChar letter);        // choose without raising driveChanged
    void reread();                      // re-read the map; chosen drive kept; no driveChanged
signals:
    void driveChanged(const QString &root);   // the user picked another drive
private:
    QChar m_letter;                     // the chosen drive, lower case
};

// TreeDir: the path's ancestors from the root down as open folders, then the
// current folder's subfolders; hidden folders are not shown. A double click
// opens a folder (setPath).
class FolderList : public QListView {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);
    QString path() const;               // drive path, "c:\" or "c:\docs"
    // Point at a folder and read it; raises pathChanged when the path
    // differs. false (nothing changed) when it cannot be read.
    bool setPath(const QString &path);
    bool reread();                      // same path, read again from disk
signals:
    void pathChanged(const QString &path);
protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;   // Enter opens the current row
private:
    bool load(const QString &path, const QString &shown, bool keepPath);
    void selectCurrent();
    QString pathOfRow(int row) const;
    bool openRow(int row);
    QString m_path;
};

// FileFlb: the files of its folder matching its DOS pattern ("*.*" at
// start), hidden files included, system files never, sorted as a user
// expects; one selection.
class FileList : public QListView {
    Q_OBJECT
public:
    explicit FileList(QWidget *parent = nullptr);
    QString path() const;
    // Point at a folder and read it. When it cannot be read the path is
    // still taken, the list is emptied and the result is false.
    bool setPath(const QString &path);
    bool reread();
    QString pattern() const;
    void setPattern(const QString &pattern);   // re-filters; keeps the selection when it still matches
    int count() const;
    FolderEntry entry(int index) const;
    QString selectedName() const;       // "" when none
    void setSelectedIndex(int index);   // -1: none
    int selectedIndex() const;          // -1 when none
signals:
    void entryDoubleClicked();          // DblClick
    void rightButtonReleased();         // MouseUp with the right button
protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
private:
    bool load(bool keepSelection);
    QString m_path;
    QString m_pattern;
};

} // namespace tw
