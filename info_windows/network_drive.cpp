#include "network_drive.h"
#include "filesystem.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <unistd.h>
#include <utility>

namespace tw {

namespace {

QString letterText(QChar letter) { return QString(letter) + QLatin1Char(':'); }

// The folder gvfs mounts its connections under, for this user.
QString gvfsRoot()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/") + QString::number(getuid());
    return runtime + QStringLiteral("/gvfs");
}

// gio's complaint without its "gio: <address>: " prefixes.
QString gioComplaint(const QByteArray &err, const QString &address)
{
    QStringList lines;
    for (QString line : QString::fromLocal8Bit(err).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("gio: ")))
            line = line.mid(5);
        if (line.startsWith(address + QLatin1String(": ")))
            line = line.mid(address.size() + 2);
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char(' '));
}

} // namespace

NetworkDriveDialog::NetworkDriveDialog(QWidget *parent, const GioSettings &gio) : QDialog(parent), m_gio(gio)
{
    setObjectName(QStringLiteral("NetworkDriveDialog"));
    setWindowTitle(QStringLiteral("Map Network Drive"));
    setAccessibleName(windowTitle());
    setModal(true);

    auto *intro = new QLabel(QStringLiteral(
        "Choose a drive letter and the folder it should show: a folder on this computer, or a "
        "network share such as smb://server/share. The drive stays until Tarnwick ends."), this);
    intro->setWordWrap(true);

    driveLetter = new QComboBox(this);
    driveLetter->setObjectName(QStringLiteral("driveLetter"));
    QList<bool> taken(26, false);
    for (const DriveMapping &m : fs().driveMap()) {
        const int i = m.letter.toLower().unicode() - 'a';
        if (i >= 0 && i < 26)
            taken[i] = true;
    }
    int preferred = -1;
    for (int i = 0; i < 26; ++i) {
        if (taken[i])
            continue;
        driveLetter->addItem(letterText(QLatin1Char(char('a' + i))));
        if (preferred < 0 && i >= 3)
            preferred = driveLetter->count() - 1;
    }
    if (preferred >= 0)
        driveLetter->setCurrentIndex(preferred);

    folder = new QLineEdit(this);
    folder->setObjectName(QStringLiteral("folder"));
    folder->setPlaceholderText(QStringLiteral("/media/share  or  smb://server/share"));
    folder->setMinimumWidth(320);
    browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &NetworkDriveDialog::browseClicked);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folder, 1);
    folderRow->addWidget(browse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Drive:"), driveLetter);
    auto *folderLabel = new QLabel(QStringLiteral("&Folder or share:"), this);
    folderLabel->setBuddy(folder);
    form->addRow(folderLabel, folderRow);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    QPalette pal = m_message->palette();
    pal.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    m_message->setPalette(pal);

    auto *buttons = new QDialogButtonBox(this);
    connectButton = buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    connectButton->setObjectName(QStringLiteral("connect"));
    connectButton->setDefault(true);
    cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    connect(connectButton, &QPushButton::clicked, this, [this] {
        if (!connecting())
            connectDrive();
    });
    connect(this, &NetworkDriveDialog::connectFinished, this, [this](bool mapped) {
        if (mapped)
            accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &NetworkDriveDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addStretch(1);
    layout->addWidget(buttons);

    if (driveLetter->count() == 0) {
        setMessage(QStringLiteral("Every drive letter is in use."));
        connectButton->setEnabled(false);
    }
    folder->setFocus();
}

// A gio still running is stopped by its QProcess, a child of the dialog.
NetworkDriveDialog::~NetworkDriveDialog() = default;

QStringList NetworkDriveDialog::freeLetters() const
{
    QStringList out;
    for (int i = 0; i < driveLetter->count(); ++i)
        out << driveLetter->itemText(i);
    return out;
}

QChar NetworkDriveDialog::chosenLetter() const
{
    const QString t = driveLetter->currentText();
    return t.isEmpty() ? QChar() : t.at(0);
}

bool NetworkDriveDialog::chooseLetter(QChar letter)
{
    const int i = driveLetter->findText(letterText(letter.toLower()));
    if (i < 0)
        return false;
    driveLetter->setCurrentIndex(i);
    return true;
}

QString NetworkDriveDialog::target() const { return folder->text(); }
void NetworkDriveDialog::setTarget(const QString &folderOrShare) { folder->setText(folderOrShare); }
QString NetworkDriveDialog::message() const { return m_message->text(); }
void NetworkDriveDialog::setMessage(const QString &text) { m_message->setText(text); }

void NetworkDriveDialog::browseClicked()
{
    QString start = folder->text().trimmed();
    if (start.isEmpty() || isShareAddress(start))
        start = QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Choose the folder for the drive"), start);
    if (!chosen.isEmpty())
        folder->setText(chosen);
}

void NetworkDriveDialog::reject()
{
    if (QProcess *running = std::exchange(m_running, nullptr)) {
        // Nothing more comes of this connection: the process is stopped and
        // goes once it has ended.
        running->disconnect(this);
        running->disconnect(running);
        connect(running, &QProcess::finished, running, &QObject::deleteLater);
        running->kill();
        setBusy(false);
    }
    QDialog::reject();
}

void NetworkDriveDialog::finish(bool mapped)
{
    emit connectFinished(mapped);
}

void NetworkDriveDialog::setBusy(bool busy)
{
    driveLetter->setEnabled(!busy);
    folder->setEnabled(!busy);
    browse->setEnabled(!busy);
    connectButton->setEnabled(!busy);
}

bool NetworkDriveDialog::isShareAddress(const QString &text)
{
    const QString t = text.trimmed();
    if (!t.contains(QLatin1String("://")))
        return false;
    const QUrl u(t, QUrl::StrictMode);
    return u.isValid() && !u.scheme().isEmpty() && u.scheme() != QLatin1String("file") && !u.host().isEmpty();
}

QString NetworkDriveDialog::localPathFromInfo(const QByteArray &output)
{
    static const QByteArray key = "local path: ";
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(key))
            return QFile::decodeName(line.mid(key.size()));
    }
    return QString();
}

