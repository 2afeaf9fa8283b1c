// The small services: Pause, the click cues, the triple beep, the pointer and
// the message-box service.

#include "filesystem.h"
#include "services.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace tw;
using namespace tw::test;

namespace {

// A clock that moves `step` seconds at each reading and keeps every reading.
class RecordingClock : public Clock {
public:
    // Starts at 5000 s, so readings are plainly distinct from a zero default.
    explicit RecordingClock(double step) : step(step) {}
    double now() override
    {
        // Advances before returning, so the first reading is already 5000 + step.
        t += step;
        readings << t;
        return t;
    }
    double t = 5000.0;
    double step;
    // Every value returned by now(), in order; the tests read the first as the pause's start and
    // the last as its end.
    QList<double> readings;
};

// Counts the events posted to it.
class Receiver : public QObject {
public:
    static QEvent::Type type()
    {
        // Registered once on first use, so every Receiver and every test uses the same event type.
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    bool event(QEvent *e) override
    {
        // Only the registered type is counted; everything else goes to QObject.
        if (e->type() == type()) {
            ++received;
            return true;
        }
        return QObject::event(e);
    }
    // Posted, not sent, so the event is only seen once something processes the event queue.
    void post() { QCoreApplication::postEvent(this, new QEvent(type())); }
    int received = 0;
};

QString appClickWav()
{
    return QString::fromUtf8(FileSystem::applicationHostFolder()) + QStringLiteral("/click.wav");
}

} // namespace

class TestPlatformServices : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pauseOfNothingReturnsAtOnce_data();
    void pauseOfNothingReturnsAtOnce();
    void pauseProcessesPostedEvents();
    void pauseNeverEndsEarly_data();
    void pauseNeverEndsEarly();
    void nestedCommandRunsToItsEndInsidePause();
    void pauseStopsWhenProcessEnds();

    void clickCueUsesApplicationFolder();
    void bareClickCueLooksInCurrentFolder_data();
    void bareClickCueLooksInCurrentFolder();
    void bareClickCueInApplicationFolder();
    void tripleBeep();

    void messageTitles();
    void shorthandsPassButtonsAndTitle();
    void realMessageBox_data();
    void realMessageBox();
    void realPointer();

private:
    tw::test::TestServices *m_services = nullptr;
};

void TestPlatformServices::init()
{
    // A fresh set of services per test, so recorded events and answers never carry over between
    // tests.
    m_services = new tw::test::TestServices;
}

void TestPlatformServices::cleanup()
{
    // Leave no posted event behind for the next test.
    QCoreApplication::sendPostedEvents();
    delete m_services;
    m_services = nullptr;
}

// ------------------------------------------------------------------ Pause

void TestPlatformServices::pauseOfNothingReturnsAtOnce_data()
{
    QTest::addColumn<float>("seconds");
    QTest::newRow("0") << 0.0f;
    QTest::newRow("-1") << -1.0f;
    // Negative waits are treated like zero, including small fractions.
    QTest::newRow("-0.04") << -0.04f;
}

void TestPlatformServices::pauseOfNothingReturnsAtOnce()
{
    QFETCH(float, seconds);
    RecordingClock clock(0.001);
    setClock(&clock);
    Receiver receiver;
    // A posted event and a zero timer are pending, so any event processing during the pause would
    // show in `received` or `timerRan`.
    receiver.post();
    bool timerRan = false;
    QTimer::singleShot(0, &receiver, [&] { timerRan = true; });

    Pause(seconds);

    // The test comes before any event is processed.
    QCOMPARE(receiver.received, 0);
    QVERIFY(!timerRan);
    // One reading when the pause starts and one to find the time already up, with no event
    // processing in between.
    QCOMPARE(clock.readings.size(), 2);   // start, and the one test
    // Each test installs its own clock and must put the service clock back before returning.
    setClock(&m_services->clock);
}

void TestPlatformServices::pauseProcessesPostedEvents()
{
    RecordingClock clock(0.01);
    setClock(&clock);
    Receiver receiver;
    receiver.post();
    bool timerRan = false;
    QTimer::singleShot(0, &receiver, [&] { timerRan = true; });

    // Step 0.01 against a wait of 0.04 gives several loop turns, enough to deliver the posted
    // event and the timer.
    Pause(0.04f);

    QCOMPARE(receiver.received, 1);
    QVERIFY(timerRan);
    setClock(&m_services->clock);
}

void TestPlatformServices::pauseNeverEndsEarly_data()
{
    QTest::addColumn<float>("seconds");
    QTest::addColumn<double>("step");

    // Every wait is combined with every step, 25 rows. Steps shorter, equal and longer than the
    // wait check the end condition at each boundary.
    const float waits[] = {0.04f, 0.05f, 0.5f, 0.75f, 2.0f};
    const double steps[] = {0.0007, 0.01, 0.3, 0.75, 5.0};
    for (float w : waits) {
        for (double s : steps)
            QTest::addRow("%g s, clock steps %g s", double(w), s) << w << s;
    }
}

