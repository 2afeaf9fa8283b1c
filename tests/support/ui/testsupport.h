#pragma once
// Test seams of what shows or sounds something: scripted message boxes and
// recorded feedback, with the clock and process end of drive_fixture.h. Install a TestServices in a test's init() and
// drop it in cleanup().

#include "drive_fixture.h"
#include "services.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>

namespace tw::test {

// Answers message boxes from a script and records each one.
class ScriptedDialogs : public DialogService {
public:
    Answer show(const Message &m) override;
    QStringList texts() const;   // the text of every message shown, in order
    QList<Message> shown;
    QList<Answer> answers;   // taken in order; when empty: Yes / OK
    // Called with each message before it is answered (e.g. to act "during" it).
    std::function<void(const Message &)> onShow;
};

// Records sounds, beeps and pointer changes as lines:
//   "sound <host path>", "sound <default>", "beep", "pointer hourglass",
//   "pointer default".
class RecordingFeedback : public Feedback {
public:
    void playSound(const QByteArray &hostPath) override;
    void beep() override;
    void setPointer(Pointer p) override;
    QStringList events;
    Pointer pointer = Pointer::Default;
    int count(const QString &prefix) const;
    void clear() { events.clear(); }
};

// Installs all seams for one test and removes them again.
class TestServices {
public:
    TestServices();
    ~TestServices();
    ScriptedDialogs dialogs;
    RecordingFeedback feedback;
    SteppingClock clock;
    QList<int> endCodes;     // every endProcess() call
};

} // namespace tw::test