QString NetworkDriveDialog::findInGvfs(const QString &root, const QString &address)
{
    const QUrl url(address.trimmed());
    const QString host = url.host();
    if (host.isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);

    // Entries are named like "smb-share:server=host,share=docs" or
    // "sftp:host=example.org,user=ann".
    QString found;
    QStringList rest;
    int matches = 0;
    const auto entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString type = entry.left(colon).toLower();
        const QString base = scheme == QLatin1String("davs") ? QStringLiteral("dav") : scheme;
        if (!type.startsWith(base))
            continue;
        QMap<QString, QString> keys;
        for (const QString &kv : entry.mid(colon + 1).split(QLatin1Char(','))) {
            const int eq = kv.indexOf(QLatin1Char('='));
            if (eq > 0)
                keys.insert(kv.left(eq).toLower(), QUrl::fromPercentEncoding(kv.mid(eq + 1).toUtf8()));
        }
        const QString server = keys.value(QStringLiteral("server"), keys.value(QStringLiteral("host")));
        if (server.compare(host, Qt::CaseInsensitive) != 0)
            continue;
        QStringList left = parts;
        if (keys.contains(QStringLiteral("share"))) {
            if (left.isEmpty() || left.first().compare(keys.value(QStringLiteral("share")), Qt::CaseInsensitive) != 0)
                continue;
            left.removeFirst();
        }
        ++matches;
        found = root + QLatin1Char('/') + entry;
        rest = left;
    }
    if (matches != 1)
        return QString();
    return rest.isEmpty() ? found : found + QLatin1Char('/') + rest.join(QLatin1Char('/'));
}

void NetworkDriveDialog::runGio(const QStringList &args, int timeoutSeconds, bool cLocale, GioDone done)
{
    auto *proc = new QProcess(this);
    proc->setProgram(m_gio.program);
    proc->setArguments(args);
    if (cLocale) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
        proc->setProcessEnvironment(env);
    }
    auto *timer = new QTimer(proc);
    timer->setSingleShot(true);
    m_running = proc;

    const auto end = [this, proc, done](bool ok, const QByteArray &out, const QString &error) {
        if (m_running == proc)
            m_running = nullptr;
        proc->deleteLater();
        done(ok, out, error);
    };
    // Questions (a user name, a password) get no answer: gio then gives up.
    connect(proc, &QProcess::started, proc, [proc] { proc->closeWriteChannel(); });
    connect(proc, &QProcess::errorOccurred, proc, [this, end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(false, {}, QStringLiteral("%1 could not be started.").arg(m_gio.program));
    });
    connect(timer, &QTimer::timeout, proc, [proc] {
        proc->setProperty("timedOut", true);
        proc->kill();
    });
    connect(proc, &QProcess::finished, proc,
            [proc, end, timeoutSeconds, address = args.last()](int code, QProcess::ExitStatus status) {
        if (proc->property("timedOut").toBool()) {
            end(false, {}, QStringLiteral("no answer within %1 seconds.").arg(timeoutSeconds));
            return;
        }
        const QByteArray out = proc->readAllStandardOutput();
        if (status != QProcess::NormalExit || code != 0) {
            QString error = gioComplaint(proc->readAllStandardError(), address);
            if (error.isEmpty())
                error = QStringLiteral("gio ended with status %1.").arg(code);
            end(false, out, error);
            return;
        }
        end(true, out, QString());
    });
    timer->start(timeoutSeconds * 1000);
    proc->start(QIODevice::ReadWrite);
}

