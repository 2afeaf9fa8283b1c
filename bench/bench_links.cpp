// bench_links: `tarnwick-site check --links` and `apply --links` on a
// generated site, side by side with grep reading the same pages, and the
// link scanner checked against gumbo on every page of that site.
//
//   build/bench/bench_links [pages] [runs] [folder]
//   defaults: 10000 pages, 3 runs, /dev/shm/tw-bench-links (tmpfs)
//
// The site: pages/100 folders of 100 pages (dir_0/page_0.html ...), about
// 10 KB each with 60 links in upper case (../DIR_3/PAGE_345.HTML,
// ../IMAGES/ICON_4.GIF) to files named in lower case, so that check finds
// every link broken and apply rewrites every page. Each run starts from a
// fresh copy of the site; journals go to the same tmpfs.

#include "gumbo_reference.h"
#include "links_testpages.h"

#include "html_scanner.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Run {
    double wall = 0;     // s
    double cpu = 0;      // user + system, s
    long maxRssKb = 0;
    int status = -1;
};

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs a program with standard output to /dev/null; its time and peak
// memory from wait4.
Run runProcess(const QList<QByteArray> &args)
{
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid;
    Run r;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    r.wall = double(clock.nsecsElapsed()) / 1e9;
    r.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    r.maxRssKb = ru.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void writeFile(const QByteArray &path, const QByteArray &bytes)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        std::exit(2);
    }
}

// The generated site; returns its bytes.
qint64 makeSite(const QByteArray &root, int pages)
{
    qint64 bytes = 0;
    QDir().mkpath(QString::fromLocal8Bit(root + "/images"));
    QDir().mkpath(QString::fromLocal8Bit(root + "/css"));
    QDir().mkpath(QString::fromLocal8Bit(root + "/js"));
    for (int k = 0; k < 10; ++k)
        writeFile(root + "/images/icon_" + QByteArray::number(k) + ".gif", "GIF89a");
    writeFile(root + "/css/site.css", "body { background: url(../IMAGES/BACK.GIF) }\n");
    writeFile(root + "/images/back.gif", "GIF89a");
    writeFile(root + "/js/menu.js", "var menu = 1;\n");
    for (int p = 0; p < pages; ++p) {
        const QByteArray folder = root + "/dir_" + QByteArray::number(p / 100);
        if (p % 100 == 0)
            QDir().mkpath(QString::fromLocal8Bit(folder));
        const QByteArray page = tw::links::test::sitePage(p, pages, 60);
        bytes += page.size();
        writeFile(folder + "/page_" + QByteArray::number(p) + ".html", page);
    }
    return bytes;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const QByteArray base = argc > 3 ? QByteArray(argv[3]) : QByteArray("/dev/shm/tw-bench-links");
    const QByteArray master = base + "/master";
    const QByteArray site = base + "/site";
    const QByteArray state = base + "/state";
    const QByteArray program = TW_SITE_PROGRAM;

    runProcess({"rm", "-rf", base});
    const qint64 bytes = makeSite(master, pages);
    setenv("XDG_STATE_HOME", state.constData(), 1);
    std::printf("site: %d pages, %.1f MB, 60 links a page, on %s\n", pages, double(bytes) / 1e6, base.constData());

    // The scanner against gumbo on every page, and each one's pace.
    {
        qint64 scannerNs = 0, gumboNs = 0, values = 0;
        int differ = 0;
        QElapsedTimer t;
        for (int p = 0; p < pages; ++p) {
            QFile f(QString::fromLocal8Bit(master + "/dir_" + QByteArray::number(p / 100) + "/page_"
                                           + QByteArray::number(p) + ".html"));
            f.open(QIODevice::ReadOnly);
            const QByteArray page = f.readAll();
            std::vector<tw::links::HtmlValue> ours;
            t.start();
            tw::links::scanHtml(page, ours);
            scannerNs += t.nsecsElapsed();
            t.start();
            const std::vector<tw::links::HtmlValue> theirs = tw::links::test::gumboValues(page);
            gumboNs += t.nsecsElapsed();
            values += qint64(ours.size());
            bool same = ours.size() == theirs.size();
            for (size_t k = 0; same && k < ours.size(); ++k)
                same = ours[k].offset == theirs[k].offset && ours[k].length == theirs[k].length
                    && ours[k].kind == theirs[k].kind;
            if (!same)
                ++differ;
        }
        std::printf("scanner vs gumbo: %d of %d pages differ (%lld values); one core: scanner %.0f MB/s, gumbo %.0f MB/s\n",
                    differ, pages, static_cast<long long>(values), double(bytes) / (double(scannerNs) / 1e9) / 1e6,
                    double(bytes) / (double(gumboNs) / 1e9) / 1e6);
        if (differ)
            return 1;
    }

    std::vector<double> grepWall, grepCpu, checkWall, checkCpu, applyWall, applyCpu;
    long checkRss = 0, applyRss = 0;
    for (int r = 0; r < runs; ++r) {
        runProcess({"rm", "-rf", site, state});
        runProcess({"cp", "-a", master, site});
        // Warm: the page cache is tmpfs itself; run each once in turn.
        const Run g = runProcess({"grep", "-rhoE", "(href|src)=\"[^\"]*\"", site});
        const Run c = runProcess({program, "check", "--links", site});
        const Run a = runProcess({program, "apply", "--links", "--yes", site});
        if (c.status != 1 || a.status != 0) {
            std::fprintf(stderr, "unexpected exit: check %d, apply %d\n", c.status, a.status);
            return 1;
        }
        grepWall.push_back(g.wall);
        grepCpu.push_back(g.cpu);
        checkWall.push_back(c.wall);
        checkCpu.push_back(c.cpu);
        applyWall.push_back(a.wall);
        applyCpu.push_back(a.cpu);
        checkRss = std::max(checkRss, c.maxRssKb);
        applyRss = std::max(applyRss, a.maxRssKb);
        std::printf("run %d: grep %.3f s (cpu %.3f), check --links %.3f s (cpu %.3f, %ld MB), apply --links %.3f s (cpu %.3f, %ld MB)\n",
                    r + 1, g.wall, g.cpu, c.wall, c.cpu, c.maxRssKb / 1024, a.wall, a.cpu, a.maxRssKb / 1024);
        // After apply, a second check finds nothing.
        if (r == 0) {
            const Run again = runProcess({program, "check", "--links", site});
            std::printf("check after apply: exit %d\n", again.status);
        }
    }
    const double gw = median(grepWall), cw = median(checkWall), aw = median(applyWall);
    std::printf("\nmedian of %d | wall | cpu\n", runs);
    std::printf("grep -rhoE            | %.3f s | %.3f s\n", gw, median(grepCpu));
    std::printf("check --links         | %.3f s | %.3f s  (%.2f x grep; peak %ld MB)\n", cw, median(checkCpu), cw / gw, checkRss / 1024);
    std::printf("apply --links --yes   | %.3f s | %.3f s  (%.2f x check; peak %ld MB)\n", aw, median(applyCpu), aw / cw, applyRss / 1024);
    // TW_BENCH_KEEP=1 keeps the site's master copy, to profile a run by hand.
    if (qEnvironmentVariableIntValue("TW_BENCH_KEEP") == 0)
        runProcess({"rm", "-rf", base});
    return 0;
}
