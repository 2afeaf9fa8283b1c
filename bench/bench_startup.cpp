// Start-up time of the real program: from launching build/tarnwick to its
// first window being on screen, for command-line mode (the question) and for
// a plain start (the main window). Needs a display; run it as
//
//     xvfb-run -a build/bench/bench_startup [runs] [files] [bigFiles]
//
// (defaults: 15 runs; command-line mode is timed in a folder holding the
// named file alone and again beside `files` other files, 10000 by default).
// The program is launched with TARNWICK_STARTUP_PROBE set to the launch time;
// it prints the time at which its first window is exposed and ends there, so
// nothing is renamed.
//
// A plain start shows the folder it is started from; started in a folder
// that c: is mapped to (TARNWICK_DRIVES), it is timed in an empty folder and in one of `bigFiles`
// files (100000 by default), and beside it,
// in the same run, `ls` lists and sorts that folder (launch to exit, its
// output read through a pipe). The plain start's extra time in the big
// folder should be at most what `ls` takes.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Processor time (user + system) of the ended child processes so far, in ms.
double childrenCpuMs()
{
    rusage u;
    ::getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// One launch; the milliseconds the program reported, or -1.
double launch(const QString &program, const QStringList &args, const QString &folder, QString *title,
              const QString &drives = QString())
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_NO_SOUND"), QStringLiteral("1"));
    if (!drives.isEmpty())
        env.insert(QStringLiteral("TARNWICK_DRIVES"), drives);
    env.insert(QStringLiteral("TARNWICK_STARTUP_PROBE"), QString::number(monotonicNs()));
    p.setProcessEnvironment(env);
    p.start();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("startup "))) {
            const qsizetype bracket = line.indexOf(QLatin1Char('['));
            if (title)
                *title = line.mid(bracket);
            return line.mid(8, bracket - 9).toDouble();
        }
    }
    std::fprintf(stderr, "no start-up line from %s:\n%s\n", qPrintable(program), lines.join(QLatin1Char('\n')).toLocal8Bit().constData());
    return -1;
}

// A peer program: milliseconds from its launch to its exit, its output read
// through a pipe; -1 when it fails.
double launchPeer(const QString &program, const QStringList &args, const QString &folder, QString *note)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(folder);
    const qint64 start = monotonicNs();
    p.start();
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    const double ms = double(monotonicNs() - start) / 1e6;
    if (note)
        *note = QStringLiteral("(%1 lines)").arg(p.readAllStandardOutput().count('\n'));
    return ms;
}

struct Figures {
    double min = -1, median = -1, max = -1;
    double cpuMedian = -1;   // processor time of the launch, median
};

Figures series(const char *what, const QString &program, const QStringList &args, const QString &folder, int runs,
               bool peer = false, const QString &drives = QString())
{
    std::vector<double> ms, cpu;
    QString note;
    auto once = [&] {
        return peer ? launchPeer(program, args, folder, &note) : launch(program, args, folder, &note, drives);
    };
    once();   // warm the caches once, not counted
    for (int i = 0; i < runs; ++i) {
        const double before = childrenCpuMs();
        const double t = once();
        if (t < 0)
            return {};
        ms.push_back(t);
        cpu.push_back(childrenCpuMs() - before);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    const Figures f{ms.front(), ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2]};
    std::printf("%-44s min %7.1f  median %7.1f  max %7.1f ms  cpu %6.1f ms   %s%s\n", what, f.min, f.median,
                f.max, f.cpuMedian, peer ? "" : "window ", qPrintable(note));
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs a display: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const int files = argc > 2 ? std::max(0, atoi(argv[2])) : 10000;
    const int bigFiles = argc > 3 ? std::max(0, atoi(argv[3])) : 100000;
    const QString program = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tarnwick"));
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "%s not found: build the program first\n", qPrintable(program));
        return 1;
    }

    QTemporaryDir small, big;
    QFile(small.filePath(QStringLiteral("MYFILE.EXT"))).open(QIODevice::WriteOnly);
    QFile(big.filePath(QStringLiteral("MYFILE.EXT"))).open(QIODevice::WriteOnly);
    for (int i = 0; i < files; ++i)
        QFile(big.filePath(QStringLiteral("PAGE_%1.HTM").arg(i, 5, 10, QLatin1Char('0')))).open(QIODevice::WriteOnly);

    std::printf("%d runs each (after one warm-up run), launch to first window exposed\n", runs);
    series("command line, folder with 1 file", program, {QStringLiteral("MYFILE.EXT")}, small.path(), runs);
    series(qPrintable(QStringLiteral("command line, folder with %1 files").arg(files + 1)), program,
           {QStringLiteral("MYFILE.EXT")}, big.path(), runs);
    series("plain start (main window)", program, {}, small.path(), runs);

    // A plain start in an empty folder and in a large one, and ls beside it.
    QTemporaryDir empty, large;
    for (int i = 0; i < bigFiles; ++i)
        QFile(large.filePath(QStringLiteral("PAGE_%1.HTM").arg(i, 6, 10, QLatin1Char('0')))).open(QIODevice::WriteOnly);
    const QString bigLabel = QStringLiteral("folder with %1 files").arg(bigFiles);
    // A plain start shows the folder it is started from, here the root of
    // c:, which is mapped to the folder (z: to "/", where the application
    // folder is).
    auto drivesAt = [](const QString &folder) { return QStringLiteral("c=%1;z=/").arg(folder); };
    const Figures plainEmpty = series("plain start, empty folder", program, {}, empty.path(), runs, false,
                                      drivesAt(empty.path()));
    const Figures plainBig = series(qPrintable(QStringLiteral("plain start, ") + bigLabel), program, {}, large.path(),
                                    runs, false, drivesAt(large.path()));
    const Figures ls = series(qPrintable(QStringLiteral("ls, ") + bigLabel), QStringLiteral("ls"), {}, large.path(), runs, true);
    if (plainEmpty.median >= 0 && plainBig.median >= 0 && ls.median >= 0) {
        const double extra = plainBig.median - plainEmpty.median;
        const double extraCpu = plainBig.cpuMedian - plainEmpty.cpuMedian;
        std::printf("  => plain start's extra time in the large folder (medians): %.1f ms; ls: %.1f ms; "
                    "extra / ls %.2f (at most 1 wanted)\n", extra, ls.median, extra / ls.median);
        std::printf("     in processor time: extra %.1f ms; ls %.1f ms; extra / ls %.2f\n", extraCpu,
                    ls.cpuMedian, extraCpu / ls.cpuMedian);
    }
    return 0;
}