void TestPlatformServices::pauseNeverEndsEarly()
{
    QFETCH(float, seconds);
    QFETCH(double, step);
    RecordingClock clock(step);
    setClock(&clock);

    Pause(seconds);

    const double start = clock.readings.first();
    // Example: wait 0.5 s, step 0.3: start 5000.3, due 5000.8; readings 5000.6 and 5000.9, so the
    // pause ends at 5000.9.
    const double end = start + double(seconds);
    // Even a step longer than the wait needs a second reading to see the time is up: with step 5.0
    // and wait 0.04 there are exactly two.
    QVERIFY(clock.readings.size() >= 2);
    // It ends at the first reading that is at least start + seconds ...
    QVERIFY2(clock.readings.last() >= end,
             qPrintable(QStringLiteral("ended at %1, due at %2").arg(clock.readings.last()).arg(end)));
    // ... and not later.
    QVERIFY(clock.readings.at(clock.readings.size() - 2) < end);
    setClock(&m_services->clock);
}

void TestPlatformServices::nestedCommandRunsToItsEndInsidePause()
{
    RecordingClock clock(0.05);
    setClock(&clock);
    QStringList log;
    Receiver afterNested;

    // A "command" started by a click during the pause: it pauses itself.
    QTimer::singleShot(0, &afterNested, [&] {
        log << QStringLiteral("nested start");
        Pause(0.5f);
        log << QStringLiteral("nested end");
        afterNested.post();   // must still be seen by the outer pause
    });

    // The nested 0.5 s pause runs within this one's 0.75 s, on the same clock.
    Pause(0.75f);
    log << QStringLiteral("outer end");
    // The first reading belongs to the outer pause because it reads the clock before its events
    // are processed.
    const double outerStart = clock.readings.first();

    QCOMPARE(log, (QStringList{QStringLiteral("nested start"), QStringLiteral("nested end"),
                               QStringLiteral("outer end")}));
    // The event posted after the nested pause returned is still delivered, so the outer pause kept
    // processing events instead of returning with the nested one.
    QCOMPARE(afterNested.received, 1);   // the outer pause went on processing events
    QVERIFY(clock.readings.last() >= outerStart + 0.75);
    setClock(&m_services->clock);
}

void TestPlatformServices::pauseStopsWhenProcessEnds()
{
    RecordingClock clock(0.001);
    setClock(&clock);
    // Ends the process from inside the pause's event processing with exit code 3.
    QTimer::singleShot(0, [] { endProcess(3); });

    Pause(2.0f);

    QCOMPARE(m_services->endCodes, QList<int>{3});
    QVERIFY(processEnded());
    // With steps of 0.001 s, the pause stopped well before 2 s had passed on the clock.
    QVERIFY(clock.readings.last() - clock.readings.first() < 2.0);   // did not wait its time
    // Once the end is requested, further pauses return at once.
    const qsizetype readings = clock.readings.size();
    Pause(0.5f);
    // At most two readings for a pause after the end was requested, the same as a pause of
    // nothing.
    QVERIFY(clock.readings.size() - readings <= 2);
    setClock(&m_services->clock);
}

// ------------------------------------------------------- sounds and beeps

void TestPlatformServices::clickCueUsesApplicationFolder()
{
    // The build copies click.wav next to the test programs, so a missing file means a broken
    // build, not a wrong cue.
    QVERIFY2(QFile::exists(appClickWav()), "click.wav is copied beside the test programs by the build");
    QCOMPARE(appClickWav(), QCoreApplication::applicationDirPath() + QStringLiteral("/click.wav"));
    // The feedback service here only records; the sound is never played.
    clickCue();
    QCOMPARE(m_services->feedback.events, QStringList{QStringLiteral("sound ") + appClickWav()});
}

void TestPlatformServices::bareClickCueLooksInCurrentFolder_data()
{
    QTest::addColumn<QString>("file");          // created below c:
    QTest::addColumn<QString>("currentFolder");
    // A path relative to c:'s host folder, or "<default>" when no file should be found and the
    // default cue is used.
    QTest::addColumn<QString>("expected");      // relative to c:'s host folder, or "<default>"

    QTest::newRow("in the current folder")
        << QStringLiteral("sounds/click.wav") << QStringLiteral("c:\\sounds") << QStringLiteral("sounds/click.wav");
    // The event carries the name as it is on disk, not the lower-case name searched for.
    QTest::newRow("name matched without regard to case")
        << QStringLiteral("sounds/CLICK.WAV") << QStringLiteral("c:\\sounds") << QStringLiteral("sounds/CLICK.WAV");
    // A click.wav exists on the drive but not in the current folder, so it is not found.
    QTest::newRow("in another folder") << QStringLiteral("sounds/click.wav") << QStringLiteral("c:\\")
                                       << QStringLiteral("<default>");
    QTest::newRow("nowhere") << QString() << QStringLiteral("c:\\") << QStringLiteral("<default>");
}

