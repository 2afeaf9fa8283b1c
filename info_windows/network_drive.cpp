/*
 * A modal dialog that maps a free drive letter to a host folder for the run. The constructor
 * offers only letters missing from fs().driveMap(). Connect calls connectDrive, which sorts the
 * typed text into a share address, file URL, drive path, home path or absolute path. A share is
 * reached through runGio's calls to gio info and gio mount; each call waits in a nested event
 * loop, so Cancel still works. runGio shares m_running and m_cancelled with reject and the
 * destructor, so a cancel kills gio and the waiting step returns quietly. Every successful path
 * ends in mapFolder, which hands the folder to fs().addDrive.
 */
#include "network_drive.h"
#include "filesystem.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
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

namespace tw {

namespace {

// Gives items like "d:"; chooseLetter finds items by this same text.
QString letterText(QChar letter) { return QString(letter) + QLatin1Char(':'); }

// The folder gvfs mounts its connections under, for this user.
QString gvfsRoot()
{
    // Without XDG_RUNTIME_DIR the folder is built from the user id, for example
    // /run/user/1000/gvfs.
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

// A function-local static returned by reference, so the path can be changed; runGio and
// shareFolder read it again at each call.
QString &NetworkDriveDialog::gioProgram()
{
    static QString program = QStringLiteral("/usr/bin/gio");
    return program;
}

// Seconds allowed for gio mount; shareFolder multiplies by 1000 for runGio.
int &NetworkDriveDialog::mountTimeoutSeconds()
{
    static int seconds = 60;
    return seconds;
}

NetworkDriveDialog::NetworkDriveDialog(QWidget *parent) : QDialog(parent)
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
        // Only mapped letters a to z mark a slot as taken; any other letter falls outside 0..25
        // and is ignored.
        const int i = m.letter.toLower().unicode() - 'a';
        if (i >= 0 && i < 26)
            taken[i] = true;
    }
    int preferred = -1;
    for (int i = 0; i < 26; ++i) {
        if (taken[i])
            continue;
        driveLetter->addItem(letterText(QLatin1Char(char('a' + i))));
        // The first free letter from d on is preselected. If a to d are taken, e is chosen; if
        // only a to c are free, the first item stays current.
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
    // Keeps Enter in the folder field going to the default Connect button rather than Browse.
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
    // Plain text, so a path or address containing '<' is never read as markup.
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
    // The dialog closes only when connectDrive succeeds; on failure it stays open showing the
    // reason.
    connect(connectButton, &QPushButton::clicked, this, [this] {
        if (connectDrive())
            accept();
    });
    connect(cancelButton, &QPushButton::clicked, this, &NetworkDriveDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // With no free letter, Connect is disabled from the start.
    if (driveLetter->count() == 0) {
        setMessage(QStringLiteral("Every drive letter is in use."));
        connectButton->setEnabled(false);
    }
    folder->setFocus();
}

NetworkDriveDialog::~NetworkDriveDialog()
{
    // A gio call still waiting in runGio's loop is killed when the dialog goes.
    if (m_running)
        m_running->kill();
}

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
    // With no letters listed this is a null QChar, which connectDrive refuses.
    return t.isEmpty() ? QChar() : t.at(0);
}

bool NetworkDriveDialog::chooseLetter(QChar letter)
{
    // Lower-cased to match the "x:" items; a taken letter or a non-letter returns false.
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
    // A share address or empty text is not a local folder, so browsing starts at home.
    if (start.isEmpty() || isShareAddress(start))
        start = QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Choose the folder for the drive"), start);
    if (!chosen.isEmpty())
        folder->setText(chosen);
}

void NetworkDriveDialog::reject()
{
    // m_cancelled is set before the kill so that runGio treats the end as a cancel and reports no
    // error.
    if (m_running) {
        m_cancelled = true;
        m_running->kill();
    }
    QDialog::reject();
}

void NetworkDriveDialog::setBusy(bool busy)
{
    // Cancel is left enabled so a slow mount can still be stopped.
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
    // Takes the first line that starts exactly with the key; the rest of the line is decoded as a
    // file name.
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
        // davs addresses are matched against entries whose type begins with "dav".
        const QString base = scheme == QLatin1String("davs") ? QStringLiteral("dav") : scheme;
        if (!type.startsWith(base))
            continue;
        QMap<QString, QString> keys;
        for (const QString &kv : entry.mid(colon + 1).split(QLatin1Char(','))) {
            const int eq = kv.indexOf(QLatin1Char('='));
            if (eq > 0)
                keys.insert(kv.left(eq).toLower(), QUrl::fromPercentEncoding(kv.mid(eq + 1).toUtf8()));
        }
        // A "server" key wins over a "host" key.
        const QString server = keys.value(QStringLiteral("server"), keys.value(QStringLiteral("host")));
        if (server.compare(host, Qt::CaseInsensitive) != 0)
            continue;
        QStringList left = parts;
        // An entry with a share key must match the first path part, which is then removed; an
        // entry without one keeps the whole path.
        if (keys.contains(QStringLiteral("share"))) {
            if (left.isEmpty() || left.first().compare(keys.value(QStringLiteral("share")), Qt::CaseInsensitive) != 0)
                continue;
            left.removeFirst();
        }
        ++matches;
        found = root + QLatin1Char('/') + entry;
        rest = left;
    }
    // Zero or several fitting entries give an empty result, so no guess is made between
    // candidates.
    if (matches != 1)
        return QString();
    return rest.isEmpty() ? found : found + QLatin1Char('/') + rest.join(QLatin1Char('/'));
}

bool NetworkDriveDialog::runGio(const QStringList &args, int timeoutMs, bool cLocale, QByteArray *out,
                                QString *error)
{
    QProcess proc;
    proc.setProgram(gioProgram());
    proc.setArguments(args);
    // The C locale keeps the "local path: " key in English for localPathFromInfo.
    if (cLocale) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
        proc.setProcessEnvironment(env);
    }
    proc.start(QIODevice::ReadWrite);
    if (!proc.waitForStarted(10000)) {
        *error = QStringLiteral("%1 could not be started.").arg(gioProgram());
        return false;
    }
    // Questions (a user name, a password) get no answer: gio then gives up.
    proc.closeWriteChannel();

