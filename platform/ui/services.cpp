/*
 * Provides the replaceable services that show or sound something: modal message boxes with a fixed
 * set of buttons, and sound, beep and pointer feedback. Each service is a global pointer that
 * falls back to a built-in implementation while null. Notice, question, the click cues, tripleBeep
 * and setPointer all go through the current service, so a replacement installed with setDialogs or
 * setFeedback receives every one of these calls.
 */
#include "services.h"
#include "filesystem.h"
#include "sound.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

namespace tw {

QString Message::effectiveTitle() const
{
    // Only a missing title falls back to the program's title; an empty one stays empty here.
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
        // The box may already be gone with its parent after exec's event loop; the QPointer is
        // then null and this deletes nothing.
        delete box.data();
        // Closing the box through its title bar counts as No (or Cancel).
        switch (r) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Cancel: return Answer::Cancel;
        case QMessageBox::Ok: return Answer::Ok;
        default:
            // Any other result is taken as the box's negative answer, or Ok when Ok is its only
            // button.
            return m.buttons == Buttons::Ok ? Answer::Ok
                 : m.buttons == Buttons::OkCancel ? Answer::Cancel : Answer::No;
        }
    }
};

RealDialogs g_realDialogs;
DialogService *g_dialogs = nullptr;

} // namespace

DialogService &dialogs() { return g_dialogs ? *g_dialogs : g_realDialogs; }
// The pointer is stored, not owned; the real service returns when it is reset to nullptr.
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
            // Repeated Hourglass calls push only one override cursor.
            if (!m_hourglass) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                m_hourglass = true;
            }
        } else {
            // Pops every override cursor, not just the hourglass, and clears the flag.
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
    // The cue's path depends on the application folder, not on the current folder.
    feedback().playSound(FileSystem::applicationHostFolder() + "/click.wav");
}

void bareClickCue()
{
    const auto host = fs().resolve(QStringLiteral("click.wav"));
    // An unresolved name becomes an empty path, which Feedback's contract answers with the default
    // alert.
    feedback().playSound(host ? host->full() : QByteArray());
}

void tripleBeep()
{
    // Three separate calls through the current service, so a replacement counts three beeps.
    for (int i = 0; i < 3; ++i)
        feedback().beep();
}

void setPointer(Pointer p) { feedback().setPointer(p); }

} // namespace tw
