#pragma once
// The services that show or sound something: message boxes, sounds, beeps
// and the pointer. Each has a real implementation and can be replaced in
// tests. The clock, Pause and the process end, which need no display, are
// in clock.h (tw_platform_core).

#include "clock.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace tw {

// ---------------------------------------------------------------- dialogs
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
    QString text;
    std::optional<QString> title;   // nullopt: the program's title "TarnwickBeta"
    Buttons buttons = Buttons::Ok;
    QString effectiveTitle() const;
};

inline const QString &programTitle()
{
    static const QString t = QStringLiteral("TarnwickBeta");
    return t;
}

class DialogService {
public:
    virtual ~DialogService() = default;
    // Modal; no icon; Yes (or OK) is the default button.
    virtual Answer show(const Message &m) = 0;
};

DialogService &dialogs();
void setDialogs(DialogService *service);   // nullptr restores the real one

// Shorthands.
Answer notice(const QString &text, std::optional<QString> title = std::nullopt);
Answer question(const QString &text, std::optional<QString> title = std::nullopt);  // Yes/No

// --------------------------------------------------------------- feedback
enum class Pointer { Default, Hourglass };

class Feedback {
public:
    virtual ~Feedback() = default;
    // Play a WAV file synchronously; hostPath empty or unplayable: the
    // desktop's default alert instead, or the system beep without a sound
    // server. Never fails, never blocks for long.
    virtual void playSound(const QByteArray &hostPath) = 0;
    virtual void beep() = 0;
    virtual void setPointer(Pointer p) = 0;
};

Feedback &feedback();
void setFeedback(Feedback *f);   // nullptr restores the real one

// Click cue: click.wav from the application folder.
void clickCue();
// Bare-name click cue: "click.wav" looked for from the current folder.
void bareClickCue();
// The system beep three times in a row.
void tripleBeep();
void setPointer(Pointer p);

} // namespace tw
