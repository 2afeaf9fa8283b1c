// How long the viewer takes with a 10 MB HTML file: opening it into text1
// (read, decode, set, first paint), lowering it (Label9's first click) and
// reading the exact text back; and the peak memory of the process.
//
//   bench_viewer [lines|oneline] [megabytes]
//
// "lines" (the default) is HTML as editors write it, about 80 characters a
// line; "oneline" is the same text with no line break at all, as some tools
// write minified pages. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; no sound is played.

#include "form1.h"
#include "lists.h"
#include "text_box.h"
#include "text_file.h"
#include "viewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace tw;

namespace {

QByteArray makeHtml(qsizetype bytes, bool oneLine)
{
    QByteArray out;
    out.reserve(bytes + 256);
    out += "<HTML><HEAD><TITLE>Tarnwick Bench PAGE</TITLE></HEAD><BODY BGCOLOR=\"#FFFFFF\">";
    out += oneLine ? "" : "\r\n";
    for (int row = 0; out.size() < bytes; ++row) {
        out += "<TR><TD CLASS=\"Cell\"><A HREF=\"Pages/Item";
        out += QByteArray::number(row);
        out += ".HTM\">Row ";
        out += QByteArray::number(row);
        out += " MIXED Case \xC3\x84rger &amp; Co</A></TD></TR>";
        out += oneLine ? "" : "\r\n";
    }
    out += "</BODY></HTML>\r\n";
    return out;
}

double cpuMs()
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3
        + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

struct Stopwatch {
    QElapsedTimer wall;
    double cpu0 = 0;
    Stopwatch() { restart(); }
    void restart()
    {
        cpu0 = cpuMs();
        wall.start();
    }
};

struct Timing {
    double wall = -1;
    double cpu = -1;
    double first = -1;   // wall time of the first run
    void add(const Stopwatch &sw)
    {
        const double w = double(sw.wall.nsecsElapsed()) / 1e6;
        const double c = cpuMs() - sw.cpu0;
        if (first < 0)
            first = w;
        if (wall < 0 || w < wall) {
            wall = w;
            cpu = c;
        }
    }
    QString text() const
    {
        return QStringLiteral("%1 ms (processor %2 ms; first run %3 ms)")
            .arg(wall, 8, 'f', 1)
            .arg(cpu, 0, 'f', 1)
            .arg(first, 0, 'f', 1);
    }
};

void paintNow(Form1 &f)
{
    f.text1->viewport()->repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TARNWICK_NO_SOUND", "1");
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    const bool oneLine = args.size() > 1 && args.at(1) == QStringLiteral("oneline");
    const int megabytes = args.size() > 2 ? args.at(2).toInt() : 10;

    QTemporaryDir dir;
    const QByteArray html = makeHtml(qsizetype(megabytes) * 1024 * 1024, oneLine);
    {
        QFile f(dir.filePath(QStringLiteral("Bench.HTM")));
        if (!f.open(QIODevice::WriteOnly) || f.write(html) != html.size()) {
            std::fprintf(stderr, "cannot write the bench file\n");
            return 1;
        }
    }
    fs().setDriveMap({DriveMapping{QLatin1Char('c'), QFile::encodeName(dir.path())}});

    Form1 form;
    form.show();
    QCoreApplication::processEvents();
    form.DiskDrv->setDrive(QLatin1Char('c'));
    form.setTreePath(QStringLiteral("c:\\"));
    form.FileFlb->setSelectedIndex(0);
    if (form.selectedFile() != QStringLiteral("Bench.HTM")) {
        std::fprintf(stderr, "bench file not listed\n");
        return 1;
    }

    // Each step runs a few times; the best run counts (the machine may be
    // busy with other work), with its processor time beside it.
    constexpr int Runs = 3;
    Timing open, lower, lowerAfterReading, readBack;
    qsizetype chars = 0;
    int lines = 0;
    for (int run = 0; run < Runs; ++run) {
        form.setLabel9Caption(QStringLiteral("Covert ALL text to lower case?"));
        form.setText(QStringLiteral(" "));
        paintNow(form);

        Stopwatch sw;
        openForViewing(form);
        paintNow(form);
        open.add(sw);
        chars = form.text1->document()->characterCount();
        lines = form.text1->document()->blockCount();

        // The click at once: text1 is still getting the lowered text ready
        // on another thread, and the click waits for the rest of that.
        sw.restart();
        lowerStep(form);
        paintNow(form);
        lower.add(sw);

        // The click after the user has read the text for a second and a
        // half (window events processed meanwhile).
        form.setLabel9Caption(QStringLiteral("Covert ALL text to lower case?"));
        openForViewing(form);
        paintNow(form);
        {
            QElapsedTimer reading;
            reading.start();
            while (reading.elapsed() < 1500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        sw.restart();
        lowerStep(form);
        paintNow(form);
        lowerAfterReading.add(sw);

        // Reading the text back after the user has typed in it (while the
        // text is as it was set, reading it back costs nothing).
        form.text1->textCursor().insertText(QStringLiteral("x"));
        sw.restart();
        const QString exact = form.text();
        readBack.add(sw);
        if (exact.size() < html.size() / 2) {
            std::fprintf(stderr, "text read back is short\n");
            return 1;
        }
    }

    // The viewer's own steps alone: bytes to shown text, and lowering.
    Timing decode, lowering;
    for (int run = 0; run < Runs; ++run) {
        QByteArray bytes = html;
        bytes.detach();
        Stopwatch sw;
        auto shown = shownText(std::move(bytes), TextBox::Capacity);
        decode.add(sw);
        if (!shown)
            return 1;
        sw.restart();
        lowerInPlace(shown->text);
        lowering.add(sw);
    }

    // Scroll to the end: the layout of the last rows.
    Stopwatch sw;
    form.text1->moveCursor(QTextCursor::End);
    form.text1->ensureCursorVisible();
    paintNow(form);
    Timing end;
    end.add(sw);

    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);

    std::printf("viewer bench: %s, %.1f MB file, %lld characters, %d lines (best of %d)\n",
                oneLine ? "one line" : "lines", double(html.size()) / (1024.0 * 1024.0),
                static_cast<long long>(chars), lines, Runs);
    std::printf("  open and show (openForViewing, first paint): %s\n", qPrintable(open.text()));
    std::printf("  lower (Label9's first click at once, repaint): %s\n", qPrintable(lower.text()));
    std::printf("  lower (the click after 1.5 s of reading):    %s\n", qPrintable(lowerAfterReading.text()));
    std::printf("  exact text read back after an edit:          %s\n", qPrintable(readBack.text()));
    std::printf("  bytes to shown text, alone:                  %s\n", qPrintable(decode.text()));
    std::printf("  lowering the text, alone:                    %s\n", qPrintable(lowering.text()));
    std::printf("  scroll to the end and paint:                 %s\n", qPrintable(end.text()));
    std::printf("  peak memory (maxrss):                        %8.1f MB\n", double(ru.ru_maxrss) / 1024.0);
    return 0;
}
