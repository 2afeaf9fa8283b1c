#pragma once
// The main window's roles as the rename commands see them, kept in memory:
// the drive, folder and file lists read folders through the platform's file
// system the way the window's lists do, text1 is a string, the bar and the
// label borders are plain values. What the commands show is logged, so a
// test can read the order of their steps.

#include "surface.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <vector>

namespace tw::test {

class FakeWindow : public NavigationLists, public TextView, public ProgressAndPress {
public:
    // The lists begin where the window's do: the current drive, its
    // current folder, and that folder's files.
    FakeWindow();

    // ---- what the user does before a command
    bool setDrive(QChar letter);            // DiskDrv, without the drive change
    bool select(const QString &name);       // a file of the list, by its shown name
    void selectIndex(int index);            // -1: none

    // ---- what the commands showed
    QStringList log;            // "text <t>", "bar <twips>", "bar hidden", "border 2 on" ...
    QStringList texts;          // every text given to text1
    QList<int> bar;             // every width the bar was given
    int barHides = 0;
    bool barVisible = false;
    std::function<void(const QString &)> onText;   // after each text

    // ---- NavigationLists
    QString driveText() const override;
    void rereadDrives() override;
    QString treePath() const override { return m_tree; }
    bool setTreePath(const QString &path) override;
    bool refreshTree() override;
    QString filePath() const override { return m_filePath; }
    bool setFilePath(const QString &path) override;
    bool refreshFiles() override { return loadFiles(true); }
    int fileCount() const override { return int(m_shown.size()); }
    FolderEntry fileEntry(int index) const override;
    QString selectedFile() const override;
    QString filePattern() const override { return m_pattern; }
    void setFilePattern(const QString &pattern) override;
    void repaintFilesLbl() override {}

    // ---- TextView
    QString text() const override { return m_text; }
    void setText(const QString &text) override;
    qsizetype textCapacity() const override { return 32 * 1024 * 1024; }

    // ---- ProgressAndPress
    void showProgress(int twips) override;
    void hideProgress() override;
    void setBorder(MenuLabel label, bool single) override;
    bool hasBorder(MenuLabel label) const override;

private:
    bool loadFiles(bool keepSelection);
    void filter();
    int find(const QByteArray &raw, const QString &name) const;

    QChar m_drive;
    QString m_tree;
    QString m_filePath;
    QString m_pattern = QStringLiteral("*.*");
    std::vector<FolderEntry> m_files;   // the folder's files, sorted
    std::vector<int> m_shown;           // indexes into m_files matching the pattern
    int m_selected = -1;                // index into m_shown
    QString m_text;
    QList<int> m_borders;               // labels with a border
};

} // namespace tw::test
