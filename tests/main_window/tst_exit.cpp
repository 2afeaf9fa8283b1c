// The exit path on the real main window (created, never shown): the
// farewell for two seconds under the hourglass, then the end of the process,
// from every way of leaving; an exit asked for inside a pause ends the
// program there.

#include "exit_path.h"
#include "form1.h"
#include "form_widgets.h"
#include "lists.h"
#include "testsupport.h"
#include "viewer.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tw;
using tw::test::DriveFixture;
using tw::test::TestServices;

using tw::test::WatchingClock;

namespace {

const QString Farewell = QStringLiteral("Thank you for using 'Tarnwick' by Brannock!");

struct World {
    TestServices services;
    WatchingClock clock;
    DriveFixture drives;
    std::unique_ptr<Form1> form;
    QList<double> endTimes;     // clock time of every end of the process
    double farewellSince = -1;  // clock time of the first reading showing the farewell

    World()
    {
        setClock(&clock);
        setProcessEndHandler([this](int code) {
            services.endCodes << code;
            endTimes << clock.t;
        });
        (void)fs().addDrive(QLatin1Char('z'), QByteArrayLiteral("/"));
        drives.folder(QStringLiteral("Site"));
        drives.file(QStringLiteral("Site/Index.HTM"));
        form = std::make_unique<Form1>();
        form->rereadDrives();
        form->DiskDrv->setDrive(QLatin1Char('c'));
        form->setTreePath(QStringLiteral("c:\\Site"));
        (void)fs().changeDrive(QStringLiteral("c:\\"));
        (void)fs().changeFolder(QStringLiteral("c:\\Site"));
        clock.onRead = [this] {
            if (farewellSince < 0 && form->text() == Farewell)
                farewellSince = clock.t;
        };
    }
    ~World()
    {
        setClock(nullptr);
    }
};

} // namespace

class TestExit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyWayOut_data();
    void everyWayOut();
    void secondExitDuringTheFarewell();
    void exitInsideAnotherCommandsPause();

private:
    std::unique_ptr<World> w;
};

void TestExit::init()
{
    w = std::make_unique<World>();
    QVERIFY(w->drives.isValid());
    QVERIFY(!fs().applicationFolder().isEmpty());
}

void TestExit::cleanup()
{
    w.reset();
}

void TestExit::everyWayOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Exit_loop") << QStringLiteral("Exit_loop");
    QTest::newRow("File menu quits1") << QStringLiteral("quits1");
    QTest::newRow("Label8") << QStringLiteral("Label8");
    QTest::newRow("lamp bulb_on_8") << QStringLiteral("bulb_on_8");
    QTest::newRow("hidden Quits") << QStringLiteral("Quits");
    QTest::newRow("hidden QuitBtn") << QStringLiteral("QuitBtn");
    QTest::newRow("closing the window") << QStringLiteral("close");
}

void TestExit::everyWayOut()
{
    QFETCH(QString, way);
    Form1 &f = *w->form;
    f.setText(QStringLiteral("Some Viewed TEXT\r\n"));

    if (way == QStringLiteral("Exit_loop")) {
        Exit_loop(f, f);
    } else if (way == QStringLiteral("quits1")) {
        f.findChild<QAction *>(way)->trigger();
    } else if (way == QStringLiteral("Label8") || way == QStringLiteral("bulb_on_8")) {
        emit f.findChild<ClickLabel *>(way)->clicked();
    } else if (way == QStringLiteral("close")) {
        QVERIFY(!f.close());   // the close is ignored: the exit path ends the program
    } else {
        f.findChild<QPushButton *>(way)->click();
    }

    QCOMPARE(w->services.endCodes, QList<int>{0});
    QVERIFY(w->farewellSince >= 0);
    QVERIFY2(w->endTimes.at(0) - w->farewellSince >= 2.0,
             qPrintable(QString::number(w->endTimes.at(0) - w->farewellSince)));
    QCOMPARE(f.text(), Farewell);
    QCOMPARE(w->services.feedback.pointer, Pointer::Hourglass);
    QCOMPARE(w->services.feedback.count(QStringLiteral("pointer default")), 0);
    QCOMPARE(w->services.feedback.count(QStringLiteral("sound")), 1);
    QVERIFY(w->services.dialogs.shown.isEmpty());

    // The application folder is current; the lists stay where they were.
    QCOMPARE(fs().currentFolder(), fs().applicationFolder());
    QCOMPARE(f.treePath(), QStringLiteral("c:\\Site"));
    QCOMPARE(f.filePath(), QStringLiteral("c:\\Site"));
    QCOMPARE(f.fileCount(), 1);

    // Label8 keeps its press border: the program ends with it.
    QCOMPARE(f.hasBorder(MenuLabel::Label8), way == QStringLiteral("Label8") || way == QStringLiteral("bulb_on_8"));
}

void TestExit::secondExitDuringTheFarewell()
{
    Form1 &f = *w->form;
    int nested = 0;
    auto watch = w->clock.onRead;
    w->clock.onRead = [&] {
        watch();
        if (nested == 0 && f.text() == Farewell) {
            ++nested;
            f.findChild<QAction *>(QStringLiteral("quits1"))->trigger();
        }
    };
    Exit_loop(f, f);

    // The second request ran the whole sequence and ended the program; the
    // first never went on past its pause.
    QCOMPARE(nested, 1);
    QCOMPARE(w->services.endCodes, QList<int>{0});
    QCOMPARE(w->services.feedback.count(QStringLiteral("sound")), 2);
    QCOMPARE(w->services.feedback.count(QStringLiteral("pointer hourglass")), 2);
    QVERIFY(w->endTimes.at(0) - w->farewellSince >= 2.0);
}

void TestExit::exitInsideAnotherCommandsPause()
{
    // The clear command pauses with a blank in text1; an exit asked for
    // then ends the program, and the clear command never goes on.
    Form1 &f = *w->form;
    f.setText(QStringLiteral("Viewed\r\n"));
    f.setLabel9Visible(true);
    auto watch = w->clock.onRead;
    bool asked = false;
    w->clock.onRead = [&] {
        watch();
        if (!asked && f.text() == QStringLiteral(" ")) {
            asked = true;
            Exit_loop(f, f);
        }
    };
    clearCommand(f);

    QVERIFY(asked);
    QCOMPARE(w->services.endCodes, QList<int>{0});
    QCOMPARE(f.text(), Farewell);
    QVERIFY(f.hasBorder(MenuLabel::Label5));   // never removed
    QVERIFY(f.label9Visible());                // the clear command did not go on
    QCOMPARE(w->services.feedback.count(QStringLiteral("sound")), 1);   // the exit's cue only
}

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