void TestPlatformServices::bareClickCueLooksInCurrentFolder()
{
    QFETCH(QString, file);
    QFETCH(QString, currentFolder);
    QFETCH(QString, expected);

    DriveFixture drive;
    QVERIFY(drive.isValid());
    drive.folder(QStringLiteral("sounds"));
    if (!file.isEmpty())
        drive.file(file, QByteArray("RIFF"));
    // Both the current drive and the folder on it are set from the same drive path.
    QVERIFY(fs().changeDrive(currentFolder));
    QVERIFY(fs().changeFolder(currentFolder));

    bareClickCue();

    // "<default>" is compared literally; any other expectation becomes a full host path under the
    // fixture's drive.
    const QString heard = expected == QLatin1String("<default>") ? expected : drive.hostStr(expected);
    QCOMPARE(m_services->feedback.events, QStringList{QStringLiteral("sound ") + heard});
}

void TestPlatformServices::bareClickCueInApplicationFolder()
{
    DriveFixture drive;
    QVERIFY(drive.isValid());
    // Maps z: to the host root so the application's folder is reachable as a drive path.
    QVERIFY(fs().addDrive(QLatin1Char('z'), QByteArray("/")));
    // With the application folder current, the bare cue finds the click.wav the build copied
    // there.
    QVERIFY(fs().setCurrentHostFolder(FileSystem::applicationHostFolder()));

    bareClickCue();

    // Gives the same path as the click cue that looks in the application folder directly.
    QCOMPARE(m_services->feedback.events, QStringList{QStringLiteral("sound ") + appClickWav()});
}

void TestPlatformServices::tripleBeep()
{
    tw::tripleBeep();
    // Three separate "beep" events, recorded in order by the feedback service.
    QCOMPARE(m_services->feedback.events,
             (QStringList{QStringLiteral("beep"), QStringLiteral("beep"), QStringLiteral("beep")}));
}

// ----------------------------------------------------------- message boxes

void TestPlatformServices::messageTitles()
{
    // No title falls back to the program title; an empty title stays empty; a title given is kept.
    QCOMPARE((Message{QStringLiteral("x"), std::nullopt, Buttons::Ok}.effectiveTitle()), QStringLiteral("TarnwickBeta"));
    QCOMPARE((Message{QStringLiteral("x"), QString(), Buttons::YesNo}.effectiveTitle()), QString());
    QCOMPARE((Message{QStringLiteral("x"), QStringLiteral("Mine"), Buttons::Ok}.effectiveTitle()), QStringLiteral("Mine"));
    QCOMPARE(programTitle(), QStringLiteral("TarnwickBeta"));
}

void TestPlatformServices::shorthandsPassButtonsAndTitle()
{
    auto &d = m_services->dialogs;
    // Answers are handed out in order, one per dialog shown.
    d.answers = {Answer::Ok, Answer::No, Answer::Yes};
    QCOMPARE(notice(QStringLiteral("Note")), Answer::Ok);
    QCOMPARE(question(QStringLiteral("Sure?")), Answer::No);
    // An explicit empty title, unlike the shorthand without one.
    QCOMPARE(question(QStringLiteral("Change A to a ?"), QString()), Answer::Yes);

    QCOMPARE(d.shown.size(), 3);
    QCOMPARE(d.shown[0].buttons, Buttons::Ok);
    // notice() passes no title at all, so effectiveTitle would fall back to the program title.
    QVERIFY(!d.shown[0].title.has_value());
    QCOMPARE(d.shown[0].text, QStringLiteral("Note"));
    QCOMPARE(d.shown[1].buttons, Buttons::YesNo);
    QCOMPARE(d.shown[1].effectiveTitle(), QStringLiteral("TarnwickBeta"));
    QCOMPARE(d.shown[2].buttons, Buttons::YesNo);
    // The title is present but empty, so it is not replaced by the program title.
    QVERIFY(d.shown[2].title.has_value());
    QCOMPARE(d.shown[2].effectiveTitle(), QString());
}

