// The text viewer: open the selected file into text1, lower its text, save a
// lowered copy in the application folder, clear the viewer.

#include "viewer.h"

#include "command_support.h"
#include "lowering.h"
#include "read_file.h"
#include "text_file.h"
#include "unique_fd.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

const QString &readyToLowerCaption()
{
    static const QString s = QStringLiteral("Covert ALL text to lower case?");
    return s;
}

const QString &readyToSaveCaption()
{
    static const QString s = QStringLiteral("Click this again to save these changes!");
    return s;
}

const QString &viewerHint()
{
    static const QString s = QStringLiteral("Click a file ONCE, then on the menu, select Open File to view.");
    return s;
}

void refuse(OpenVariant variant)
{
    const QString text = variant == OpenVariant::ViewFileButton
        ? QStringLiteral("Can not display this file in the text box. Please try that operation "
                         "again. HTML and TXT files are best.")
        : QStringLiteral("This is a large file or a Binary file. I can not display this file in "
                         "the text box. Please try that operation again. HTML and TXT files are "
                         "best.");
    dialogs().show(Message{text, std::nullopt, Buttons::OkCancel});
}

// Open a host file for reading. Only regular files count; a pipe or device
// is refused before anything waits on it.
UniqueFd openForReading(const QByteArray &hostPath)
{
    UniqueFd fd(::open(hostPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd)
        return fd;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return UniqueFd();
    return fd;
}

// Read the whole file, at most `limit` bytes; false on a read error or when
// the file holds more.
bool readAll(int fd, qsizetype limit, QByteArray *out)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_size > limit)
        return false;
    // Room for the CR LF an open last line gets.
    out->reserve(qsizetype(st.st_size) + 2);
    return readToEnd(fd, out, qsizetype(st.st_size), limit);
}

// A reason as a sentence of the message: the system's words come without a
// full stop.
QString sentence(QString reason)
{
    reason = reason.trimmed();
    if (reason.isEmpty())
        return QStringLiteral("The file could not be written.");
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')))
        reason += QLatin1Char('.');
    return reason;
}

