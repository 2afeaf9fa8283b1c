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
#include <QStringList>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fprintf(stderr, "tarnwick: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

const char kNoDisplay[] =
    "no display to show windows on. Start it from a desktop session, "
    "or without one under a virtual display: xvfb-run -a tarnwick [FILE]";

bool g_startingWindowSystem = false;
QtMessageHandler g_previousHandler = nullptr;

// Qt ends the program with an abort when it cannot reach the display named in
// DISPLAY or WAYLAND_DISPLAY; say plainly what is wrong and end quietly.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg && g_startingWindowSystem) {
        const QString display = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY")
                                    ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                    : qEnvironmentVariable("DISPLAY");
        say(QStringLiteral("cannot open a window on the display \"%1\". Start it from a desktop session, "
                           "or without one under a virtual display: xvfb-run -a tarnwick [FILE]")
                .arg(display));
        ::_exit(1);
    }
}

bool displayNamed()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Command-line mode starts in the folder the program was started from.
void enterStartFolder()
{
    char *cwd = ::getcwd(nullptr, 0);
    const QByteArray start = cwd ? QByteArray(cwd) : QByteArray();
    std::free(cwd);
    if (!start.isEmpty() && tw::fs().setCurrentHostFolder(start))
        return;
    const QByteArray app = tw::FileSystem::applicationHostFolder();
    if (tw::fs().setCurrentHostFolder(app)) {
        say(QStringLiteral("the start folder %1 is on no drive letter; working in the application folder %2 instead")
                .arg(QFile::decodeName(start), tw::fs().currentFolder()));
    } else {
        say(QStringLiteral("neither the start folder %1 nor the application folder %2 is on a drive letter")
                .arg(QFile::decodeName(start), QFile::decodeName(app)));
    }
}

// Start-up timing for bench/bench_startup: with TARNWICK_STARTUP_PROBE set to
// the CLOCK_MONOTONIC time (in nanoseconds) at which the program was launched,
// the first window that appears on screen ends the program at once, after one
// line on standard error: "startup <milliseconds> <window title>". Nothing
// else changes; without the variable this is never installed.
class StartupProbe : public QObject {
public:
    explicit StartupProbe(qint64 launchedNs) : m_launchedNs(launchedNs) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const qint64 ns = qint64(now.tv_sec) * 1000000000 + now.tv_nsec - m_launchedNs;
            std::fprintf(stderr, "startup %.1f [%s]\n", double(ns) / 1e6, window->title().toLocal8Bit().constData());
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
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString command = args.join(QLatin1Char(' '));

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
    QApplication::setApplicationName(QStringLiteral("tarnwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    if (qEnvironmentVariableIsSet("TARNWICK_STARTUP_PROBE"))
        app.installEventFilter(new StartupProbe(qEnvironmentVariable("TARNWICK_STARTUP_PROBE").toLongLong()));

    enterStartFolder();

    if (!command.isEmpty()) {
        // The main window is made (its lists follow the start folder) but
        // never shown.
        tw::Form1 window;
        QApplication::setWindowIcon(window.windowIcon());
        int status = 0;
        {
            // The rename is journaled, so that `tarnwick-site undo` puts it back.
            tw::CommandJournal journal;
            status = tw::GetCommandLine(command, [&window] { window.refreshFiles(); });
        }
        tw::exitNow(status);
    }

    tw::Form1 window;
    QApplication::setWindowIcon(window.windowIcon());
    window.plainStart();
    window.show();
    return app.exec();
}
