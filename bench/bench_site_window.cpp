// bench_site_window: the site window on the 100,000-entry tree of the
// tarnwick-site benchmark, beside tarnwick-site itself in the same run.
//
//   build/bench/bench_site_window [runs]        # default 3 runs, offscreen unless QT_QPA_PLATFORM says otherwise
//
// The tree: 1,000 folders three levels deep (10 x 10 x 10), 99 files in
// each, every name in upper case: 100,110 entries, on tmpfs (/dev/shm).
//
// Per run, with the window shown and a 10 ms timer ticking in its event
// loop (the longest gap between two ticks is how long the window stalled):
//   check    Check with "Folders too": wall time; from the end of the scan
//            to the first rows in the table; the longest gap during it
//   sort     sorting the 100,110 rows by each column (the click on a header:
//            the model's sort and the view's layout), the slowest column
//   lower    Lower (confirmation answered Yes): wall time and longest gap
//   undo     Undo of it: wall time and longest gap
// and the peer on a fresh tree of its own:
//   tarnwick-site check --folders DIR, tarnwick-site apply --folders --yes DIR
// Every run checks that Lower lowered every name and Undo gave them back.

#include "bench_support.h"
#include "changes_model.h"
#include "services.h"
#include "site_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class YesDialogs : public tw::DialogService {
public:
    tw::Answer show(const tw::Message &m) override
    {
        return m.buttons == tw::Buttons::YesNo ? tw::Answer::Yes : tw::Answer::Ok;
    }
};

