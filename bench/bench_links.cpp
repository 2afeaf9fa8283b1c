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

#include "bench_support.h"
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

namespace {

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

    bench::runQuiet({"rm", "-rf", base});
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
        bench::runQuiet({"rm", "-rf", site, state});
        bench::runQuiet({"cp", "-a", master, site});
        // Warm: the page cache is tmpfs itself; run each once in turn.
        const bench::ProcessRun g = bench::runQuiet({"grep", "-rhoE", "(href|src)=\"[^\"]*\"", site});
        const bench::ProcessRun c = bench::runQuiet({program, "check", "--links", site});
        const bench::ProcessRun a = bench::runQuiet({program, "apply", "--links", "--yes", site});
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
            const bench::ProcessRun again = bench::runQuiet({program, "check", "--links", site});
            std::printf("check after apply: exit %d\n", again.status);
        }
    }
    const double gw = bench::median(grepWall), cw = bench::median(checkWall), aw = bench::median(applyWall);
    std::printf("\nmedian of %d | wall | cpu\n", runs);
    std::printf("grep -rhoE            | %.3f s | %.3f s\n", gw, bench::median(grepCpu));
    std::printf("check --links         | %.3f s | %.3f s  (%.2f x grep; peak %ld MB)\n", cw, bench::median(checkCpu), cw / gw, checkRss / 1024);
    std::printf("apply --links --yes   | %.3f s | %.3f s  (%.2f x check; peak %ld MB)\n", aw, bench::median(applyCpu), aw / cw, applyRss / 1024);
    // TW_BENCH_KEEP=1 keeps the site's master copy, to profile a run by hand.
    if (qEnvironmentVariableIntValue("TW_BENCH_KEEP") == 0)
        bench::runQuiet({"rm", "-rf", base});
    return 0;
}
