/*
 * Provides the program's replaceable services: message boxes, sound and pointer feedback, a
 * monotonic clock with an event-handling Pause, and the end of the process. Each service is a
 * global pointer that falls back to a built-in implementation while it is null, so a setter given
 * nullptr brings the built-in one back. Pause works with the process end: endProcess raises a flag
 * that Pause checks around every round of events, so a wait stops once the end has begun.
 */
#include "platform/services.h"
#include "platform/filesystem.h"
#include "platform/sound.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace tw {

QString Message::effectiveTitle() const
{
    // A present title is used as given, even an empty one; only nullopt falls back to the
    // program's title.
    return title ? *title : programTitle();
}

// ---------------------------------------------------------------- dialogs
namespace {

class RealDialogs : public DialogService {
public:
    Answer show(const Message &m) override
    {
        // Owned by the window that is active (so the window manager keeps it
        // above that window), held through a QPointer in case that window
        // goes away while the box is open.
        QPointer<QMessageBox> box = new QMessageBox(QApplication::activeWindow());
        box->setIcon(QMessageBox::NoIcon);
        // The window system fills an empty title with the program file's
        // name; a single blank keeps the title bar empty.
        const QString title = m.effectiveTitle();
        box->setWindowTitle(title.isEmpty() ? QStringLiteral(" ") : title);
        box->setText(m.text);
        box->setTextFormat(Qt::PlainText);
        switch (m.buttons) {
        case Buttons::Ok:
            box->setStandardButtons(QMessageBox::Ok);
            box->setDefaultButton(QMessageBox::Ok);
            break;
        case Buttons::OkCancel:
            box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box->setDefaultButton(QMessageBox::Ok);
            break;
        case Buttons::YesNo:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            break;
        }
        const int r = box->exec();
        // If the parent window was destroyed while exec ran its event loop, the box went with it
        // and the QPointer is null, so this deletes nothing instead of freeing the box twice.
        delete box.data();
        // Closing the box through its title bar counts as No (or Cancel).
        switch (r) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Cancel: return Answer::Cancel;
        case QMessageBox::Ok: return Answer::Ok;
        // An Ok-only box answers Ok however it was closed.
        default:
            return m.buttons == Buttons::Ok ? Answer::Ok
                 : m.buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
        }
    }
};

RealDialogs g_realDialogs;
DialogService *g_dialogs = nullptr;

} // namespace

// A replacement from setDialogs is not owned here and is used until setDialogs(nullptr), so it
// must stay alive while installed.
DialogService &dialogs() { return g_dialogs ? *g_dialogs : g_realDialogs; }
void setDialogs(DialogService *service) { g_dialogs = service; }

Answer notice(const QString &text, std::optional<QString> title)
{
    return dialogs().show(Message{text, std::move(title), Buttons::Ok});
}

Answer question(const QString &text, std::optional<QString> title)
{
    return dialogs().show(Message{text, std::move(title), Buttons::YesNo});
}

// --------------------------------------------------------------- feedback
namespace {

class RealFeedback : public Feedback {
public:
    void playSound(const QByteArray &hostPath) override { playWavSync(hostPath); }
    void beep() override { systemBeep(); }
    void setPointer(Pointer p) override
    {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        if (p == Pointer::Hourglass) {
            // The flag keeps repeated Hourglass calls to one pushed cursor.
            if (!m_hourglass) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                m_hourglass = true;
            }
        } else {
            // Default empties the whole override-cursor stack, cursors pushed by other code
            // included.
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
            m_hourglass = false;
        }
    }

private:
    bool m_hourglass = false;
};

RealFeedback g_realFeedback;
Feedback *g_feedback = nullptr;

} // namespace

Feedback &feedback() { return g_feedback ? *g_feedback : g_realFeedback; }
void setFeedback(Feedback *f) { g_feedback = f; }

void clickCue()
{
    feedback().playSound(FileSystem::applicationHostFolder() + "/click.wav");
}

void bareClickCue()
{
    const auto host = fs().resolve(QStringLiteral("click.wav"));
    // When the name does not resolve, an empty path is passed, which Feedback's contract answers
    // with the default alert.
    feedback().playSound(host ? host->full() : QByteArray());
}

void tripleBeep()
{
    for (int i = 0; i < 3; ++i)
        feedback().beep();
}

void setPointer(Pointer p) { feedback().setPointer(p); }

// ------------------------------------------------------------------ clock
namespace {

class RealClock : public Clock {
public:
    RealClock() { m_timer.start(); }
    // Seconds since this clock was built: 1500000000 ns elapsed gives 1.5.
    double now() override { return double(m_timer.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer m_timer;   // monotonic: survives midnight and clock changes
};

RealClock g_realClock;
Clock *g_clock = nullptr;

} // namespace

Clock &clock() { return g_clock ? *g_clock : g_realClock; }
void setClock(Clock *c) { g_clock = c; }

// A zero or negative time returns at once without handling any events, since end is then not above
// now.
void Pause(float seconds)
{
    Clock &c = clock();
    const double start = c.now();
    const double end = start + double(seconds);
    while (end > c.now()) {
        if (processEnded())
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Checked again because an event handler may have ended the process, and the wait must not
        // go on past that.
        if (processEnded())
            return;
        // Sleep a short slice so the wait does not burn a processor; events
        // are still looked at every millisecond.
        if (&c == &g_realClock && end - c.now() > 0.0015)
            QThread::usleep(1000);
    }
}

// ------------------------------------------------------------ process end
namespace {
std::function<void(int)> g_endHandler;
bool g_ended = false;
} // namespace

void exitNow(int code)
{
    // _exit skips stdio's flushing at exit, so buffered output is written here first.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

void endProcess(int code)
{
    // The flag is set before the handler runs, so any Pause stops. With a handler installed this
    // function returns to its caller, with processEnded true.
    g_ended = true;
    if (g_endHandler)
        g_endHandler(code);
    else
        exitNow(code);
}

bool processEnded() { return g_ended; }
void setProcessEndHandler(std::function<void(int)> handler) { g_endHandler = std::move(handler); }
void resetProcessEnded() { g_ended = false; }

} // namespace tw