void removeTree(const QByteArray &root)
{
    ::nftw(root.constData(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 64,
           FTW_DEPTH | FTW_PHYS);
}

// Names below root that hold an upper-case letter.
qint64 upperNames(const QByteArray &root)
{
    static qint64 count;
    count = 0;
    ::nftw(root.constData(), [](const char *p, const struct stat *, int, struct FTW *ftw) {
        if (ftw->level > 0) {
            for (const char *c = p + ftw->base; *c; ++c) {
                if (*c >= 'A' && *c <= 'Z') {
                    ++count;
                    break;
                }
            }
        }
        return 0;
    }, 64, FTW_PHYS);
    return count;
}

qint64 threadCpuNs()
{
    timespec ts;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest gap between two ticks of a 10 ms timer while it runs.
class TickWatch {
public:
    TickWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestCpu = cpu - m_lastCpu;
            }
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return m_longest / 1e6;
    }
    // Processor time the window's thread spent within that longest gap: the
    // rest of the gap it waited for a processor (a busy machine).
    double longestCpuMs() const { return m_longestCpu / 1e6; }
private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

double runJob(tw::SiteWindow &w, const std::function<void()> &start, TickWatch &ticks, double *longestGap,
              double *longestGapCpu)
{
    QSignalSpy finished(&w, &tw::SiteWindow::finished);
    QElapsedTimer t;
    ticks.start();
    t.start();
    start();
    if (!finished.wait(600000)) {
        std::fprintf(stderr, "the job did not end\n");
        std::exit(2);
    }
    const double ms = t.nsecsElapsed() / 1e6;
    *longestGap = ticks.stopMs();
    *longestGapCpu = ticks.longestCpuMs();
    return ms;
}

double runProgram(const QString &program, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() > 1) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(2);
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray base = "/dev/shm/tw-bench-site-window-" + QByteArray::number(::getpid());
    ::mkdir(base.constData(), 0755);
    // Journals of this run stay beside the trees.
    qputenv("XDG_STATE_HOME", base + "/state");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../tarnwick-site");

    YesDialogs yes;
    tw::setDialogs(&yes);
    TickWatch ticks;

    std::vector<double> sortModelMs, checkGapCpu, lowerGapCpu, undoGapCpu;
    std::vector<double> checkMs, firstRowsMs, checkGap, sortMs, lowerMs, lowerGap, undoMs, undoGap, cliCheck, cliApply;
    for (int run = 0; run < runs; ++run) {
        const QByteArray root = base + "/site";
        const qint64 entries = bench::makeUpperCaseTree(root, 10);

        tw::SiteWindow w;
        w.setFolder(QString::fromUtf8(root));
        w.findChild<QCheckBox *>(QStringLiteral("foldersToo"))->setChecked(true);
        w.resize(900, 600);
        w.show();
        app.processEvents();

        double gap = 0, gapCpu = 0;
        checkMs.push_back(runJob(w, [&] { w.check(); }, ticks, &gap, &gapCpu));
        checkGap.push_back(gap);
        checkGapCpu.push_back(gapCpu);
        firstRowsMs.push_back(double(w.firstRowsAt() - w.scanEndedAt()));
        if (w.changes()->rowCount() != entries) {
            std::fprintf(stderr, "the table holds %d rows, not %lld\n", w.changes()->rowCount(), entries);
            return 2;
        }

        auto *view = w.findChild<QTreeView *>(QStringLiteral("Changes"));
        double slowest = 0, slowestModel = 0;
        int slowestColumn = 0;
        for (int column = 0; column < tw::ChangesModel::ColumnCount; ++column) {
            for (Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
                QElapsedTimer t;
                t.start();
                view->sortByColumn(column, order);   // the model sorts
                const double sorted = t.nsecsElapsed() / 1e6;
                app.processEvents();   // the view lays the rows out and paints
                const double all = t.nsecsElapsed() / 1e6;
                if (all > slowest) {
                    slowest = all;
                    slowestModel = sorted;
                    slowestColumn = column;
                }
            }
        }
        sortMs.push_back(slowest);
        sortModelMs.push_back(slowestModel);
        view->header()->setSortIndicator(-1, Qt::AscendingOrder);
        w.changes()->sort(-1);

        lowerMs.push_back(runJob(w, [&] { w.lower(); }, ticks, &gap, &gapCpu));
        lowerGap.push_back(gap);
        lowerGapCpu.push_back(gapCpu);
        if (const qint64 left = upperNames(root)) {
            std::fprintf(stderr, "Lower left %lld upper-case names\n", left);
            return 2;
        }
        undoMs.push_back(runJob(w, [&] { w.undo(); }, ticks, &gap, &gapCpu));
        undoGap.push_back(gap);
        undoGapCpu.push_back(gapCpu);
        if (upperNames(root) != entries) {
            std::fprintf(stderr, "Undo did not give every name back\n");
            return 2;
        }
        removeTree(root);

        // The peer: the command line on a fresh tree of its own.
        bench::makeUpperCaseTree(root, 10);
        cliCheck.push_back(runProgram(cli, {QStringLiteral("check"), QStringLiteral("--folders"), QString::fromUtf8(root)}));
        cliApply.push_back(runProgram(cli, {QStringLiteral("apply"), QStringLiteral("--folders"), QStringLiteral("--yes"),
                                            QString::fromUtf8(root)}));
        removeTree(root);

        std::printf("run %d: %lld entries | window check %.0f ms (first rows %.0f ms after the scan, longest stall %.1f ms, "
                    "%.1f ms of it working), slowest sort %.0f ms (column %d, model %.0f ms), lower %.0f ms (stall %.1f ms, %.1f working), "
                    "undo %.0f ms (stall %.1f ms, %.1f working) | tarnwick-site check %.0f ms, apply %.0f ms\n",
                    run + 1, entries, checkMs.back(), firstRowsMs.back(), checkGap.back(), checkGapCpu.back(),
                    sortMs.back(), slowestColumn, sortModelMs.back(), lowerMs.back(), lowerGap.back(), lowerGapCpu.back(), undoMs.back(), undoGap.back(),
                    undoGapCpu.back(), cliCheck.back(), cliApply.back());
        std::fflush(stdout);
    }
    std::printf("median of %d: window check %.0f ms, first rows %.0f ms after the scan's end, longest stall %.1f ms; "
                "slowest sort %.0f ms (the model's part %.0f ms); lower %.0f ms, longest stall %.1f ms; undo %.0f ms, longest stall %.1f ms; "
                "tarnwick-site check %.0f ms, apply %.0f ms\n",
                runs, bench::median(checkMs), bench::median(firstRowsMs), bench::median(checkGap), bench::median(sortMs), bench::median(sortModelMs), bench::median(lowerMs),
                bench::median(lowerGap), bench::median(undoMs), bench::median(undoGap), bench::median(cliCheck), bench::median(cliApply));
    removeTree(base);
    tw::setDialogs(nullptr);
    return 0;
}