QString reasonFromErrno(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// True when the host file is one of the program's own: the program file
// itself or its click sound. A save must never replace them (the program
// would no longer start, or would play no click).
bool isProgramFile(const QByteArray &hostPath)
{
    struct stat target;
    if (::stat(hostPath.constData(), &target) != 0)
        return false;
    const QByteArray app = FileSystem::applicationHostFolder();
    for (const QByteArray &own : {QByteArray("/proc/self/exe"), QByteArray(app + "/click.wav")}) {
        struct stat st;
        if (::stat(own.constData(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// Write the text as `name` in the host folder through a temporary file that
// replaces the target only once it is completely written. Returns an empty
// string on success, else why the file was not written.
QString writeTarget(const SaveFolder &folder, const QString &name, const QString &text, TextEncoding encoding)
{
    // With no entry selected the target is the folder followed by "\" alone.
    if (name.isEmpty())
        return QStringLiteral("No file is selected in the file list, so there is no file name to "
                              "save under.");
    const QByteArray bytes = name.toUtf8();
    if (bytes.contains('/') || bytes.contains('\0') || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The name cannot be used for a file.");
    if (!folder.applicationFolder && !QDir().mkpath(QFile::decodeName(folder.host)))
        return QStringLiteral("The folder ") + folder.shown + QStringLiteral(" cannot be made.");
    const QByteArray hostPath = folder.host.endsWith('/') ? QByteArray(folder.host + bytes) : QByteArray(folder.host + '/' + bytes);
    struct stat st;
    if (::stat(hostPath.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("A folder of that name is in the way.");
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("Something other than a file is in the way.");
        if (isProgramFile(hostPath))
            return QStringLiteral("That is one of Tarnwick's own files (the program or its click sound); "
                                  "saving over it would break the program.");
        if (::access(hostPath.constData(), W_OK) != 0)
            return QStringLiteral("The file there is read-only: ") + reasonFromErrno(errno);
    }

    QString unencodable;
    const QByteArray encoded = encodeText(text + QLatin1String("\r\n"), encoding, &unencodable);
    if (!unencodable.isEmpty())
        return QStringLiteral("The text holds characters that cannot be written in the file's "
                              "encoding (%1): %2")
            .arg(encodingName(encoding), unencodable);

    QSaveFile file(QFile::decodeName(hostPath));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(encoded) != encoded.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace

// ------------------------------------------------------------- open file
void openForViewing(ViewerRoles s, OpenVariant variant)
{
    if (variant == OpenVariant::ViewFileButton)
        bareClickCue();
    else
        clickCue();

    const QString box = s.controls.patternBoxText();
    if (!box.isEmpty())
        s.lists.setFilePattern(box);
    s.lists.setFilePattern(QStringLiteral("*.*"));

    const QString name = s.lists.selectedFile();
    if (name.isEmpty()) {
        refuse(variant);
        return;
    }
    const QString fullPath = joinSingle(s.lists.treePath(), name);
    // A name that is not valid text is shown escaped and cannot be opened
    // by it: say which file was left alone, not that it is binary.
    for (int i = 0, count = s.lists.fileCount(); i < count; ++i) {
        const FolderEntry e = s.lists.fileEntry(i);
        if (e.name == name && !e.usable) {
            detail::noticeUnusable({fullPath}, false);
            return;
        }
    }
    const auto host = fs().resolve(fullPath);
    if (!host || host->name.isEmpty()) {
        refuse(variant);
        return;
    }
    UniqueFd fd = openForReading(host->full());
    if (!fd) {
        refuse(variant);
        return;
    }
    if (variant != OpenVariant::ViewFileButton)
        s.controls.setLabel9Visible(true);

    // A character takes at most three bytes of a file, in either encoding:
    // a longer file cannot fit.
    const qsizetype capacity = s.text.textCapacity();
    QByteArray bytes;
    const bool read = readAll(fd.get(), 3 * capacity, &bytes);
    fd.reset();
    if (!read) {
        refuse(variant);
        return;
    }
    auto shown = shownText(std::move(bytes), capacity);
    if (!shown) {
        refuse(variant);
        return;
    }
    s.text.setText(shown->text);
    s.controls.viewerState().encoding = shown->encoding;

    // The next click on Label9 lowers this text: text1 may get the lowered
    // text ready meanwhile, so the click does not wait for it.
    if (s.controls.label9Caption() != readyToSaveCaption()) {
        s.text.prepareText([text = shown->text] {
            QString lower = text;
            lowerInPlace(lower);
            return lower;
        });
    }
}

// ----------------------------------------------------- lower and save
void lowerStep(ViewerRoles s)
{
    clickCue();
    if (s.controls.label9Caption() == readyToSaveCaption()) {
        save_file(s);
        return;
    }
    QString text = s.text.text();
    lowerInPlace(text);
    s.text.setText(text);
    s.controls.setLabel9Caption(readyToSaveCaption());
}

SaveFolder saveFolder(const QByteArray &applicationHost)
{
    SaveFolder f;
    f.host = applicationHost;
    f.applicationFolder = true;
    if (applicationHost.isEmpty() || ::access(applicationHost.constData(), W_OK) != 0) {
        // An installed copy: its folder belongs to the system.
        f.host = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            + "/tarnwick";
        f.applicationFolder = false;
        QDir().mkpath(QFile::decodeName(f.host));
    }
    const auto drivePath = fs().toDrivePath(f.host);
    // A folder the drive letters cannot reach is named by its host path.
    f.drivePath = drivePath && fs().resolve(*drivePath).has_value();
    f.shown = f.drivePath ? *drivePath : QFile::decodeName(f.host);
    return f;
}

void save_file(ViewerRoles s)
{
    bareClickCue();
    const SaveFolder folder = saveFolder();
    const QString name = s.lists.selectedFile();
    QString target;
    if (folder.drivePath)
        target = joinSingle(folder.shown, name);
    else
        target = folder.shown.endsWith(QLatin1Char('/')) ? QString(folder.shown + name)
                                                         : QString(folder.shown + QLatin1Char('/') + name);
    if (question(QStringLiteral("Save the lowered case text file as  ") + target
                 + QStringLiteral(" ?"))
        != Answer::Yes) {
        clearCommand(s);
        if (processEnded())
            return;
        bareClickCue();
        return;
    }

    const QString why = writeTarget(folder, name, s.text.text(), s.controls.viewerState().encoding);
    if (!why.isEmpty()) {
        // Nothing was written: the text and the viewer's state stay, so the
        // user can pick another name or folder and click again.
        notice(QStringLiteral("The lowered case file could not be saved as ") + target
               + QStringLiteral(". ") + sentence(why)
               + QStringLiteral(" Nothing was written; the text is still in the text box."));
        return;
    }

    notice(QStringLiteral("The lowered case file was saved as ") + target + QStringLiteral(" in the ")
           + folder.shown
           + QStringLiteral(" directory. You now have the option of copying it over the original, "
                            "or deleteting it."));
    bareClickCue();
    clearCommand(s);
    if (processEnded())
        return;
    // The lists can only go to a folder that has a drive path.
    if (folder.drivePath
        && question(QStringLiteral("Jump to ") + folder.shown + QStringLiteral(" ?")) == Answer::Yes) {
        go_to_appPath(s.lists, folder.shown);
        return;
    }
    bareClickCue();
}

void go_to_appPath(NavigationLists &s, const QString &folder)
{
    const QString appFolder = folder.isEmpty() ? fs().applicationFolder() : folder;
    // The lists are pointed at the folder anyway; a failure to make it
    // current shows there.
    (void)fs().changeDrive(appFolder);
    (void)fs().changeFolder(appFolder);
    s.setTreePath(appFolder);
    s.setFilePath(appFolder);
    listRefresh(s);
    clickCue();
}

void clearCommand(ViewerRoles s)
{
    s.progress.setBorder(MenuLabel::Label5, true);
    Pause(0.04f);
    if (processEnded())
        return;
    s.text.setText(QStringLiteral(" "));
    Pause(0.5f);
    if (processEnded())
        return;
    s.text.setText(viewerHint());
    s.controls.hideLowertxtAndSaveMe();
    s.controls.setLabel9Caption(readyToLowerCaption());
    s.controls.setLabel9Visible(false);
    s.controls.viewerState().encoding = TextEncoding::System;
    clickCue();
    s.progress.setBorder(MenuLabel::Label5, false);
}

void lowertxtCommand(TextView &s)
{
    clickCue();
    s.setText(lowered(s.text()));
}

// ------------------------------------------------------ hidden handlers
QString patternBoxKey(const QString &typed)
{
    return lowered(typed);
}

void patternBoxLostFocus(NavigationLists &s, const QString &boxText)
{
    QString pattern = boxText.isEmpty() ? QStringLiteral("*.*") : boxText;
    const qsizetype blank = pattern.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        pattern.truncate(blank);
    if (pattern.isEmpty())
        pattern = QStringLiteral("*.*");
    s.setFilePattern(pattern);
}

void text1Drop(TextView &s, const QString *droppedTextBoxText)
{
    if (droppedTextBoxText)
        s.setText(*droppedTextBoxText);
    s.setText(lowered(s.text()));
}

} // namespace tw
