/*
 * Supplies the clock every wait reads, a Pause that keeps window events flowing while it waits,
 * and the process-end flag. clock() gives the clock set through setClock, or the real one while
 * none is set. Pause looks at processEnded before and after each pass over the events, so after
 * endProcess every wait returns at its next look.
 */
#include "clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace tw {

// ------------------------------------------------------------------ clock
namespace {

class RealClock : public Clock {
public:
    RealClock() { m_timer.start(); }
    double now() override { return double(m_timer.nsecsElapsed()) / 1e9; }
    bool sleepsBetweenLooks() const override { return true; }

private:
    QElapsedTimer m_timer;   // monotonic: survives midnight and clock changes
};

RealClock g_realClock;
Clock *g_clock = nullptr;

} // namespace

Clock &clock() { return g_clock ? *g_clock : g_realClock; }
void setClock(Clock *c) { g_clock = c; }

void Pause(float seconds)
{
    Clock &c = clock();
    const double start = c.now();
    const double end = start + double(seconds);
    // With 0 seconds or less, end is not after start, so the loop never runs and no event is
    // processed.
    while (end > c.now()) {
        if (processEnded())
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (processEnded())
            return;
        // Sleep a short slice so the wait does not burn a processor; events
        // are still looked at every millisecond.
        if (c.sleepsBetweenLooks() && end - c.now() > 0.0015)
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
    // _exit skips stdio flushing, atexit handlers and static destructors, so both streams are
    // flushed here first.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

void endProcess(int code)
{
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