void TestPlatformServices::realMessageBox_data()
{
    QTest::addColumn<bool>("hasTitle");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("buttons");
    // "default" presses Return, "close" closes the window, and anything else clicks the button
    // with that text.
    QTest::addColumn<QString>("press");          // "default", a button's text, or "close"
    QTest::addColumn<QString>("windowTitle");
    QTest::addColumn<QStringList>("buttonTexts");
    QTest::addColumn<int>("answer");

    const QStringList yesNo = {QStringLiteral("Yes"), QStringLiteral("No")};
    const QStringList ok = {QStringLiteral("OK")};
    const QStringList okCancel = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    QTest::newRow("notice: program title") << false << QString() << int(Buttons::Ok) << QStringLiteral("default")
                                           << QStringLiteral("TarnwickBeta") << ok << int(Answer::Ok);
    QTest::newRow("question: Yes is the default") << false << QString() << int(Buttons::YesNo)
                                                  << QStringLiteral("default") << QStringLiteral("TarnwickBeta")
                                                  << yesNo << int(Answer::Yes);
    QTest::newRow("question: No") << false << QString() << int(Buttons::YesNo) << QStringLiteral("No")
                                  << QStringLiteral("TarnwickBeta") << yesNo << int(Answer::No);
    // An empty title reads back from the real box's window as a single space.
    QTest::newRow("empty title stays empty") << true << QString() << int(Buttons::YesNo) << QStringLiteral("default")
                                             << QStringLiteral(" ") << yesNo << int(Answer::Yes);
    QTest::newRow("own title") << true << QStringLiteral("Network") << int(Buttons::OkCancel)
                               << QStringLiteral("Cancel") << QStringLiteral("Network") << okCancel
                               << int(Answer::Cancel);
    // Closing a Yes/No box without choosing counts as No.
    QTest::newRow("question closed counts as No") << false << QString() << int(Buttons::YesNo)
                                                  << QStringLiteral("close") << QStringLiteral("TarnwickBeta")
                                                  << yesNo << int(Answer::No);
    // Closing a box with only OK counts as OK.
    QTest::newRow("notice closed counts as OK") << false << QString() << int(Buttons::Ok) << QStringLiteral("close")
                                                << QStringLiteral("TarnwickBeta") << ok << int(Answer::Ok);
}

void TestPlatformServices::realMessageBox()
{
    QFETCH(bool, hasTitle);
    QFETCH(QString, title);
    QFETCH(int, buttons);
    QFETCH(QString, press);
    QFETCH(QString, windowTitle);
    QFETCH(QStringList, buttonTexts);
    QFETCH(int, answer);

    // A null dialog service switches to the real message box for this test.
    setDialogs(nullptr);   // the real service
    QString seenTitle, seenText;
    QStringList seenButtons;
    int seenIcon = -1;
    Qt::TextFormat seenFormat = Qt::AutoText;
    // show() blocks in the box's own event loop, so this zero timer fires while the box is up,
    // inspects it and then answers it.
    QTimer::singleShot(0, [&] {
        // The active modal widget is the box show() opened; the QVERIFY only leaves the timer's
        // lambda.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        seenFormat = box->textFormat();
        // Strips the '&' shortcut markers so button texts compare with plain names.
        for (QAbstractButton *b : box->buttons())
            seenButtons << b->text().remove(QLatin1Char('&'));
        // Return triggers the box's default button: Yes for Yes/No, OK for a notice.
        if (press == QLatin1String("default"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (press == QLatin1String("close"))
            box->close();
        else {
            for (QAbstractButton *b : box->buttons()) {
                if (b->text().remove(QLatin1Char('&')) == press)
                    b->click();
            }
        }
    });
    // The text holds markup to check it is shown literally, not as rich text.
    Message m{QStringLiteral("Some <b>text</b>"), std::nullopt, Buttons(buttons)};
    if (hasTitle)
        m.title = title;
    const Answer got = dialogs().show(m);
    // The recording service is put back before any check, so later tests use it again.
    setDialogs(&m_services->dialogs);

    QCOMPARE(int(got), answer);
    QCOMPARE(seenTitle, windowTitle);
    QCOMPARE(seenText, QStringLiteral("Some <b>text</b>"));
    // PlainText shows the markup as typed.
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(seenIcon, int(QMessageBox::NoIcon));
    // Buttons are compared as sorted lists, so their layout order does not matter.
    seenButtons.sort();
    buttonTexts.sort();
    QCOMPARE(seenButtons, buttonTexts);
}

void TestPlatformServices::realPointer()
{
    // A null feedback service uses the real pointer.
    setFeedback(nullptr);   // the real service
    // The hourglass sets an application override cursor with the wait shape.
    setPointer(Pointer::Hourglass);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Asking for the hourglass again adds no second override, so a single call to Default below
    // removes it.
    setPointer(Pointer::Hourglass);   // no second layer to undo
    setPointer(Pointer::Default);
    // No override cursor is left, so the default pointer is back.
    QVERIFY(!QGuiApplication::overrideCursor());
    setFeedback(&m_services->feedback);
}

// QTEST_MAIN creates a QApplication, which the real message box and the override cursor need.
QTEST_MAIN(TestPlatformServices)
#include "tst_services.moc"
