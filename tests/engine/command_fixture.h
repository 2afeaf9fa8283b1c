#pragma once
// A fixture for the rename commands: the seams of TestServices, folders
// mapped as drives, and the real main window (created, never shown) seen
// through a Surface that records what the commands show on it.

#include "commands.h"
#include "surface.h"
#include "form1.h"
#include "lists.h"
#include "testsupport.h"

#include <QFile>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace tw::test {

// Forwards every call to the window and keeps a log of what the commands
// show: "text <text1>", "bar <twips>", "bar hidden", "border 2 on" ...
class WatchedWindow : public Surface {
public:
    explicit WatchedWindow(Form1 &w) : w(w) {}
    Form1 &w;
    QStringList log;
    QStringList texts;          // every text given to text1
    QList<int> bar;             // every width the bar was given
    int barHides = 0;
    std::function<void(const QString &)> onText;   // after each text

    QString driveText() const override { return w.driveText(); }
    void rereadDrives() override { w.rereadDrives(); }
    QString treePath() const override { return w.treePath(); }
    bool setTreePath(const QString &p) override { return w.setTreePath(p); }
    bool refreshTree() override { return w.refreshTree(); }
    QString filePath() const override { return w.filePath(); }
    bool setFilePath(const QString &p) override { return w.setFilePath(p); }
    bool refreshFiles() override { return w.refreshFiles(); }
    int fileCount() const override { return w.fileCount(); }
    FolderEntry fileEntry(int i) const override { return w.fileEntry(i); }
    QString selectedFile() const override { return w.selectedFile(); }
    QString filePattern() const override { return w.filePattern(); }
    void setFilePattern(const QString &p) override { w.setFilePattern(p); }
    void repaintFilesLbl() override { w.repaintFilesLbl(); }
    QString text() const override { return w.text(); }
    void setText(const QString &t) override
    {
        w.setText(t);
        texts << t;
        log << QStringLiteral("text ") + t;
        if (onText)
            onText(t);
    }
    qsizetype textCapacity() const override { return w.textCapacity(); }
    QString patternBoxText() const override { return w.patternBoxText(); }
    void showProgress(int twips) override
    {
        w.showProgress(twips);
        bar << twips;
        log << QStringLiteral("bar %1").arg(twips);
    }
    void hideProgress() override
    {
        w.hideProgress();
        ++barHides;
        log << QStringLiteral("bar hidden");
    }
    void setBorder(MenuLabel l, bool single) override
    {
        w.setBorder(l, single);
        log << QStringLiteral("border %1 %2").arg(int(l)).arg(single ? QStringLiteral("on") : QStringLiteral("off"));
    }
    bool hasBorder(MenuLabel l) const override { return w.hasBorder(l); }
    QString label9Caption() const override { return w.label9Caption(); }
    void setLabel9Caption(const QString &c) override { w.setLabel9Caption(c); }
    void setLabel9Visible(bool v) override { w.setLabel9Visible(v); }
    bool label9Visible() const override { return w.label9Visible(); }
    void hideLowertxtAndSaveMe() override { w.hideLowertxtAndSaveMe(); }
    ViewerState &viewerState() override { return w.viewerState(); }
    QWidget *mainWindow() override { return w.mainWindow(); }
};

// One test's world. Create it in init(), drop it in cleanup().
struct CommandWorld {
    TestServices services;
    DriveFixture drives;
    std::unique_ptr<Form1> form;
    std::unique_ptr<WatchedWindow> win;

    CommandWorld()
    {
        batch_refused() = 0;
        form = std::make_unique<Form1>();
        win = std::make_unique<WatchedWindow>(*form);
    }

    ~CommandWorld()
    {
        win.reset();
        form.reset();
        // Qt cannot remove names that are not valid UTF-8; empty the
        // temporary folder on its bytes first.
        auto remove = [](const char *path, const struct stat *, int, struct FTW *ftw) {
            return ftw->level == 0 ? 0 : ::remove(path);
        };
        ::nftw(drives.host().constData(), remove, 16, FTW_DEPTH | FTW_PHYS);
    }

    // Map another drive letter to a subfolder of the temporary folder and
    // let the drive list know it.
    void addDrive(QChar letter, const QString &relative)
    {
        drives.addDrive(letter, relative);
        form->rereadDrives();
    }

    // Map z: to the host's root, so that the application folder (where the
    // recovery goes) has a drive path.
    void mapApplicationFolder()
    {
        (void)fs().addDrive(QLatin1Char('z'), QByteArrayLiteral("/"));
        form->rereadDrives();
    }

    // What the user does before a command: pick the drive, open the folder.
    bool open(const QString &path)
    {
        return form->DiskDrv->setDrive(path.at(0)) && form->setTreePath(path);
    }

    bool select(const QString &name)
    {
        for (int i = 0; i < form->fileCount(); ++i) {
            if (form->fileEntry(i).name == name) {
                form->FileFlb->setSelectedIndex(i);
                return true;
            }
        }
        return false;
    }

    // Create a file whose name holds bytes that are not valid UTF-8.
    bool rawFile(const QString &relativeFolder, const QByteArray &name) const
    {
        drives.folder(relativeFolder);
        const QByteArray path = drives.host(relativeFolder) + '/' + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    QStringList messages() const { return services.dialogs.texts(); }

    int sounds() const { return services.feedback.count(QStringLiteral("sound")); }
};

inline const QString &errorMessage()
{
    static const QString t = QStringLiteral(
        "I am sorry an error has occured. Please RECHECK the DRIVE and FOLDER and retry the "
        "operation again. If a file that you are trying this operation on is in open and "
        "non-shared, it will produce this error too. Close all other open programs and try again.");
    return t;
}

inline const QString &welcome()
{
    static const QString t = QStringLiteral("Thank you for choosing Tarnwick!");
    return t;
}

} // namespace tw::test
