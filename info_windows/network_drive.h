#pragma once
// The network drive dialog: maps a free drive letter to a folder for the
// rest of the run. The folder is either typed (or browsed for) or a network
// share address such as smb://server/share, which is connected through
// GIO's "gio mount" and then reached through its local folder under the
// gvfs mount point.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;

namespace tw {

// How share addresses are connected: the gio program and how long each of
// its calls may take.
struct GioSettings {
    QString program = QStringLiteral("/usr/bin/gio");
    int infoTimeoutSeconds = 15;    // "gio info", which answers at once
    int mountTimeoutSeconds = 60;   // "gio mount", which may reach a slow server
};

class NetworkDriveDialog : public QDialog {
    Q_OBJECT
public:
    explicit NetworkDriveDialog(QWidget *parent = nullptr, const GioSettings &gio = {});
    ~NetworkDriveDialog() override;

    // Map the chosen letter to the typed folder or share. A folder is mapped
    // at once; a share is connected through gio first, without blocking the
    // window. connectFinished tells the outcome; on failure the reason is
    // shown in the dialog (message()), which stays open. Connect calls this
    // and closes the dialog on success.
    void connectDrive();
    // Whether gio is running for a connection.
    bool connecting() const { return m_running != nullptr; }

    // Free letters in the list ("a:" ... "z:"); the chosen one.
    QStringList freeLetters() const;
    QChar chosenLetter() const;
    bool chooseLetter(QChar letter);
    QString target() const;
    void setTarget(const QString &folderOrShare);
    QString message() const;
    // The host folder the last successful connectDrive mapped.
    QByteArray mappedFolder() const { return m_mapped; }

    QComboBox *driveLetter = nullptr;
    QLineEdit *folder = nullptr;
    QPushButton *browse = nullptr;
    QPushButton *connectButton = nullptr;
    QPushButton *cancelButton = nullptr;

    // Whether a text names a share (scheme://host/...) rather than a folder.
    static bool isShareAddress(const QString &text);
    // The local folder of a connected share, from the output of "gio info"
    // ("local path: ..." line); empty when it has none.
    static QString localPathFromInfo(const QByteArray &output);
    // Look for the share's folder under a gvfs mount point folder (such as
    // /run/user/1000/gvfs); empty when none or more than one fits.
    static QString findInGvfs(const QString &gvfsRoot, const QString &address);

signals:
    // A connectDrive ended: the drive is mapped (true), or not (the reason
    // in message(); nothing when the dialog was cancelled).
    void connectFinished(bool mapped);

public slots:
    void reject() override;   // Cancel, Esc, window closed: stops a connection under way

private:
    // What a finished gio call gives: whether it succeeded, its output, and
    // why not (empty when it was stopped by a cancel).
    using GioDone = std::function<void(bool ok, const QByteArray &out, const QString &error)>;

    void setMessage(const QString &text);
    void browseClicked();
    void finish(bool mapped);
    bool mapFolder(QChar letter, const QString &hostFolder);
    std::optional<QString> typedFolder(const QString &text);
    // The steps of connecting a share: is it connected already (gio info)?
    // if not, connect it (gio mount) and ask again; then map its folder.
    void connectShare(QChar letter, const QString &address);
    void shareMounted(QChar letter, const QString &address);
    // Run gio with `args` (never through a shell); `done` is called when it
    // ends, fails to start or times out. Nothing is called after a cancel.
    void runGio(const QStringList &args, int timeoutSeconds, bool cLocale, GioDone done);
    void setBusy(bool busy);

    GioSettings m_gio;
    QLabel *m_message = nullptr;
    QByteArray m_mapped;
    QProcess *m_running = nullptr;
};

} // namespace tw
