/*
 * Maps a fresh folder as drive c and hands the tests helpers that build, list and inventory files
 * under it. The constructor saves the file system's drive map and the destructor puts it back, so
 * a test's drives end with the fixture. The inventory reads folders with raw readdir and lstat, so
 * every name counts, valid UTF-8 or not, and links are listed rather than followed. ReadOnlyBind
 * and WithoutOverride each change the system for their lifetime and undo it on destruction. When
 * that is not possible they only record why in m_why.
 */
#include "drive_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::test {

DriveFixture::DriveFixture()
{
    // Saved before the map is replaced and given back in the destructor; until then c points at
    // dir.
    m_savedMap = fs().driveMap();
    QList<DriveMapping> map;
    map << DriveMapping{QLatin1Char('c'), QFile::encodeName(dir.path())};
    fs().setDriveMap(map);
}

DriveFixture::~DriveFixture()
{
    fs().setDriveMap(m_savedMap);
}

QByteArray DriveFixture::host(const QString &relative) const
{
    QByteArray p = QFile::encodeName(dir.path());
    // An empty relative gives the fixture's root folder itself.
    if (!relative.isEmpty())
        p += '/' + relative.toUtf8();
    return p;
}

void DriveFixture::file(const QString &relative, const QByteArray &contents) const
{
    const QString path = hostStr(relative);
    if (!QDir().mkpath(QFileInfo(path).path()))
        qFatal("DriveFixture: cannot make the folder of %s", qPrintable(path));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("DriveFixture: cannot make %s: %s", qPrintable(path), qPrintable(f.errorString()));
    // A short write or a failed flush ends the test run, since qFatal aborts.
    if (f.write(contents) != contents.size() || !f.flush())
        qFatal("DriveFixture: cannot write %s: %s", qPrintable(path), qPrintable(f.errorString()));
}

void DriveFixture::folder(const QString &relative) const
{
    if (!QDir().mkpath(hostStr(relative)))
        qFatal("DriveFixture: cannot make the folder %s", qPrintable(hostStr(relative)));
}

void DriveFixture::addDrive(QChar letter, const QString &relative)
{
    folder(relative);
    auto map = fs().driveMap();
    // Appended to the current map, so c and earlier drives stay mapped.
    map << DriveMapping{letter, host(relative)};
    fs().setDriveMap(map);
}

QStringList DriveFixture::names(const QString &relative) const
{
    QStringList out;
    const auto entries = FileSystem::listHostFolder(host(relative));
    // A folder that cannot be listed gives an empty list.
    if (entries) {
        for (const auto &e : *entries)
            out << e.name;
    }
    out.sort();
    return out;
}

namespace {

QByteArray readWhole(const QByteArray &path)
{
    QByteArray out;
    // O_NOFOLLOW keeps a link from being read through; a failed open gives the marker text instead
    // of contents.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return QByteArrayLiteral("<unreadable>");
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // An interrupted read is retried; 0 or any other error ends the loop with what was read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    ::close(fd);
    return out;
}

// Every regular file below `folder`, as "relative path = hex contents".
void collect(const QByteArray &folder, const QString &relative, QStringList &out)
{
    DIR *dir = ::opendir(folder.constData());   // readdir: every name, valid UTF-8 or not
    if (!dir)
        qFatal("DriveFixture: cannot read the folder %s", folder.constData());
    while (const struct dirent *d = ::readdir(dir)) {
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        const QString shown = relative.isEmpty() ? displayName(name)
                                                 : QString(relative + QLatin1Char('/') + displayName(name));
        struct stat st;
        // lstat, so a link is seen as a link, not as its target.
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            collect(path, shown, out);
        else if (S_ISREG(st.st_mode))
            out << shown.toLower() + QStringLiteral(" = ") + QString::fromLatin1(readWhole(path).toHex());
        else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            // readlink does not add a terminating zero, so only the n bytes it returned are used;
            // a failure gives an empty target.
            out << shown.toLower() + QStringLiteral(" -> ") + displayName(QByteArray(target, n > 0 ? n : 0));
        }
    }
    ::closedir(dir);
}

} // namespace

QStringList DriveFixture::inventory() const
{
    QStringList out;
    collect(host(), QString(), out);
    out.sort();
    return out;
}

ReadOnlyBind::ReadOnlyBind(const QString &source, const QString &target) : m_target(target)
{
    QProcess p;
    p.start(QStringLiteral("mount"), {QStringLiteral("--bind"), source, target});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_why = QStringLiteral("a read-only bind mount is not possible here: ")
            + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return;
    }
    // Set before the remount so that a failed remount below knows there is a mount to remove.
    m_mounted = true;
    p.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), target});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_why = QStringLiteral("the bind mount cannot be made read-only here: ")
            + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        QProcess::execute(QStringLiteral("umount"), {m_target});
        m_mounted = false;
    }
}

ReadOnlyBind::~ReadOnlyBind()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_target});
}

namespace {

struct CapData {
    __u32 effective, permitted, inheritable;
};

bool capabilities(bool set, CapData data[2])
{
    // Version 3 uses two data entries, one for capability bits 0–31 and one for 32–63.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

constexpr unsigned kOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

WithoutOverride::WithoutOverride()
{
    CapData data[2] = {};
    if (!capabilities(false, data)) {
        m_why = QStringLiteral("the thread's capabilities cannot be read");
        return;
    }
    // Without either right in effect there is nothing to drop, and the object stays inactive.
    if (!(data[0].effective & kOverride)) {
        m_why = QStringLiteral("this user has no right to read past permission bits: nothing to drop");
        return;
    }
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // Both bits are below 32, so only the first entry changes; the permitted set is left as it
    // was, which lets the destructor raise them again.
    data[0].effective &= ~kOverride;
    if (!capabilities(true, data)) {
        m_why = QStringLiteral("the thread's capabilities cannot be changed");
        return;
    }
    m_active = true;
}

WithoutOverride::~WithoutOverride()
{
    // Restores only the effective sets saved by the constructor, and only if it dropped something.
    if (!m_active)
        return;
    CapData data[2] = {};
    if (capabilities(false, data)) {
        data[0].effective = m_saved[0];
        data[1].effective = m_saved[1];
        capabilities(true, data);
    }
}

} // namespace tw::test
