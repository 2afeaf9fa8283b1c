#pragma once
// What the benchmarks share: a program run with its time and peak memory,
// the median of a series, and the upper-case test tree.

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bench {

struct ProcessRun {
    double wall = 0;     // seconds
    double cpu = 0;      // user + system seconds
    long maxRssKb = 0;   // peak resident set
    int status = -1;     // exit status; -1 when it did not exit
};

inline double monotonicSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs a program (looked for on PATH) with standard output to /dev/null;
// its wall and processor time and peak memory from wait4. Ends the
// benchmark when the program cannot be started.
inline ProcessRun runQuiet(const QList<QByteArray> &args)
{
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ProcessRun r;
    const double start = monotonicSeconds();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    r.wall = monotonicSeconds() - start;
    r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.maxRssKb = ru.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The median of a series (of an even count, the mean of the middle two).
template <typename Series>
double median(Series v)
{
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The test tree: 10 folders DIRnn, each with 10 SUBnn, each with `leaves`
// LEAFnnn, each holding 99 empty PAGEnn.HTML. Returns the number of
// entries made.
inline qint64 makeUpperCaseTree(const QByteArray &root, int leaves)
{
    qint64 n = 0;
    ::mkdir(root.constData(), 0755);
    char path[512];
    for (int a = 0; a < 10; ++a) {
        std::snprintf(path, sizeof path, "%s/DIR%02d", root.constData(), a);
        ::mkdir(path, 0755);
        ++n;
        for (int b = 0; b < 10; ++b) {
            std::snprintf(path, sizeof path, "%s/DIR%02d/SUB%02d", root.constData(), a, b);
            ::mkdir(path, 0755);
            ++n;
            for (int c = 0; c < leaves; ++c) {
                std::snprintf(path, sizeof path, "%s/DIR%02d/SUB%02d/LEAF%03d", root.constData(), a, b, c);
                ::mkdir(path, 0755);
                ++n;
                const size_t len = std::strlen(path);
                for (int f = 0; f < 99; ++f) {
                    std::snprintf(path + len, sizeof path - len, "/PAGE%02d.HTML", f);
                    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
                    if (fd < 0) {
                        std::perror(path);
                        std::exit(2);
                    }
                    ::close(fd);
                    ++n;
                }
                path[len] = 0;
            }
        }
    }
    return n;
}

} // namespace bench