void NetworkDriveDialog::connectShare(QChar letter, const QString &address)
{
    if (!QFileInfo(m_gio.program).isExecutable()) {
        setMessage(QStringLiteral("Network shares cannot be connected here: %1 is not installed. Connect "
                                  "the share with your file manager and choose its folder instead.")
                       .arg(m_gio.program));
        finish(false);
        return;
    }
    // Already connected: its folder is known at once.
    runGio({QStringLiteral("info"), QStringLiteral("--"), address}, m_gio.infoTimeoutSeconds, true,
           [this, letter, address](bool ok, const QByteArray &info, const QString &) {
        const QString local = ok ? localPathFromInfo(info) : QString();
        if (!local.isEmpty()) {
            finish(mapFolder(letter, local));
            return;
        }
        setMessage(QStringLiteral("Connecting %1 ...").arg(address));
        setBusy(true);
        runGio({QStringLiteral("mount"), QStringLiteral("--"), address}, m_gio.mountTimeoutSeconds, false,
               [this, letter, address](bool mounted, const QByteArray &, const QString &error) {
            setBusy(false);
            if (!mounted) {
                setMessage(QStringLiteral("Could not connect %1: %2\nShares that ask for a name and password "
                                          "can be connected in the file manager first; then choose their "
                                          "folder here.")
                               .arg(address, error));
                finish(false);
                return;
            }
            shareMounted(letter, address);
        });
    });
}

// The folder of a share just connected: as gio tells it, else as found
// under the gvfs mount point.
void NetworkDriveDialog::shareMounted(QChar letter, const QString &address)
{
    runGio({QStringLiteral("info"), QStringLiteral("--"), address}, m_gio.infoTimeoutSeconds, true,
           [this, letter, address](bool ok, const QByteArray &info, const QString &) {
        QString local = ok ? localPathFromInfo(info) : QString();
        if (local.isEmpty())
            local = findInGvfs(gvfsRoot(), address);
        if (!local.isEmpty()) {
            finish(mapFolder(letter, local));
            return;
        }
        setMessage(QStringLiteral("%1 is connected, but its folder on this computer could not be found "
                                  "(gvfsd-fuse may not be running). Choose the share's folder under %2 "
                                  "instead.")
                       .arg(address, gvfsRoot()));
        finish(false);
    });
}

bool NetworkDriveDialog::mapFolder(QChar letter, const QString &hostFolder)
{
    const QFileInfo fi(hostFolder);
    if (!fi.exists()) {
        setMessage(QStringLiteral("The folder %1 does not exist.").arg(hostFolder));
        return false;
    }
    if (!fi.isDir()) {
        setMessage(QStringLiteral("%1 is not a folder.").arg(hostFolder));
        return false;
    }
    const QByteArray host = QFile::encodeName(QDir::cleanPath(fi.absoluteFilePath()));
    if (!fs().addDrive(letter, host)) {
        setMessage(QStringLiteral("Drive %1 could not be mapped to %2.").arg(letterText(letter), hostFolder));
        return false;
    }
    m_mapped = host;
    setMessage(QString());
    return true;
}

void NetworkDriveDialog::connectDrive()
{
    const QChar letter = chosenLetter();
    if (letter.isNull()) {
        setMessage(QStringLiteral("Every drive letter is in use."));
        finish(false);
        return;
    }
    if (fs().hostRoot(letter)) {
        setMessage(QStringLiteral("Drive %1 is already in use. Choose another letter.").arg(letterText(letter)));
        finish(false);
        return;
    }
    const QString text = folder->text().trimmed();
    if (text.isEmpty()) {
        setMessage(QStringLiteral("Type a folder, or a network share such as smb://server/share."));
        finish(false);
        return;
    }
    if (isShareAddress(text)) {
        connectShare(letter, text);
        return;
    }
    const auto hostFolder = typedFolder(text);
    finish(hostFolder && mapFolder(letter, *hostFolder));
}

// The host folder a typed folder names (a host path, "~/...", a file URL or
// a drive path); nullopt with the reason shown when it names none.
std::optional<QString> NetworkDriveDialog::typedFolder(const QString &text)
{
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    if (text.startsWith(QLatin1String("file://")))
        return QUrl(text).toLocalFile();
    if (drivePath.match(text).hasMatch()) {
        QString why;
        const auto host = fs().resolve(text, true, &why);
        if (!host) {
            setMessage(QStringLiteral("The folder %1 cannot be found.").arg(text));
            return std::nullopt;
        }
        return QFile::decodeName(host->full());
    }
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        return QDir::homePath() + text.mid(1);
    if (text.contains(QLatin1String("://"))) {
        setMessage(QStringLiteral("%1 is not a network share address. Type it like smb://server/share.").arg(text));
        return std::nullopt;
    }
    if (!QDir::isAbsolutePath(text)) {
        setMessage(QStringLiteral("Type the folder's full path, starting with /."));
        return std::nullopt;
    }
    return text;
}

} // namespace tw