    // The nested loop ends on gio's finish or on the timer while the dialog keeps handling events,
    // so Cancel reaches reject.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    m_running = &proc;
    m_cancelled = false;
    timer.start(timeoutMs);
    // If gio has already ended, the loop would have nothing to quit it.
    if (proc.state() != QProcess::NotRunning)
        loop.exec();
    m_running = nullptr;

    // Still running after the loop means a timeout or a cancel: gio is killed and given up to 3
    // seconds to end. A 60000 ms limit reads "no answer within 60 seconds."
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        proc.waitForFinished(3000);
        if (!m_cancelled) {
            *error = QStringLiteral("no answer within %1 seconds.").arg(timeoutMs / 1000);
            return false;
        }
    }
    // A cancel returns false with an empty error; callers check m_cancelled and show nothing.
    if (m_cancelled) {
        *error = QString();
        return false;
    }
    if (out)
        *out = proc.readAllStandardOutput();
    // A crash or non-zero exit reports gio's stderr, stripped of the prefixes for args.last(), the
    // address. If nothing is left, the exit code is given instead.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        *error = gioComplaint(proc.readAllStandardError(), args.last());
        if (error->isEmpty())
            *error = QStringLiteral("gio ended with status %1.").arg(proc.exitCode());
        return false;
    }
    return true;
}

