// The batch rename over 10,000 upper-case file names, with every pause cut
// to nothing, against mmv lowering a fresh copy of the same files in the
// same run. Prints both times (median of the runs) and their ratio.
//
//   bench_batch [files] [runs]      (defaults: 10000 files, 3 runs)
//
// With TW_BENCH_PARTS set it also times the batch's parts one by one over
// the same number of files: the renames alone, text1 alone, the bar alone.

#include "commands.h"
#include "form1.h"
#include "lists.h"
#include "filesystem.h"
#include "services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tw;

namespace {

// Every reading is far past the last: each Pause returns at once.
class NoWaitClock : public Clock {
public:
    double now() override { return m_t += 1e6; }
private:
    double m_t = 0;
};

class SilentFeedback : public Feedback {
public:
    void playSound(const QByteArray &) override {}
    void beep() override {}
    void setPointer(Pointer) override {}
};

class YesDialogs : public DialogService {
public:
    Answer show(const Message &m) override { return m.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok; }
};

bool makeFiles(const QByteArray &folder, int count)
{
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/REPORT_%05d.HTM", i);
        const QByteArray path = folder + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// All names lower case and as many as were made.
bool allLowered(const QByteArray &folder, int count)
{
    const auto entries = FileSystem::listHostFolder(folder);
    if (!entries || int(entries->size()) != count)
        return false;
    for (const FolderEntry &e : *entries) {
        if (e.name != e.name.toLower())
            return false;
    }
    return true;
}

// Processor time (user + system) in ms of this process or of its waited-for
// children: on a machine shared with other work the wall time says more
// about the other work than about ours.
double cpuMs(int who)
{
    struct rusage u;
    ::getrusage(who, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const QString mmv = QStandardPaths::findExecutable(QStringLiteral("mmv"));
    if (mmv.isEmpty()) {
        std::fprintf(stderr, "mmv is not installed (apt-get install mmv)\n");
        return 2;
    }

    NoWaitClock clock;
    SilentFeedback feedback;
    YesDialogs dialogs;
    setClock(&clock);
    setFeedback(&feedback);
    setDialogs(&dialogs);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QByteArray root = QFile::encodeName(dir.path());
    fs().setDriveMap({DriveMapping{QLatin1Char('c'), root}});

    Form1 form;
    form.DiskDrv->setDrive(QLatin1Char('c'));

    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (int run = 0; run < runs; ++run) {
        const QByteArray a = root + "/Batch" + QByteArray::number(run);
        const QByteArray b = root + "/Mmv" + QByteArray::number(run);
        if (!makeFiles(a, files) || !makeFiles(b, files)) {
            std::fprintf(stderr, "cannot make the files\n");
            return 2;
        }
        // The user has the folder open; the batch's own work is timed.
        form.setTreePath(QStringLiteral("c:\\Batch") + QString::number(run));
        QElapsedTimer t;
        double c = cpuMs(RUSAGE_SELF);
        t.start();
        batchRename(form);
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        oursCpu.push_back(cpuMs(RUSAGE_SELF) - c);

        QProcess p;
        p.setWorkingDirectory(QFile::decodeName(b));
        p.setProgram(mmv);
        p.setArguments({QStringLiteral("-r"), QStringLiteral("*"), QStringLiteral("#l1")});
        p.setStandardInputFile(QProcess::nullDevice());
        c = cpuMs(RUSAGE_CHILDREN);
        t.restart();
        p.start();
        p.waitForFinished(-1);
        theirs.push_back(double(t.nsecsElapsed()) / 1e6);
        theirsCpu.push_back(cpuMs(RUSAGE_CHILDREN) - c);

        if (batch_refused() != 0 || !allLowered(a, files) || p.exitCode() != 0 || !allLowered(b, files)) {
            std::fprintf(stderr, "run %d: names not all lowered (batch_refused %d, mmv exit %d)\n", run,
                         batch_refused(), p.exitCode());
            return 1;
        }
        std::printf("run %d: wall: batch %.1f ms, mmv %.1f ms; processor: batch %.1f ms, mmv %.1f ms\n", run + 1,
                    ours.back(), theirs.back(), oursCpu.back(), theirsCpu.back());
    }

    if (!qEnvironmentVariableIsEmpty("TW_BENCH_PARTS")) {
        const QByteArray folder = root + "/Parts";
        if (!makeFiles(folder, files))
            return 2;
        form.setTreePath(QStringLiteral("c:\\Parts"));
        std::vector<QString> names;
        for (int i = 0; i < form.fileCount(); ++i)
            names.push_back(form.fileEntry(i).name);
        QElapsedTimer t;
        t.start();
        for (const QString &n : names)
            form.setText(n + n.toLower());
        const double text = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        for (int i = 0; i < files; ++i)
            form.showProgress(200 + 100 * i);
        form.hideProgress();
        const double bar = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        for (const QString &n : names)
            fs().rename(QStringLiteral("c:\\parts\\") + n, QStringLiteral("c:\\parts\\") + n.toLower());
        const double renames = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        for (int i = 0; i < 8; ++i)
            form.refreshFiles();
        const double lists = double(t.nsecsElapsed()) / 1e6 / 8;
        std::printf("parts: text1 %.1f ms, bar %.1f ms, renames %.1f ms, one file-list read %.1f ms\n", text, bar,
                    renames, lists);
    }

    const double o = median(ours), m = median(theirs);
    const double oc = median(oursCpu), mc = median(theirsCpu);
    std::printf("%d files, median of %d runs (goal: batch at most 2 x mmv)\n", files, runs);
    std::printf("  wall time:      batch %.1f ms, mmv %.1f ms, ratio %.2f\n", o, m, o / m);
    std::printf("  processor time: batch %.1f ms, mmv %.1f ms, ratio %.2f\n", oc, mc, oc / mc);
    setClock(nullptr);
    setFeedback(nullptr);
    setDialogs(nullptr);
    return 0;
}
