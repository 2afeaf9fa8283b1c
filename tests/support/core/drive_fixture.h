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
    // Create a file (parents made), with optional contents.
    void file(const QString &relative, const QByteArray &contents = QByteArray()) const;
    void folder(const QString &relative) const;
    // Map `letter` to a subfolder (created) of the temp folder.
    void addDrive(QChar letter, const QString &relative);
    // Names in a host folder, sorted, "." and ".." excluded.
    QStringList names(const QString &relative = QString()) const;
    // name -> contents of every regular file below the temp folder, for
    // "nothing lost, nothing replaced" checks.
    QStringList inventory() const;
    QTemporaryDir dir;
private:
    QList<DriveMapping> m_savedMap;
};

} // namespace tw::test
