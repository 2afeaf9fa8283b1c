// bench_site: tarnwick-site against its peers on a whole tree, side by side
// in one run.
//
//   build/bench/bench_site [runs]          # default 5 runs
//   TW_BENCH_MILLION=0 build/bench/bench_site   # skip the 1,000,000-entry memory run
//
// The tree: 1,000 folders three levels deep (10 x 10 x 10), 99 files in
// each, every name in upper case: 100,110 entries, on tmpfs (/dev/shm).
//
//   apply   tarnwick-site apply --folders --yes DIR (journal included)
//   perl    find DIR -mindepth 1 -depth -print0 | xargs -0 rename -d 'y/A-Z/a-z/'
//   floor   site_rename_floor DIR (nftw deepest first, one rename() per entry)
//
//   check   tarnwick-site check --folders DIR
//   find    find DIR | wc -l
//
// Each run makes a fresh tree per contender, runs the contenders in turn
// (the order rotating from run to run), and checks afterwards that every
// name was lowered and none lost. Wall time and processor time (user +
// system of the process and its children, from wait4) per run, then the
// medians. Peak memory: the largest resident set (ru_maxrss) of check on a
// tree of 1,000,000 entries (10 x 10 x 100 folders, 99 files each).

#include "bench_support.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bench::median;
using Measure = bench::ProcessRun;

Measure runProgram(const QList<QByteArray> &args)
{
    return bench::runQuiet(args);
}

Measure runShell(const QByteArray &command)
{
    return runProgram({"/bin/sh", "-c", command});
}

qint64 g_count = 0, g_upper = 0;

int countEntry(const char *path, const struct stat *, int, struct FTW *ftw)
{
    if (ftw->level == 0)
        return 0;
    ++g_count;
    for (const char *p = path + ftw->base; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') {
            ++g_upper;
            break;
        }
    }
    return 0;
}

// Entries below root, and how many still hold an upper-case letter.
std::pair<qint64, qint64> survey(const QByteArray &root)
{
    g_count = g_upper = 0;
    nftw(root.constData(), countEntry, 64, FTW_PHYS);
    return {g_count, g_upper};
}

int removeEntry(const char *path, const struct stat *, int flag, struct FTW *)
{
    return flag == FTW_DP ? ::rmdir(path) : ::unlink(path);
}

void removeTree(const QByteArray &root)
{
    nftw(root.constData(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QByteArray site = TW_SITE_PROGRAM;
    const QByteArray floorProgram = TW_FLOOR_PROGRAM;
    struct stat st;
    const QByteArray base = (::stat("/dev/shm", &st) == 0 ? QByteArray("/dev/shm") : QByteArray("/tmp"))
        + "/tarnwick-bench-" + QByteArray::number(qint64(::getpid()));
    ::mkdir(base.constData(), 0755);
    setenv("XDG_STATE_HOME", QByteArray(base + "/state").constData(), 1);
    if (::system("command -v rename >/dev/null && command -v find >/dev/null") != 0) {
        std::fprintf(stderr, "bench_site: perl rename is missing (apt-get install rename)\n");
        return 2;
    }
    std::printf("tree on %s, %d runs\n", base.constData(), runs);

    struct Contender {
        const char *name;
        QList<double> wall, cpu;
    };
    Contender applyC{"apply", {}, {}}, perlC{"perl rename", {}, {}}, floorC{"floor", {}, {}};
    Contender *order[] = {&applyC, &perlC, &floorC};
    qint64 entries = 0;
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 3; ++k) {
            Contender *c = order[(run + k) % 3];
            const QByteArray root = base + "/site";
            entries = bench::makeUpperCaseTree(root, 10);
            ::sync();
            Measure m;
            if (c == &applyC)
                m = runProgram({site, "apply", "--folders", "--yes", root});
            else if (c == &perlC)
                m = runShell("find '" + root + "' -mindepth 1 -depth -print0 | xargs -0 rename -d 'y/A-Z/a-z/'");
            else
                m = runProgram({floorProgram, root});
            const auto [count, upper] = survey(root);
            if (m.status != 0 || count != entries || upper != 0) {
                std::fprintf(stderr, "bench_site: %s: exit %d, %lld entries of %lld, %lld not lowered\n", c->name,
                             m.status, (long long)count, (long long)entries, (long long)upper);
                return 1;
            }
            removeTree(root);
            c->wall << m.wall;
            c->cpu << m.cpu;
            std::printf("run %d  %-12s wall %6.3f s  cpu %6.3f s\n", run + 1, c->name, m.wall, m.cpu);
            std::fflush(stdout);
        }
    }

    // check against find | wc -l, on one tree.
    Contender checkC{"check", {}, {}}, findC{"find \\| wc -l", {}, {}};
    {
        const QByteArray root = base + "/site";
        bench::makeUpperCaseTree(root, 10);
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < 2; ++k) {
                const bool check = (run + k) % 2 == 0;
                const Measure m = check ? runProgram({site, "check", "--folders", root})
                                        : runShell("find '" + root + "' | wc -l");
                if (m.status != (check ? 1 : 0)) {
                    std::fprintf(stderr, "bench_site: %s: exit %d\n", check ? "check" : "find", m.status);
                    return 1;
                }
                Contender &c = check ? checkC : findC;
                c.wall << m.wall;
                c.cpu << m.cpu;
                std::printf("run %d  %-12s wall %6.3f s  cpu %6.3f s\n", run + 1, c.name, m.wall, m.cpu);
                std::fflush(stdout);
            }
        }
        removeTree(root);
    }

    std::printf("\n%lld entries, medians of %d runs\n\n", (long long)entries, runs);
    std::printf("| | wall | processor | wall / floor | processor / floor |\n|---|---|---|---|---|\n");
    for (Contender *c : {&applyC, &perlC, &floorC}) {
        std::printf("| %s | %.3f s | %.3f s | %.2f | %.2f |\n", c->name, median(c->wall), median(c->cpu),
                    median(c->wall) / median(floorC.wall), median(c->cpu) / median(floorC.cpu));
    }
    std::printf("\n| | wall | processor | wall / find | processor / find |\n|---|---|---|---|---|\n");
    for (Contender *c : {&checkC, &findC}) {
        std::printf("| %s | %.3f s | %.3f s | %.2f | %.2f |\n", c->name, median(c->wall), median(c->cpu),
                    median(c->wall) / median(findC.wall), median(c->cpu) / median(findC.cpu));
    }

    const char *million = std::getenv("TW_BENCH_MILLION");
    if (!million || std::strcmp(million, "0") != 0) {
        const QByteArray root = base + "/million";
        const qint64 n = bench::makeUpperCaseTree(root, 100);
        const QByteArray empty = base + "/empty";
        ::mkdir(empty.constData(), 0755);
        const Measure idle = runProgram({site, "check", "--folders", empty});
        const Measure m = runProgram({site, "check", "--folders", root});
        const Measure f = runShell("find '" + root + "' | wc -l");
        std::printf("\ncheck of %lld entries: peak resident %.1f MB (%.0f bytes per entry; %.1f MB with an empty folder), "
                    "wall %.2f s, find | wc -l %.2f s\n",
                    (long long)n, double(m.maxRssKb) / 1024.0, double(m.maxRssKb) * 1024.0 / double(n),
                    double(idle.maxRssKb) / 1024.0, m.wall, f.wall);
        removeTree(root);
        ::rmdir(empty.constData());
    }
    removeTree(base);
    return 0;
}
