#pragma once
// The network drive dialog: maps a free drive letter to a folder for the
// rest of the run. The folder is either typed (or browsed for) or a network
// share address such as smb://server/share, which is connected through
// GIO's "gio mount" and then reached through its local folder under the
// gvfs mount point.

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProcess;
class QPushButton;

namespace tw {

class NetworkDriveDialog : public QDialog {
    Q_OBJECT
public:
    explicit NetworkDriveDialog(QWidget *parent = nullptr);
    ~NetworkDriveDialog() override;

    // The gio program used for share addresses ("/usr/bin/gio"); tests point
    // it at a stand-in.
    static QString &gioProgram();
    // Seconds to wait for "gio mount" before giving up.
    static int &mountTimeoutSeconds();

    // Map the chosen letter to the typed folder or share. false: the reason
    // is shown in the dialog (message()), which stays open.
    bool connectDrive();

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

public slots:
    void reject() override;   // Cancel, Esc, window closed: stops a connection under way

private:
    void setMessage(const QString &text);
    void browseClicked();
    bool mapFolder(QChar letter, const QString &hostFolder);
    std::optional<QString> shareFolder(const QString &address);
    // Run gio with `args` (never through a shell) and wait, keeping the
    // window alive; false when it could not run, failed or timed out, with
    // the reason in *error.
    bool runGio(const QStringList &args, int timeoutMs, bool cLocale, QByteArray *out, QString *error);
    void setBusy(bool busy);

    QLabel *m_message = nullptr;
    QByteArray m_mapped;
    QProcess *m_running = nullptr;
    bool m_cancelled = false;
};

} // namespace tw
