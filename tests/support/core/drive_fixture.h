#pragma once
// Test seams that need no display: temporary folders mapped as drive
// letters, and clocks that tests step.

#include "clock.h"
#include "filesystem.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace tw::test {

// A clock that moves `step` seconds at every reading, so a Pause of any
// length processes events a few times and returns at once in real time.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(double step = 0.25) : step(step) {}
    double now() override { t += step; return t; }
    double t = 1000.0;
    double step;
};

// A stepping clock that lets a test act at every reading, that is, inside
// every Pause.
class WatchingClock : public SteppingClock {
public:
    std::function<void()> onRead;
    double now() override
    {
        const double t = SteppingClock::now();
        if (onRead)
            onRead();
        return t;
    }
};

// A temporary folder mapped as drive letters: c: is the folder itself,
// other letters may be added with addDrive. Restores the previous map and
// current folders on destruction.
class DriveFixture {
public:
    DriveFixture();
    ~DriveFixture();
    bool isValid() const { return dir.isValid(); }
    QByteArray host(const QString &relative = QString()) const;   // host path under the temp folder
    QString hostStr(const QString &relative = QString()) const { return QString::fromUtf8(host(relative)); }
    // Create a file (parents made), with optional contents. A file that
    // cannot be made or written ends the test program at once with the
    // reason: a test must never go on with a fixture it does not have.
    void file(const QString &relative, const QByteArray &contents = QByteArray()) const;
    void folder(const QString &relative) const;
    // Map `letter` to a subfolder (created) of the temp folder.
    void addDrive(QChar letter, const QString &relative);
    // Names in a host folder, sorted, "." and ".." excluded.
    QStringList names(const QString &relative = QString()) const;
    // name -> contents of every regular file below the temp folder, for
    // "nothing lost, nothing replaced" checks. Folders are read with
    // readdir on the names' bytes, so names that are not valid UTF-8 are
    // there too (escaped); a symbolic link is listed with its target, not
    // followed.
    QStringList inventory() const;
    QTemporaryDir dir;
private:
    QList<DriveMapping> m_savedMap;
};

// A read-only bind mount of a host file or folder onto `target` (a file or
// folder of the same kind), undone when it goes. The superuser ignores
// permission bits but not a read-only mount, so this is how tests show
// "cannot be written" when they run as root. When it cannot be made,
// isMounted() is false and why() says why (the test then skips).
class ReadOnlyBind {
public:
    ReadOnlyBind(const QString &source, const QString &target);
    ~ReadOnlyBind();
    ReadOnlyBind(const ReadOnlyBind &) = delete;
    ReadOnlyBind &operator=(const ReadOnlyBind &) = delete;
    bool isMounted() const { return m_mounted; }
    QString why() const { return m_why; }
private:
    QString m_target;
    bool m_mounted = false;
    QString m_why;
};

// While it lives, the calling thread works without the superuser's right
// to read and write past permission bits (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH leave its effective set), so a folder with mode 0
// cannot be read, as for any other user. isActive() is false (and why()
// says why) when the thread never had those rights or cannot drop them.
class WithoutOverride {
public:
    WithoutOverride();
    ~WithoutOverride();
    WithoutOverride(const WithoutOverride &) = delete;
    WithoutOverride &operator=(const WithoutOverride &) = delete;
    bool isActive() const { return m_active; }
    QString why() const { return m_why; }
private:
    bool m_active = false;
    QString m_why;
    unsigned m_saved[2] = {0, 0};
};

} // namespace tw::test
