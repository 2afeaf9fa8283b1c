#pragma once
// The clock every wait reads, Pause, and ending the process. They need no
// display: the window's events are processed through QCoreApplication.

#include <functional>

namespace tw {

// ------------------------------------------------------------------ clock
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds; only differences count.
    virtual double now() = 0;
    // Whether Pause may sleep a short slice between two looks at the
    // window's events (true for the real clock; a clock that tests step
    // or speed up wants to be asked again at once).
    virtual bool sleepsBetweenLooks() const { return false; }
};
Clock &clock();
void setClock(Clock *c);   // nullptr restores the real one

// Wait `seconds` while processing window events; never ends early; 0 or
// less returns at once without processing any event. Returns at once when
// the process end has been requested (see endProcess).
void Pause(float seconds);

// ------------------------------------------------------------ process end
// End the process at once with `code` (stdout/stderr flushed, no unload
// processing). Tests install a handler instead; once endProcess has been
// called, processEnded() is true and commands stop at their next pause.
[[noreturn]] void exitNow(int code);
void endProcess(int code);
bool processEnded();
void setProcessEndHandler(std::function<void(int)> handler);   // empty: real end
void resetProcessEnded();   // tests only

} // namespace tw
