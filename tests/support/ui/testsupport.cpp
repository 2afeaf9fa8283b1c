/*
 * Implements the scripted dialogs and the recording feedback, and a TestServices that installs
 * these, its SteppingClock and a process end handler as the global seams while it lives.
 */
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>

namespace tw::test {

Answer ScriptedDialogs::show(const Message &m)
{
    shown.append(m);
    if (onShow)
        onShow(m);
    // Scripted answers are used first. Once the script runs out, YesNo boxes get Yes and every
    // other box gets Ok.
    if (!answers.isEmpty())
        return answers.takeFirst();
    return m.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Message &m : shown)
        out << m.text;
    return out;
}

void RecordingFeedback::playSound(const QByteArray &hostPath)
{
    // An empty path, or one that names no existing file, is recorded as the default sound.
    if (hostPath.isEmpty() || !QFileInfo::exists(QString::fromUtf8(hostPath)))
        events << QStringLiteral("sound <default>");
    else
        events << QStringLiteral("sound ") + QString::fromUtf8(hostPath);
}

void RecordingFeedback::beep() { events << QStringLiteral("beep"); }

void RecordingFeedback::setPointer(Pointer p)
{
    pointer = p;
    events << (p == Pointer::Hourglass ? QStringLiteral("pointer hourglass")
                                       : QStringLiteral("pointer default"));
}

int RecordingFeedback::count(const QString &prefix) const
{
    int n = 0;
    // The bool adds 0 or 1 for each line.
    for (const QString &e : events)
        n += e.startsWith(prefix);
    return n;
}

TestServices::TestServices()
{
    setDialogs(&dialogs);
    setFeedback(&feedback);
    setClock(&clock);
    resetProcessEnded();
    setProcessEndHandler([this](int code) { endCodes << code; });
}

TestServices::~TestServices()
{
    // The destructor body runs before the members are destroyed, so the globals stop pointing at
    // dialogs, feedback and clock before these are gone.
    setDialogs(nullptr);
    setFeedback(nullptr);
    setClock(nullptr);
    setProcessEndHandler({});
    resetProcessEnded();
}

} // namespace tw::test