// The local folder of a share: already connected, or connected now.
std::optional<QString> NetworkDriveDialog::shareFolder(const QString &address)
{
    // Without an executable gio nothing is run, and the user is pointed to the file manager.
    if (!QFileInfo(gioProgram()).isExecutable()) {
        setMessage(QStringLiteral("Network shares cannot be connected here: %1 is not installed. Connect "
                                  "the share with your file manager and choose its folder instead.")
                       .arg(gioProgram()));
        return std::nullopt;
    }
    QByteArray info;
    QString error;
    // A share that is already connected answers gio info with its local path and is used as it is.
    // Otherwise the code goes on to mount.
    if (runGio({QStringLiteral("info"), QStringLiteral("--"), address}, 15000, true, &info, &error)) {
        const QString local = localPathFromInfo(info);
        if (!local.isEmpty())
            return local;
    }
    if (m_cancelled)
        return std::nullopt;

    setMessage(QStringLiteral("Connecting %1 ...").arg(address));
    // Controls are disabled only while the mount runs, because it may take up to
    // mountTimeoutSeconds.
    setBusy(true);
    const bool mounted = runGio({QStringLiteral("mount"), QStringLiteral("--"), address},
                                mountTimeoutSeconds() * 1000, false, nullptr, &error);
    setBusy(false);
    if (m_cancelled)
        return std::nullopt;
    if (!mounted) {
        setMessage(QStringLiteral("Could not connect %1: %2\nShares that ask for a name and password can be "
                                  "connected in the file manager first; then choose their folder here.")
                       .arg(address, error));
        return std::nullopt;
    }

    // Asks again after the mount. If gio info gives no local path, the gvfs folder is searched;
    // only when both fail is the message shown.
    if (runGio({QStringLiteral("info"), QStringLiteral("--"), address}, 15000, true, &info, &error)) {
        const QString local = localPathFromInfo(info);
        if (!local.isEmpty())
            return local;
    }
    if (m_cancelled)
        return std::nullopt;
    const QString local = findInGvfs(gvfsRoot(), address);
    if (!local.isEmpty())
        return local;
    setMessage(QStringLiteral("%1 is connected, but its folder on this computer could not be found "
                              "(gvfsd-fuse may not be running). Choose the share's folder under %2 instead.")
                   .arg(address, gvfsRoot()));
    return std::nullopt;
}

bool NetworkDriveDialog::mapFolder(QChar letter, const QString &hostFolder)
{
    const QFileInfo fi(hostFolder);
    // The folder must exist and be a directory before fs().addDrive is tried.
    if (!fi.exists()) {
        setMessage(QStringLiteral("The folder %1 does not exist.").arg(hostFolder));
        return false;
    }
    if (!fi.isDir()) {
        setMessage(QStringLiteral("%1 is not a folder.").arg(hostFolder));
        return false;
    }
    // The path handed over is absolute and cleaned, so "/home/ann/../ann/docs/" becomes
    // "/home/ann/docs", in file-name encoding.
    const QByteArray host = QFile::encodeName(QDir::cleanPath(fi.absoluteFilePath()));
    if (!fs().addDrive(letter, host)) {
        setMessage(QStringLiteral("Drive %1 could not be mapped to %2.").arg(letterText(letter), hostFolder));
        return false;
    }
    // m_mapped changes only on success; a failed call leaves the previous value.
    m_mapped = host;
    setMessage(QString());
    return true;
}

bool NetworkDriveDialog::connectDrive()
{
    const QChar letter = chosenLetter();
    if (letter.isNull()) {
        setMessage(QStringLiteral("Every drive letter is in use."));
        return false;
    }
    // A letter for which fs().hostRoot gives a value is refused, even though it was listed as
    // free.
    if (fs().hostRoot(letter)) {
        setMessage(QStringLiteral("Drive %1 is already in use. Choose another letter.").arg(letterText(letter)));
        return false;
    }
    const QString text = folder->text().trimmed();
    if (text.isEmpty()) {
        setMessage(QStringLiteral("Type a folder, or a network share such as smb://server/share."));
        return false;
    }

    QString hostFolder;
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    // The order matters: share addresses first, then file URLs, drive paths and home paths. Any
    // other "://" text and relative paths are refused, and absolute paths are used as typed.
    if (isShareAddress(text)) {
        const auto local = shareFolder(text);
        if (!local)
            return false;
        hostFolder = *local;
    } else if (text.startsWith(QLatin1String("file://"))) {
        hostFolder = QUrl(text).toLocalFile();
    } else if (drivePath.match(text).hasMatch()) {
        QString why;
        // A drive path is turned into its host folder through the drive map.
        const auto host = fs().resolve(text, true, &why);
        if (!host) {
            setMessage(QStringLiteral("The folder %1 cannot be found.").arg(text));
            return false;
        }
        hostFolder = QFile::decodeName(host->full());
    } else if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/"))) {
        // "~" and "~/x" expand to the home folder; "~ann" reaches the not-absolute refusal.
        hostFolder = QDir::homePath() + text.mid(1);
    } else if (text.contains(QLatin1String("://"))) {
        setMessage(QStringLiteral("%1 is not a network share address. Type it like smb://server/share.").arg(text));
        return false;
    } else if (!QDir::isAbsolutePath(text)) {
        setMessage(QStringLiteral("Type the folder's full path, starting with /."));
        return false;
    } else {
        hostFolder = text;
    }
    return mapFolder(letter, hostFolder);
}

} // namespace tw
