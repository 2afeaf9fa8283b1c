// Tarnwick's program file: reads the drive map and the command line, then
// either lowers the one file named on the command line or shows the main
// window. Everything else lives in the libraries; see README.md.

#include "command_journal.h"
#include "commands.h"
#include "form1.h"
#include "filesystem.h"
#include "services.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ctime>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fprintf(stderr, "tarnwick: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

const char kNoDisplay[] = "no display to show windows on; start it from a desktop session";

bool g_startingWindowSystem = false;
QtMessageHandler g_previousHandler = nullptr;
// What Qt says while it connects to the display, held back until it is
// known whether the connection worked: when it fails, only the program's
// own line is shown.
QStringList g_heldBack;

void passOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Qt ends the program with an abort when it cannot reach the display named in
// DISPLAY or WAYLAND_DISPLAY; say plainly what is wrong and end quietly.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!g_startingWindowSystem) {
        passOn(type, context, message);
        return;
    }
    if (type != QtFatalMsg) {
        g_heldBack << message;
        return;
    }
    const QString display = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY")
                                ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                : qEnvironmentVariable("DISPLAY");
    say(QStringLiteral("cannot open a window on the display \"%1\"; start it from a desktop session")
            .arg(display));
    ::_exit(1);
}

bool displayNamed()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Command-line mode starts in the folder the program was started from: a
// name on the command line is looked for there, by its host path, and the
// current folder is that folder when it has a drive path.
tw::StartFolder enterStartFolder()
{
    tw::StartFolder start;
    char *cwd = ::getcwd(nullptr, 0);
    start.host = cwd ? QByteArray(cwd) : QByteArray();
    std::free(cwd);
    start.current = !start.host.isEmpty() && tw::fs().setCurrentHostFolder(start.host);
    return start;
}

// Start-up timing for bench/bench_startup: with TARNWICK_STARTUP_PROBE set to
// the CLOCK_MONOTONIC time (in nanoseconds) at which the program was launched,
// the first window that appears on screen ends the program at once, after one
// line on standard error: "startup <milliseconds> [<window title>]", then, in
// a plain start, the folder the lists show. Nothing else changes; without the
// variable this is never installed.
class StartupProbe : public QObject {
public:
    explicit StartupProbe(qint64 launchedNs) : m_launchedNs(launchedNs) {}
    std::function<QString()> listsFolder;   // set by a plain start
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const qint64 ns = qint64(now.tv_sec) * 1000000000 + now.tv_nsec - m_launchedNs;
            const QString folder = listsFolder ? listsFolder() : QString();
            std::fprintf(stderr, "startup %.1f [%s]%s%s\n", double(ns) / 1e6, window->title().toLocal8Bit().constData(),
                         folder.isEmpty() ? "" : " ", folder.toLocal8Bit().constData());
            tw::exitNow(0);
        }
        return false;
    }

private:
    qint64 m_launchedNs;
};

} // namespace

int main(int argc, char **argv)
{
    // The command-line string: every argument, joined by single blanks, taken
    // before the toolkit could read any of them as its own options (a file
    // named "-reverse" is a file name here).
    // Its bytes are kept as they are: a name that is not valid text must
    // reach the file system unchanged.
    QList<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args << QByteArray(argv[i]);
    const QByteArray command = args.join(' ');

    QString error;
    const auto map = tw::FileSystem::driveMapFromEnvironment(&error);
    if (!map) {
        say(error);
        return 2;
    }
    tw::fs().setDriveMap(*map);

    if (!displayNamed()) {
        say(QString::fromLatin1(kNoDisplay));
        return 1;
    }

    static int qtArgc = 1;
    static char *qtArgv[] = {argv[0], nullptr};
    g_previousHandler = qInstallMessageHandler(messageHandler);
    g_startingWindowSystem = true;
    QApplication app(qtArgc, qtArgv);
    g_startingWindowSystem = false;
    for (const QString &line : std::as_const(g_heldBack))
        passOn(QtWarningMsg, QMessageLogContext(), line);
    g_heldBack.clear();
    QApplication::setApplicationName(QStringLiteral("tarnwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    StartupProbe *probe = nullptr;
    if (qEnvironmentVariableIsSet("TARNWICK_STARTUP_PROBE")) {
        probe = new StartupProbe(qEnvironmentVariable("TARNWICK_STARTUP_PROBE").toLongLong());
        app.installEventFilter(probe);
    }

    if (!command.isEmpty()) {
        const tw::StartFolder start = enterStartFolder();
        // The main window is made (its lists follow the start folder) but
        // never shown.
        tw::Form1 window;
        QApplication::setWindowIcon(window.windowIcon());
        int status = 0;
        {
            // The rename is journaled, so that `tarnwick-site undo` puts it back.
            tw::CommandJournal journal;
            status = tw::GetCommandLine(command, start, [&window] { window.refreshFiles(); });
        }
        tw::exitNow(status);
    }

    // A plain start's lists begin at the folder the program was started
    // from, as command-line mode's do (where that folder is on no drive
    // letter, at the current drive's root).
    (void)enterStartFolder();
    // The window is made and given its start without anything happening in
    // between: the folder its lists begin at is read from disk once for all
    // of them.
    std::optional<tw::ListingReuse> readOnce(std::in_place);
    tw::Form1 window;
    QApplication::setWindowIcon(window.windowIcon());
    window.plainStart();
    readOnce.reset();
    if (probe)
        probe->listsFolder = [&window] { return window.treePath(); };
    window.show();
    return app.exec();
}
