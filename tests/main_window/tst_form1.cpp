// The main window: its controls, the File menu, the label menu and its
// lamps, the event bindings, the list navigation and the plain start.

#include "form1.h"
#include "lists.h"
#include "text_box.h"
#include "testsupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace tw;
using tw::test::DriveFixture;
using tw::test::TestServices;

namespace {

// The text a newly built window holds in text1, compared whole, trailing blank and CR-LF included,
// by listsBeginAtStartFolder; nothing here sets it first, so the window's own construction must
// put it there.
const QString DesignText = QStringLiteral("Click a file ONCE, then on the menu, select Open File to view. \r\n");
// The single message expected when a drive is picked whose folder can no longer be read;
// unreadableDriveKeepsFolderLists compares it in full, together with its Ok button and its title.
const QString DriveMessage = QStringLiteral(
    "I am sorry an error has occured. Please RECHECK the drive that you are on and retry the operation again.");

// The seven labels that show a press border while their command runs. Label6 and Label9 are not
// among them, so BorderWatch never records them and the border on/off loop in
// label9AndViewerControls covers exactly these seven.
constexpr MenuLabel PressLabels[] = {MenuLabel::Label1, MenuLabel::Label2, MenuLabel::Label3, MenuLabel::Label4,
                                     MenuLabel::Label5, MenuLabel::Label7, MenuLabel::Label8};

// A fast clock that notes, at every reading, which labels of the label menu
// wear the press border: Pause reads it while a command runs.
class BorderWatch : public Clock {
public:
    // Holds the form by reference, so the watch must not outlive it; each test creates the watch
    // after its Form1 and puts the shared clock back before either goes out of scope.
    explicit BorderWatch(const Form1 &form) : form(form) {}
    // Samples the borders first and advances time after, so each reading reports the borders as
    // they stand when the caller asks for the time; a border set and cleared between two readings
    // is never seen.
    double now() override
    {
        for (MenuLabel l : PressLabels)
            if (form.hasBorder(l))
                seen.insert(static_cast<int>(l));
        // A fixed step per reading, not real time: a two-second span passes in eight readings (8 ×
        // 0.25), which keeps paused commands from slowing the tests.
        t += 0.25;
        return t;
    }
    const Form1 &form;
    // Stores MenuLabel values as plain ints; the tests compare it against QSet<int>{n}, which
    // holds only because MenuLabel::LabelN converts to the number N.
    QSet<int> seen;
    double t = 1000.0;
};

// Closes every modal dialog a command opens (the About box, the network
// drive dialog), so that the click under test runs to its end.
class ModalCloser {
public:
    // A modal dialog runs its own event loop inside the click under test, and the QTimer still
    // fires in that nested loop, so polling from here can close the dialog and let the click
    // return.
    ModalCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // activeModalWidget() is null while no modal dialog is open; the timer then does
            // nothing, so it can tick harmlessly through a whole test.
            if (QWidget *w = QApplication::activeModalWidget()) {
                // Counts closes rather than just closing, so that menuAndButtonBindings can prove
                // a "modal" row really opened a dialog (closed >= 1).
                ++closed;
                w->close();
            }
        });
        // Polls every 5 ms from construction on; the timer is a member, so it stops when the
        // closer is destroyed at the end of the test function.
        timer.start(5);
    }
    QTimer timer;
    int closed = 0;
};

// findChild searches all descendants by objectName and returns nullptr when nothing matches, so
// callers check the pointer with QVERIFY2 and the name before using it.
QWidget *control(Form1 &f, const QString &name)
{
    return f.findChild<QWidget *>(name);
}

// x, y, width, height in pixels of the client area under the menu bar; a short name keeps the
// geometry rows on one line each.
QRect px(int x, int y, int w, int h) { return QRect(x, y, w, h); }

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

// Builds a QStringList from UTF-8 literals, in their order, so expected menu names and captions
// can be compared as whole lists.
QStringList texts(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

} // namespace

// Each private slot is one test function; an xxx_data slot feeds its rows to xxx, and init and
// cleanup run around every row.
class TstForm1 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowFrame();
    void pictures();
    void geometry_data();
    void geometry();
    void visibilityAtStart_data();
    void visibilityAtStart();
    void fonts_data();
    void fonts();
    void colours_data();
    void colours();
    void tooltips_data();
    void tooltips();
    void fileMenu();
    void firstMenuEntryStaysChecked();

    void lampRunsItsLabel_data();
    void lampRunsItsLabel();
    void accessibleNamesAndPress();
    void tabInText1MovesTheFocus();
    void pressEffectOnLabelOnly_data();
    void pressEffectOnLabelOnly();
    void menuAndButtonBindings_data();
    void menuAndButtonBindings();
    void rightButtonOnFileListOpensUnderHourglass();
    void fileListDoubleClickRenames();
    void commandsRunOnTheRealLists_data();
    void commandsRunOnTheRealLists();
    void patternBoxAndDropHandlers();
    void hiddenQuitBtnRegionDoesNothing();
    void closingRunsExitPath();
    void resizeKeepsEveryControl();
    void progressBar();
    void label9AndViewerControls();

    void listsBeginAtStartFolder();
    void plainStart();
    void driveChangeFollowsDriveCurrentFolder();
    void unreadableDriveKeepsFolderLists();
    void folderChangeMovesFileList();

private:
    std::unique_ptr<TestServices> services;
    std::unique_ptr<DriveFixture> drives;
};

// Runs before every test function and every data row, so each starts with a fresh drive tree and
// fresh services whose recorded dialogs, feedback and end codes are empty.
void TstForm1::init()
{
    services = std::make_unique<TestServices>();
    drives = std::make_unique<DriveFixture>();
    // Stops the test at once if the temporary drive tree could not be made, before anything is
    // built on it.
    QVERIFY(drives->isValid());
    // z: holds the application folder, as on a real desktop.
    auto map = fs().driveMap();
    // Appends drive z mapped to the host root, so the test program's own folder, wherever it lies
    // on the host, has a drive letter; plainStart checks that applicationFolder() is not empty
    // because of this.
    map << DriveMapping{QLatin1Char('z'), QByteArray("/")};
    fs().setDriveMap(map);
    // c:\start with a single file Alpha.TXT, and an empty c:\empty; tests that must not touch real
    // files point the tree at c:\empty before clicking anything.
    drives->folder(QStringLiteral("start"));
    drives->file(QStringLiteral("start/Alpha.TXT"), "a");
    drives->folder(QStringLiteral("empty"));
    // The drive is made current before its folder is set, so a Form1 built afterwards opens its
    // lists on c:\start.
    QVERIFY(fs().changeDrive(QStringLiteral("c:\\")));
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\start")));
}

// Hides every visible top-level window a command left behind, so that menuAndButtonBindings, which
// counts newly visible windows, is not misled by a window from an earlier row.
void TstForm1::cleanup()
{
    // Windows a command left open (the help window) go with the test.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->hide();
    // The drive tree goes before the services, the reverse of the order init creates them in.
    drives.reset();
    services.reset();
}

// ------------------------------------------------------------------ looks

void TstForm1::windowFrame()
{
    // The client size is checked statically first; the frame is only real once the window is shown
    // and exposed.
    Form1 f;
    QCOMPARE(f.windowTitle(), QStringLiteral("Tarnwick, Beta Retail Version"));
    // 9504 x 6936 twips outside, menu bar included (no frame offscreen).
    QCOMPARE(Form1::clientSize(), QSize(634, 462));
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // QTRY_COMPARE waits, because the platform may apply the final frame size only after the
    // window first appears.
    QTRY_COMPARE(f.frameGeometry().size(), QSize(634, 462));
    // The client widget begins right under the menu bar, which is why every rect in geometry_data
    // is measured from below the menu.
    QCOMPARE(f.centralWidget()->y(), f.menuBar()->height());
    // A sample of controls from the left, middle and right of the design must lie wholly inside
    // the client rect.
    for (const char *name : {"Label8", "FileFlb", "DiskDrv", "Label1"})
        QVERIFY2(f.centralWidget()->rect().contains(f.findChild<QWidget *>(QString::fromLatin1(name))->geometry()),
                 name);
    QVERIFY(!f.windowIcon().isNull());
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    // A fixed-size window would have its maximum equal to its size, so a maximum wider than 2000
    // pixels is taken as proof that the user can resize it.
    QVERIFY(f.maximumSize().width() > 2000);   // sizable
}

void TstForm1::pictures()
{
    Form1 f;
    QWidget *client = f.centralWidget();
    QVERIFY(client);
    // Resized past its design size before the grab, so the whole picture is rendered, including
    // the parts near the right and bottom edges.
    client->resize(640, 480);
    const QImage shot = client->grab().toImage();
    QCOMPARE(shot.pixelColor(150, 62), QColor(Qt::white));   // white away from the lettering
    bool purple = false;
    // Scans the top 50 rows from x 80 to 559 and stops at the first pixel whose red and blue both
    // exceed green by more than 60; for example (160, 0, 160) counts and (128, 128, 128) does not,
    // which tolerates antialiased edges.
    for (int y = 0; y < 50 && !purple; ++y)
        for (int x = 80; x < 560 && !purple; ++x) {
            const QColor c = shot.pixelColor(x, y);
            purple = c.red() > c.green() + 60 && c.blue() > c.green() + 60;
        }
    QVERIFY2(purple, "the name is drawn in purple across the top");

    // The lamp pictures are read straight from the labels' pixmaps, not grabbed from the screen,
    // so the checks do not depend on the 13 × 13 widget rect they are shown in.
    const QImage blue = f.findChild<QLabel *>(QStringLiteral("bulb_on_1"))->pixmap().toImage();
    const QImage grey = f.findChild<QLabel *>(QStringLiteral("bulb_off_1"))->pixmap().toImage();
    QCOMPARE(blue.size(), QSize(17, 17));
    QCOMPARE(grey.size(), QSize(17, 17));
    const QColor b = blue.pixelColor(9, 11);
    // The lit lamp must be clearly blue at (9, 11), with blue over red by more than 60, yet below
    // 220, so a pure saturated blue fails.
    QVERIFY(b.blue() > b.red() + 60 && b.blue() < 220);
    const QColor g = grey.pixelColor(9, 11);
    // The unlit lamp must be grey: red and blue within 12 of each other and red between 151 and
    // 249, neither black nor white.
    QVERIFY(qAbs(g.red() - g.blue()) < 12 && g.red() > 150 && g.red() < 250);
    // The lit lamp's corner must be white, the same as the form behind it.
    QCOMPARE(blue.pixelColor(0, 0), QColor(Qt::white));
}

void TstForm1::geometry_data()
{
    QTest::addColumn<QString>("name");
    // QRect columns compare position and size together, so a control that has moved or been
    // resized fails its row.
    QTest::addColumn<QRect>("rect");   // pixels in the client area under the menu bar

    QTest::newRow("Command3") << "Command3" << px(312, 56, 80, 16);
    QTest::newRow("DiskDrv") << "DiskDrv" << px(272, 80, 169, 21);
    QTest::newRow("TreeDir") << "TreeDir" << px(276, 100, 162, 246);
    QTest::newRow("FileFlb") << "FileFlb" << px(440, 80, 173, 260);
    QTest::newRow("text1") << "text1" << px(280, 352, 337, 97);
    QTest::newRow("Label10") << "Label10" << px(8, 8, 64, 40);
    QTest::newRow("FilesLbl") << "FilesLbl" << px(504, 40, 9, 17);
    QTest::newRow("Line1") << "Line1" << px(0, 448, 633, 1);
    QTest::newRow("Line2") << "Line2" << px(632, 448, 1, 17);
    // Command1 is the progress bar; its design width is 9, and progressBar shows that showProgress
    // changes only its width and keeps x 0, y 448 and height 17.
    QTest::newRow("Command1") << "Command1" << px(0, 448, 9, 17);
    QTest::newRow("Label1") << "Label1" << px(24, 72, 209, 25);
    // The lit and unlit lamp of a label share the same rect, so only one of the two may be visible
    // at a time; visibilityAtStart expects the lit one shown and the unlit one hidden.
    QTest::newRow("bulb_on_1") << "bulb_on_1" << px(0, 72, 13, 13);
    QTest::newRow("bulb_off_1") << "bulb_off_1" << px(0, 72, 13, 13);
    QTest::newRow("Label2") << "Label2" << px(24, 112, 209, 41);
    QTest::newRow("bulb_on_2") << "bulb_on_2" << px(0, 112, 13, 13);
    QTest::newRow("Label3") << "Label3" << px(24, 152, 209, 25);
    QTest::newRow("bulb_off_3") << "bulb_off_3" << px(0, 152, 13, 13);
    QTest::newRow("Label9") << "Label9" << px(16, 192, 233, 41);
    QTest::newRow("bulb_on_9") << "bulb_on_9" << px(0, 192, 13, 13);
    QTest::newRow("Label4") << "Label4" << px(24, 248, 209, 33);
    QTest::newRow("bulb_on_4") << "bulb_on_4" << px(0, 256, 13, 13);
    QTest::newRow("Label5") << "Label5" << px(24, 288, 209, 25);
    QTest::newRow("Label7") << "Label7" << px(24, 336, 209, 25);
    QTest::newRow("bulb_off_7") << "bulb_off_7" << px(0, 336, 13, 13);
    QTest::newRow("Label8") << "Label8" << px(24, 392, 209, 33);
    QTest::newRow("bulb_on_8") << "bulb_on_8" << px(0, 400, 13, 13);
    QTest::newRow("bulb_off_8") << "bulb_off_8" << px(0, 400, 13, 13);
    // Label6 and its lamps, doit, DO_SUBS, Command2, viewfile, lowertxt, save_me, helpbtn and
    // Quits all start at x 616 or more, against a client width of 634, and visibilityAtStart
    // expects every one of them hidden.
    QTest::newRow("Label6") << "Label6" << px(640, 392, 209, 25);
    QTest::newRow("bulb_on_6") << "bulb_on_6" << px(632, 392, 13, 13);
    QTest::newRow("bulb_off_6") << "bulb_off_6" << px(616, 392, 13, 13);
    QTest::newRow("PatternBox") << "PatternBox" << px(288, 312, 12, 19);
    QTest::newRow("doit") << "doit" << px(656, 96, 120, 33);
    QTest::newRow("DO_SUBS") << "DO_SUBS" << px(664, 48, 136, 41);
    QTest::newRow("Command2") << "Command2" << px(688, 352, 57, 25);
    QTest::newRow("viewfile") << "viewfile" << px(680, 168, 89, 52);
    QTest::newRow("lowertxt") << "lowertxt" << px(648, 224, 120, 49);
    QTest::newRow("save_me") << "save_me" << px(672, 272, 72, 33);
    QTest::newRow("helpbtn") << "helpbtn" << px(672, 128, 88, 35);
    QTest::newRow("Quits") << "Quits" << px(680, 320, 57, 26);
    QTest::newRow("QuitBtn") << "QuitBtn" << px(568, 400, 49, 13);
}

void TstForm1::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    Form1 f;
    QWidget *w = control(f, name);
    QVERIFY2(w, qPrintable(name));
    // The parent must be the client widget itself, so that the rect is in client coordinates; a
    // control nested inside another widget fails here even if it looks placed right.
    QCOMPARE(w->parentWidget(), f.centralWidget());
    QCOMPARE(w->geometry(), rect);
}

void TstForm1::visibilityAtStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    // Apart from Label9, its lamp and Label6's group, the lit lamps show at start and the unlit
    // ones stay hidden.
    for (const char *n : {"Command3", "DiskDrv", "TreeDir", "FileFlb", "text1", "Label10", "FilesLbl", "Line1",
                          "Line2", "Label1", "Label2", "Label3", "Label4", "Label5", "Label7", "Label8",
                          "bulb_on_1", "bulb_on_2", "bulb_on_3", "bulb_on_4", "bulb_on_5", "bulb_on_7",
                          "bulb_on_8"})
        QTest::newRow(n) << QString::fromLatin1(n) << true;
    for (const char *n : {"Label9", "bulb_on_9", "Label6", "bulb_on_6", "bulb_off_6", "bulb_off_1", "bulb_off_2",
                          "bulb_off_3", "bulb_off_4", "bulb_off_5", "bulb_off_7", "bulb_off_8", "Command1",
                          "PatternBox", "doit", "DO_SUBS", "Command2", "viewfile", "lowertxt", "save_me",
                          "helpbtn", "Quits", "QuitBtn"})
        QTest::newRow(n) << QString::fromLatin1(n) << false;
}

void TstForm1::visibilityAtStart()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    Form1 f;
    // isVisible() is false for every child until the window itself is shown, so the window is
    // shown and exposed before any comparison.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QWidget *w = control(f, name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->isVisible(), shown);
}

void TstForm1::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");   // empty: the nearest sans face, whatever it is
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");

    // QFontInfo reports the font actually matched, so the rows that name a family pass only where
    // that face is installed; rows with an empty family check the style hint alone.
    const QString arial = QStringLiteral("Liberation Sans");
    QTest::newRow("Label1") << "Label1" << QString() << 12.0 << true << true << false;
    QTest::newRow("Label2") << "Label2" << QString() << 7.8 << true << true << false;
    QTest::newRow("Label3") << "Label3" << arial << 14.4 << false << true << false;
    QTest::newRow("Label9") << "Label9" << arial << 14.4 << true << false << false;
    QTest::newRow("Label4") << "Label4" << arial << 18.0 << true << false << false;
    QTest::newRow("Label5") << "Label5" << arial << 14.4 << false << true << false;
    QTest::newRow("Label7") << "Label7" << arial << 9.6 << false << false << false;
    QTest::newRow("Label8") << "Label8" << arial << 12.0 << true << false << true;
    QTest::newRow("Label6") << "Label6" << arial << 9.6 << false << false << false;
    QTest::newRow("Command3") << "Command3" << arial << 7.8 << false << false << false;
    QTest::newRow("text1") << "text1" << QString() << 7.8 << false << false << false;
    QTest::newRow("DiskDrv") << "DiskDrv" << QString() << 7.8 << false << false << false;
    QTest::newRow("TreeDir") << "TreeDir" << QString() << 7.8 << false << false << false;
    QTest::newRow("FileFlb") << "FileFlb" << QString() << 7.8 << false << false << false;
    QTest::newRow("PatternBox") << "PatternBox" << QString() << 7.8 << true << false << false;
    QTest::newRow("helpbtn") << "helpbtn" << QString() << 12.0 << true << false << false;
}

void TstForm1::fonts()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    Form1 f;
    const QFont font = control(f, name)->font();
    // Compared exactly, so sizes such as 7.8, 9.6 and 14.4 must be stored as set, not rounded to
    // whole points.
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.italic(), italic);
    QCOMPARE(font.underline(), underline);
    const QFontInfo info(font);
    if (!family.isEmpty())
        QCOMPARE(info.family(), family);
    // Checked for every row, including those that name a family, so each control must ask for a
    // sans-serif face.
    QCOMPARE(info.styleHint(), QFont::SansSerif);
}

void TstForm1::colours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");
    // Roles are stored as int in the data column and cast back to QPalette::ColorRole in colours.
    const int text = QPalette::WindowText, back = QPalette::Window, base = QPalette::Base;
    QTest::newRow("Label1 text") << "Label1" << text << rgb(0x00, 0x00, 0xC0);
    QTest::newRow("Label1 back") << "Label1" << back << rgb(0xFF, 0xFF, 0xFF);
    QTest::newRow("Label2 text") << "Label2" << text << rgb(0x00, 0x00, 0xC0);
    QTest::newRow("Label3 text") << "Label3" << text << rgb(0x00, 0x00, 0xC0);
    QTest::newRow("Label9 text") << "Label9" << text << rgb(0x00, 0x00, 0xFF);
    QTest::newRow("Label4 text") << "Label4" << text << rgb(0x00, 0x00, 0xFF);
    QTest::newRow("Label5 text") << "Label5" << text << rgb(0x00, 0x00, 0xC0);
    QTest::newRow("Label7 text") << "Label7" << text << rgb(0x00, 0x00, 0xC0);
    QTest::newRow("Label8 text") << "Label8" << text << rgb(0xFF, 0x00, 0x00);
    QTest::newRow("Label8 back") << "Label8" << back << rgb(0xFF, 0xFF, 0xFF);
    QTest::newRow("DiskDrv") << "DiskDrv" << int(QPalette::Button) << rgb(0xC0, 0xC0, 0xC0);
    QTest::newRow("DiskDrv text") << "DiskDrv" << int(QPalette::ButtonText) << rgb(0, 0, 0);
    QTest::newRow("TreeDir") << "TreeDir" << base << rgb(0xE0, 0xE0, 0xE0);
    QTest::newRow("FileFlb") << "FileFlb" << base << rgb(0xE0, 0xE0, 0xE0);
    QTest::newRow("text1") << "text1" << base << rgb(0xE0, 0xE0, 0xE0);
    QTest::newRow("PatternBox") << "PatternBox" << base << rgb(0xC0, 0xC0, 0xC0);
    QTest::newRow("PatternBox text") << "PatternBox" << int(QPalette::Text) << rgb(0x00, 0xFF, 0xFF);
    QTest::newRow("doit") << "doit" << int(QPalette::Button) << rgb(0xC0, 0xC0, 0xFF);
    QTest::newRow("DO_SUBS") << "DO_SUBS" << int(QPalette::Button) << rgb(0x00, 0x00, 0xFF);
    QTest::newRow("viewfile") << "viewfile" << int(QPalette::Button) << rgb(0xFF, 0xFF, 0xFF);
    QTest::newRow("lowertxt") << "lowertxt" << int(QPalette::Button) << rgb(0xC0, 0xFF, 0xC0);
    QTest::newRow("save_me") << "save_me" << int(QPalette::Button) << rgb(0xFF, 0x00, 0x00);
}

void TstForm1::colours()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    Form1 f;
    // palette() gives the widget's resolved palette, so a colour inherited from a parent passes as
    // well as one set on the control itself.
    QCOMPARE(control(f, name)->palette().color(QPalette::ColorRole(role)), colour);
}

void TstForm1::tooltips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::newRow("DiskDrv") << "DiskDrv" << "Change your drive letter here";
    QTest::newRow("TreeDir") << "TreeDir" << "Double click to open this folder";
    QTest::newRow("FileFlb") << "FileFlb"
                             << "Double click a file to change it to lower case.   RIGHT click a file to view it!";
    QTest::newRow("doit") << "doit" << "Clicking this button will change ALL files in the current directory ONLY!";
    QTest::newRow("DO_SUBS") << "DO_SUBS"
                             << "Clicking this button will change all files in the current directory PLUS all "
                                "files in all subdirectories as well.";
    QTest::newRow("viewfile") << "viewfile"
                              << "Highlight a file and click this to view and/or change ALL text characters. "
                                 "Saves original text formatting! ";
    QTest::newRow("lowertxt") << "lowertxt"
                              << "This will lower ALL text characters inside a text based file, like HTML.  NOTE: "
                                 "On the menu, you can cancel this operation by clicking on the 'Clear Text Box'";
    QTest::newRow("save_me") << "save_me"
                             << "This will save any changes you made to your file! NOTE: it is always a good idea "
                                "to back up any files that you are about to change! The file you save will be "
                                "stored in the Tarnwick Directory Copy that file OVER the original";
    QTest::newRow("helpbtn") << "helpbtn" << "Click this to bring up the help screen";
    // These controls carry no tooltip at all: the expected value is an empty QString.
    for (const char *n : {"Command3", "text1", "Label1", "Label8", "Quits", "QuitBtn", "Command2", "Command1"})
        QTest::newRow(n) << QString::fromLatin1(n) << QString();
}

void TstForm1::tooltips()
{
    QFETCH(QString, name);
    QFETCH(QString, tip);
    Form1 f;
    QCOMPARE(control(f, name)->toolTip(), tip);
}

void TstForm1::fileMenu()
{
    Form1 f;
    const QList<QAction *> top = f.menuBar()->actions();
    // Exactly two top-level menus, so any extra top-level entry fails here.
    QCOMPARE(top.size(), 2);   // File, then Site
    QMenu *file = top.first()->menu();
    QVERIFY(file);
    // The File menu is found by position, then its object name and title are both checked.
    QCOMPARE(file->objectName(), QStringLiteral("nothing"));
    QCOMPARE(file->title(), QStringLiteral("&File"));

    QStringList names, captions;
    for (QAction *a : file->actions()) {
        names << a->objectName();
        captions << a->text();
        // No entry has a key shortcut; the only keyboard access is through the & mnemonics in the
        // captions.
        QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
        QVERIFY(a->isVisible() && a->isEnabled());
    }
    // Names and captions are collected in one pass, so the two lists pair up entry by entry in
    // menu order.
    QCOMPARE(names, texts({"doit2", "doall_subs", "openfile", "mapnet", "helpme", "clearme",
                                 "LowerFoldersNames", "about1", "quits1"}));
    QCOMPARE(captions,
             texts({"&Change ALL To Lower case ",
                          "Change &ALL Files in current PLUS all files in Subdirectories to Lower Case",
                          "&Open File for Viewing", "Map Network Dirve", "&Help", "&Cancel or clear Text Box",
                          "Lower Folders Names", "&AbOut tHiS prOgRam", "&Exit"}));

    // The Site menu after it, opened by Alt+S.
    QMenu *site = top.at(1)->menu();
    QVERIFY(site);
    QCOMPARE(site->title(), QStringLiteral("&Site"));
    QStringList siteEntries;
    for (QAction *a : site->actions())
        siteEntries << a->text();
    QCOMPARE(siteEntries, texts({"Check Whole Site...", "Undo Last Lowering", "Export Redirects..."}));
}

void TstForm1::firstMenuEntryStaysChecked()
{
    Form1 f;
    // c:\empty holds no files, so triggering the batch entry renames nothing; the No answers
    // decline any question it asks.
    QVERIFY(f.setTreePath(QStringLiteral("c:\\empty")));
    services->dialogs.answers = {Answer::No, Answer::No, Answer::No};
    auto *doit2 = f.findChild<QAction *>(QStringLiteral("doit2"));
    // A checkable QAction toggles on each trigger, yet this entry must still be checked after two
    // triggers in a row.
    QVERIFY(doit2->isCheckable());
    QVERIFY(doit2->isChecked());
    doit2->trigger();
    QVERIFY(doit2->isChecked());
    doit2->trigger();
    QVERIFY(doit2->isChecked());
}

// --------------------------------------------------------------- bindings

void TstForm1::lampRunsItsLabel_data()
{
    QTest::addColumn<QString>("lamp");
    QTest::addColumn<QString>("label");
    // Each label with a numbered lamp pair gets two rows, lit and unlit lamp, both expected to
    // click that label; Label9 has only its lit lamp here and Label6 only its unlit one.
    for (int n : {1, 2, 3, 4, 5, 7, 8}) {
        const QString label = QStringLiteral("Label%1").arg(n);
        QTest::newRow(qPrintable(QStringLiteral("bulb_on_%1").arg(n)))
            << QStringLiteral("bulb_on_%1").arg(n) << label;
        QTest::newRow(qPrintable(QStringLiteral("bulb_off_%1").arg(n)))
            << QStringLiteral("bulb_off_%1").arg(n) << label;
    }
    QTest::newRow("bulb_on_9") << "bulb_on_9" << "Label9";
    QTest::newRow("bulb_off_6") << "bulb_off_6" << "Label6";
    // The empty label never equals a spy's key, so this row expects no click on any label.
    QTest::newRow("bulb_on_6") << "bulb_on_6" << QString();   // no Click of its own
}

void TstForm1::lampRunsItsLabel()
{
    QFETCH(QString, lamp);
    QFETCH(QString, label);
    Form1 f;
    QVERIFY(f.setTreePath(QStringLiteral("c:\\empty")));
    services->dialogs.answers = {Answer::No, Answer::No, Answer::No};
    ModalCloser closer;

    QList<QSignalSpy *> spies;
    QHash<QString, QSignalSpy *> byName;
    // Only widgets named Label... are spied on, so clicks on the lamps themselves are never
    // counted, only the label click they pass on.
    for (QLabel *l : f.findChildren<QLabel *>()) {
        if (!l->objectName().startsWith(QStringLiteral("Label")))
            continue;
        // Spies are created with new because QSignalSpy can be neither copied nor moved into a
        // container; they are deleted together once the counts are checked.
        auto *spy = new QSignalSpy(l, SIGNAL(clicked()));
        spies << spy;
        byName.insert(l->objectName(), spy);
    }
    QWidget *w = control(f, lamp);
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        QCOMPARE(it.value()->count(), it.key() == label ? 1 : 0);
    qDeleteAll(spies);
}

// Screen readers: every list and text1 named, the window named by its
// title, the labels and lamps buttons with a press action that runs them.
void TstForm1::accessibleNamesAndPress()
{
    Form1 f;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&f);
    QVERIFY(window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Tarnwick, Beta Retail Version"));
    // The drive list carries its name too (Qt's combo box on Linux gives
    // screen readers its shown drive in its place).
    QCOMPARE(control(f, QStringLiteral("DiskDrv"))->accessibleName(), QStringLiteral("Drives"));
    // Accessible names are spoken text, not object names; a lamp carries the same name as the
    // label it runs.
    const QList<QPair<QString, QString>> named = {
        {QStringLiteral("TreeDir"), QStringLiteral("Folders")},
        {QStringLiteral("FileFlb"), QStringLiteral("Files")},
        {QStringLiteral("text1"), QStringLiteral("Text")},
        {QStringLiteral("Label1"), QStringLiteral("Change Files To Lower case")},
        {QStringLiteral("Label8"), QStringLiteral("Exit")},
        {QStringLiteral("bulb_on_1"), QStringLiteral("Change Files To Lower case")},
        {QStringLiteral("bulb_on_4"), QStringLiteral("Help")},
        {QStringLiteral("Command3"), QStringLiteral("Network Drives")},
    };
    for (const auto &[name, spoken] : named) {
        QWidget *w = control(f, name);
        QVERIFY2(w, qPrintable(name));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(iface, qPrintable(name));
        QCOMPARE(iface->text(QAccessible::Name), spoken);
    }

    // Label9's name follows its caption.
    f.setLabel9Caption(QStringLiteral("Click this again to save these changes!"));
    QCOMPARE(QAccessible::queryAccessibleInterface(control(f, QStringLiteral("bulb_on_9")))->text(QAccessible::Name),
             QStringLiteral("Click this again to save these changes!"));

    // Label4 and its lamp must both report a Button role with a press action, and pressing either
    // one emits Label4's clicked() signal once.
    for (const QString &name : {QStringLiteral("Label4"), QStringLiteral("bulb_on_4")}) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control(f, name));
        QCOMPARE(iface->role(), QAccessible::Button);
        QAccessibleActionInterface *action = iface->actionInterface();
        QVERIFY(action);
        QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // A new spy on each pass, so the count starts at zero for the label and again for the
        // lamp.
        QSignalSpy clicks(control(f, QStringLiteral("Label4")), SIGNAL(clicked()));
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks.count(), 1);
        // Pressing Label4 may leave another top-level window open; hiding every window but the
        // form lets the next pass start clean.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != &f && w->isVisible())
                w->hide();
    }

    // Reached with Tab, pressed with Space as a button is.
    auto *label5 = qobject_cast<QLabel *>(control(f, QStringLiteral("Label5")));
    // focusPolicy is a set of flags, so only the TabFocus bit is tested.
    QVERIFY(label5->focusPolicy() & Qt::TabFocus);
    QSignalSpy pressed(label5, SIGNAL(clicked()));
    // The Space key must make the label click as a push button would, emitting clicked() exactly
    // once.
    QTest::keyClick(label5, Qt::Key_Space);
    QCOMPARE(pressed.count(), 1);
}

// Tab in text1 moves on; it never types a tab into the viewed text.
void TstForm1::tabInText1MovesTheFocus()
{
    Form1 f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.setText(QStringLiteral("Viewed\r\nText\r\n"));
    // Focus is granted only to a shown, active window, so the test waits for it with QTRY_VERIFY.
    f.text1->setFocus();
    QTRY_VERIFY(f.text1->hasFocus());
    QTest::keyClick(f.text1, Qt::Key_Tab);
    // The text is unchanged, line ends included: the Tab key inserted nothing.
    QCOMPARE(f.text(), QStringLiteral("Viewed\r\nText\r\n"));
    QTRY_VERIFY(!f.text1->hasFocus());
}

void TstForm1::pressEffectOnLabelOnly_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("label");
    QTest::addColumn<bool>("borderAfter");
    for (int n : {1, 2, 3, 4, 5, 7, 8}) {
        // Each of the seven press labels gets a row for the label and one for its lit lamp; only
        // Label8 keeps its border afterwards.
        const bool keeps = n == 8;   // the exit path never removes it
        QTest::newRow(qPrintable(QStringLiteral("Label%1").arg(n))) << QStringLiteral("Label%1").arg(n) << n << keeps;
        QTest::newRow(qPrintable(QStringLiteral("bulb_on_%1").arg(n)))
            << QStringLiteral("bulb_on_%1").arg(n) << n << keeps;
    }
}

void TstForm1::pressEffectOnLabelOnly()
{
    QFETCH(QString, clicked);
    QFETCH(int, label);
    QFETCH(bool, borderAfter);
    Form1 f;
    QVERIFY(f.setTreePath(QStringLiteral("c:\\empty")));
    services->dialogs.answers = {Answer::No, Answer::No, Answer::No};
    ModalCloser closer;
    BorderWatch watch(f);
    // The shared clock is swapped for the watch only while the click runs and restored right after
    // it, before the watch goes out of scope at the end of the function.
    setClock(&watch);

    QTest::mouseClick(control(f, clicked), Qt::LeftButton);
    setClock(&services->clock);

    // The clicked label, and no other, wore the press border at some reading, whether the click
    // landed on the label itself or on its lamp.
    QCOMPARE(watch.seen, QSet<int>{label});
    QCOMPARE(f.hasBorder(MenuLabel(label)), borderAfter);
    auto *l = f.findChild<QLabel *>(QStringLiteral("Label%1").arg(label));
    // The border is the QLabel frame: Box while it is kept, NoFrame once removed.
    QCOMPARE(l->frameShape(), borderAfter ? QFrame::Box : QFrame::NoFrame);
    // Only Label8 ends the process, with code 0; every other label leaves endCodes empty.
    if (label == 8)
        QCOMPARE(services->endCodes, QList<int>{0});
    else
        QVERIFY(services->endCodes.isEmpty());
}

void TstForm1::menuAndButtonBindings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expect");   // first message, "end", "window", "modal", "label5" or "" (ran)
    // Note the two blanks before the path and the three after it; the first dialog's text is
    // compared by prefix, so they matter.
    const QString batch = QStringLiteral("Change ALL files in  c:\\empty   to lower case?");
    const QString openFailed = QStringLiteral("This is a large file or a Binary file.");
    QTest::newRow("doit2") << "doit2" << batch;
    QTest::newRow("doit") << "doit" << batch;
    QTest::newRow("doall_subs") << "doall_subs" << batch;
    QTest::newRow("DO_SUBS") << "DO_SUBS" << batch;
    // c:\empty holds no file to open, so opening gives this refusal as the first message.
    QTest::newRow("openfile") << "openfile" << openFailed;
    QTest::newRow("viewfile") << "viewfile" << "Can not display this file in the text box.";
    QTest::newRow("Command2") << "Command2" << "This will lower case name for the folders ";
    QTest::newRow("quits1") << "quits1" << "end";
    QTest::newRow("Quits") << "Quits" << "end";
    QTest::newRow("QuitBtn") << "QuitBtn" << "end";
    QTest::newRow("helpme") << "helpme" << "window";
    QTest::newRow("helpbtn") << "helpbtn" << "window";
    QTest::newRow("about1") << "about1" << "modal";
    QTest::newRow("mapnet") << "mapnet" << "modal";
    QTest::newRow("Command3") << "Command3" << "modal";
    QTest::newRow("clearme") << "clearme" << "label5";
    QTest::newRow("LowerFoldersNames") << "LowerFoldersNames" << "";
    QTest::newRow("lowertxt") << "lowertxt" << "";
    QTest::newRow("save_me") << "save_me" << "";
}

void TstForm1::menuAndButtonBindings()
{
    QFETCH(QString, name);
    QFETCH(QString, expect);
    // Gives c:\empty a subfolder, so the commands that walk subfolders and rename folders have
    // something to find.
    drives->folder(QStringLiteral("empty/Sub"));
    Form1 f;
    QVERIFY(f.setTreePath(QStringLiteral("c:\\empty")));
    services->dialogs.answers = {Answer::No, Answer::No, Answer::No, Answer::No};
    // Feedback is cleared after the window is built, so the "" rows judge only what the command
    // itself produced.
    services->feedback.clear();
    ModalCloser closer;
    BorderWatch watch(f);
    setClock(&watch);
    const QString textBefore = f.text();
    // Windows already visible are noted, so only a window the command opens counts as new.
    QSet<QWidget *> windowsBefore;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            windowsBefore.insert(w);

    // Actions are looked up first and push buttons only when no action has the name, so each name
    // in the data must be unique across both kinds.
    if (QAction *a = f.findChild<QAction *>(name)) {
        a->trigger();
    } else {
        auto *b = f.findChild<QPushButton *>(name);
        QVERIFY2(b, qPrintable(name));
        b->click();
    }
    setClock(&services->clock);

    QSet<QWidget *> newWindows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !windowsBefore.contains(w) && w != &f)
            newWindows.insert(w);

    if (expect == QLatin1String("end")) {
        QCOMPARE(services->endCodes, QList<int>{0});
    } else {
        QVERIFY(services->endCodes.isEmpty());
        if (expect == QLatin1String("window")) {
            QCOMPARE(newWindows.size(), 1);
        } else if (expect == QLatin1String("modal")) {
            QVERIFY(closer.closed >= 1);
        } else if (expect == QLatin1String("label5")) {
            QCOMPARE(watch.seen, QSet<int>{5});
        } else if (!expect.isEmpty()) {
            QVERIFY(!services->dialogs.shown.isEmpty());
            QVERIFY2(services->dialogs.shown.first().text.startsWith(expect),
                     qPrintable(services->dialogs.shown.first().text));
        } else {
            // An empty expectation passes if anything observable happened: a dialog, a feedback
            // event or a change of text1.
            QVERIFY(!services->dialogs.shown.isEmpty() || !services->feedback.events.isEmpty()
                    || f.text() != textBefore);
        }
    }
    // The File menu and the buttons carry no press effect of their own
    // (clearme runs the clear command, and save_file ends with it).
    if (expect != QLatin1String("label5") && name != QLatin1String("save_me"))
        QVERIFY(watch.seen.isEmpty());
}

void TstForm1::rightButtonOnFileListOpensUnderHourglass()
{
    Form1 f;
    QCOMPARE(f.filePath(), QStringLiteral("c:\\start"));
    BorderWatch watch(f);
    setClock(&watch);
    services->feedback.clear();
    // Clicked at (150, 200) in the list's viewport, so the mouse event reaches the list's own
    // handler.
    QTest::mouseClick(f.FileFlb->viewport(), Qt::RightButton, {}, QPoint(150, 200));
    setClock(&services->clock);

    // Label3 wore its border while the file opened and lost it again once the open ended.
    QCOMPARE(watch.seen, QSet<int>{3});
    QVERIFY(!f.hasBorder(MenuLabel::Label3));
    const QStringList pointer = services->feedback.events.filter(QStringLiteral("pointer"));
    // At least two pointer events, the first hourglass and the last default, so the pointer always
    // comes back after opening.
    QVERIFY(pointer.size() >= 2);
    QCOMPARE(pointer.first(), QStringLiteral("pointer hourglass"));
    QCOMPARE(pointer.last(), QStringLiteral("pointer default"));

    // Other buttons do nothing here.
    watch.seen.clear();
    setClock(&watch);
    services->feedback.clear();
    // Neither the left nor the middle button runs anything: no border, no feedback.
    QTest::mouseClick(f.FileFlb->viewport(), Qt::LeftButton, {}, QPoint(150, 200));
    QTest::mouseClick(f.FileFlb->viewport(), Qt::MiddleButton, {}, QPoint(150, 200));
    setClock(&services->clock);
    QVERIFY(watch.seen.isEmpty());
    QVERIFY(services->feedback.events.isEmpty());
}

void TstForm1::fileListDoubleClickRenames()
{
    Form1 f;
    // Alpha.TXT is the only file in c:\start, so index 0 selects it.
    f.FileFlb->setSelectedIndex(0);
    QCOMPARE(f.selectedFile(), QStringLiteral("Alpha.TXT"));
    services->dialogs.answers = {Answer::No};
    emit f.FileFlb->entryDoubleClicked();
    QCOMPARE(services->dialogs.shown.size(), 1);
    const Message m = services->dialogs.shown.first();
    QCOMPARE(m.text, QStringLiteral("Change c:\\start\\Alpha.TXT to c:\\start\\alpha.txt ?"));
    QCOMPARE(m.effectiveTitle(), QString());
    QCOMPARE(m.buttons, Buttons::YesNo);
    // The No answer leaves the name on disk as it was.
    QCOMPARE(drives->names(QStringLiteral("start")), QStringList{QStringLiteral("Alpha.TXT")});   // declined
}

// The rename commands are tested on a fake of the window's roles; these run
// them to the end through the window's own lists, bar and text box.
void TstForm1::commandsRunOnTheRealLists_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("lastText");
    QTest::addColumn<bool>("subfolder");   // the subfolder's files are lowered too
    // After doit, text1 ends with the last file's old name followed by its new one: Beta.HTM then
    // beta.htm.
    QTest::newRow("doit") << "doit" << "Beta.HTMbeta.htm" << false;
    QTest::newRow("DO_SUBS") << "DO_SUBS" << "Done! " << true;
    // An empty lastText means text1 must be what it was before the double click.
    QTest::newRow("double click") << "FileFlb" << "" << false;
}

void TstForm1::commandsRunOnTheRealLists()
{
    QFETCH(QString, control);
    QFETCH(QString, lastText);
    QFETCH(bool, subfolder);
    // The files are made before the window is built, so its lists read them; Sub is a folder, so
    // fileCount counts only Alpha.TXT and Beta.HTM.
    drives->file(QStringLiteral("start/Beta.HTM"));
    drives->file(QStringLiteral("start/Sub/PAGE.HTM"));
    Form1 f;
    QCOMPARE(f.fileCount(), 2);
    // One Yes answer confirms the command's question.
    services->dialogs.answers = {Answer::Yes};
    const QString textBefore = f.text();
    if (control == QLatin1String("FileFlb")) {
        // Index 1 is Beta.HTM, since the list holds Alpha.TXT before it, as the check of
        // fileEntry(1) below also shows.
        f.FileFlb->setSelectedIndex(1);
        emit f.FileFlb->entryDoubleClicked();
    } else {
        auto *b = f.findChild<QPushButton *>(control);
        QVERIFY(b);
        b->click();
    }

    // A double click lowers only the selected file; both buttons lower every file in c:\start.
    const QStringList lowered = control == QLatin1String("FileFlb")
        ? QStringList{QStringLiteral("Alpha.TXT"), QStringLiteral("beta.htm")}
        : QStringList{QStringLiteral("alpha.txt"), QStringLiteral("beta.htm")};
    QStringList files = drives->names(QStringLiteral("start"));
    // names() lists folders too, so Sub is removed before the file names are compared.
    files.removeAll(QStringLiteral("Sub"));
    QCOMPARE(files, lowered);
    QCOMPARE(drives->names(QStringLiteral("start/Sub")),
             QStringList{subfolder ? QStringLiteral("page.htm") : QStringLiteral("PAGE.HTM")});
    // The lists show the new names where the user left them.
    QCOMPARE(f.treePath(), QStringLiteral("c:\\start"));
    QCOMPARE(f.filePath(), QStringLiteral("c:\\start"));
    QCOMPARE(f.fileCount(), 2);
    QCOMPARE(f.fileEntry(1).name, QStringLiteral("beta.htm"));
    QCOMPARE(f.text(), lastText.isEmpty() ? textBefore : lastText);
    // The progress bar shown during a batch must be hidden again when the command ends.
    QVERIFY(f.Command1->isHidden());
    QVERIFY(services->endCodes.isEmpty());
}

void TstForm1::patternBoxAndDropHandlers()
{
    // Beta.htm is there so that a pattern can leave one of the two files out.
    drives->file(QStringLiteral("start/Beta.htm"));
    Form1 f;
    QCOMPARE(f.fileCount(), 2);
    auto *box = f.findChild<QPlainTextEdit *>(QStringLiteral("PatternBox"));
    QVERIFY(box);
    // Typed keys are lowered before the box takes them.
    QTest::keyClicks(box, QStringLiteral("*.TXT Q"));
    // Typed capitals reach the box already lowered: "*.TXT Q" becomes "*.txt q".
    QCOMPARE(box->toPlainText(), QStringLiteral("*.txt q"));
    QCOMPARE(f.patternBoxText(), QStringLiteral("*.txt q"));
    // Losing the focus applies the pattern, cut before its first blank...
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The focus event is sent straight to the box, so the window need not be shown.
    QApplication::sendEvent(box, &out);
    QCOMPARE(f.filePattern(), QStringLiteral("*.txt"));
    // "*.txt q" is cut at its first blank to "*.txt", and Alpha.TXT still matches it, so the match
    // ignores case and one file remains.
    QCOMPARE(f.fileCount(), 1);
    // ...but another window becoming active is no loss of focus.
    box->clear();
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(box, &away);
    QCOMPARE(f.filePattern(), QStringLiteral("*.txt"));
    QApplication::sendEvent(box, &out);
    // Once the box is emptied, a real loss of focus sets the pattern back to "*.*".
    QCOMPARE(f.filePattern(), QStringLiteral("*.*"));

    // Drag events over text1: a dragged text box's text, lowered.
    const QString dragged = QStringLiteral("SOME <B>Text</B>\r\n");
    // With a pointer to the dragged text, text1 takes that text lowered; with nullptr, text1's own
    // text is lowered in place ("ABC" gives "abc").
    emit f.text1->textDragged(&dragged);
    QCOMPARE(f.text(), QStringLiteral("some <b>text</b>\r\n"));
    f.setText(QStringLiteral("ABC"));
    emit f.text1->textDragged(nullptr);
    QCOMPARE(f.text(), QStringLiteral("abc"));
}

void TstForm1::hiddenQuitBtnRegionDoesNothing()
{
    Form1 f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QString before = f.text();
    services->feedback.clear();
    QWidget *quitBtn = control(f, QStringLiteral("QuitBtn"));
    // The centre of the hidden QuitBtn; childAt() skips hidden widgets, so it finds whatever
    // visible control lies beneath the button.
    const QPoint centre = quitBtn->geometry().center();
    // Whatever lies at that place gets the click; the hidden button never does.
    QWidget *target = f.centralWidget()->childAt(centre);
    QVERIFY(target != quitBtn);
    // If nothing lies there, the client widget itself takes the click.
    if (!target)
        target = f.centralWidget();
    QSignalSpy quitClicks(static_cast<QPushButton *>(quitBtn), &QPushButton::clicked);
    // The centre is in client coordinates and is mapped into the target's own coordinates before
    // the click.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(f.centralWidget(), centre));
    QCOMPARE(quitClicks.count(), 0);
    QVERIFY(services->endCodes.isEmpty());
    QVERIFY(services->dialogs.shown.isEmpty());
    QVERIFY(services->feedback.events.isEmpty());
    QCOMPARE(f.text(), before);
}

void TstForm1::closingRunsExitPath()
{
    Form1 f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // close() returns false because the close is ignored; the end of the process only lands in
    // services->endCodes, so the test runs on.
    QVERIFY(!f.close());   // the exit path ends the program; the window stays until then
    QVERIFY(f.isVisible());
    QCOMPARE(services->endCodes, QList<int>{0});
    QCOMPARE(f.text(), QStringLiteral("Thank you for using 'Tarnwick' by Brannock!"));
    // The lists stay where the user was.
    QCOMPARE(f.treePath(), QStringLiteral("c:\\start"));
}

void TstForm1::resizeKeepsEveryControl()
{
    Form1 f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QHash<QString, QRect> before;
    // Only direct children of the client widget; more than 40 proves the controls sit there and
    // not inside nested layouts.
    const QList<QWidget *> controls = f.centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QVERIFY(controls.size() > 40);
    for (QWidget *w : controls)
        before.insert(w->objectName(), w->geometry());
    const QPoint clientOrigin = f.centralWidget()->pos();

    // Shrinking the window below its design size must leave every control's rect as it was:
    // nothing is laid out again or scaled.
    f.resize(300, 200);
    QTRY_COMPARE(f.centralWidget()->width(), 300);
    for (QWidget *w : controls)
        QCOMPARE(w->geometry(), before.value(w->objectName()));
    // Maximised, then resized larger: the controls and the client origin must still stay put.
    f.showMaximized();
    f.resize(1200, 900);
    QTRY_COMPARE(f.centralWidget()->width(), 1200);
    for (QWidget *w : controls)
        QCOMPARE(w->geometry(), before.value(w->objectName()));
    QCOMPARE(f.centralWidget()->pos(), clientOrigin);
}

void TstForm1::progressBar()
{
    Form1 f;
    QWidget *bar = f.Command1;
    QCOMPARE(bar->objectName(), QStringLiteral("Command1"));
    QVERIFY(bar->isHidden());
    const QList<int> widths = {200, 300, 400};   // a batch over three files, in twips
    // The pixel widths match twips divided by 15 and truncated: 200 gives 13.33, shown as 13, and
    // 400 gives 26.67, shown as 26.
    const QList<int> pixels = {13, 20, 26};
    for (int i = 0; i < widths.size(); ++i) {
        f.showProgress(widths[i]);
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->geometry(), QRect(0, 448, pixels[i], 17));
    }
    f.hideProgress();
    QVERIFY(bar->isHidden());
    // hideProgress only hides; the width stays at its last value until the next showProgress.
    QCOMPARE(bar->width(), 26);   // kept while hidden
    f.showProgress(200);
    QCOMPARE(bar->width(), 13);
    // No upper limit: it simply runs past the edge.
    f.showProgress(20000);
    // 20000 twips give 1333.3, shown as 1333, far past the 634-pixel client, and nothing clips it.
    QCOMPARE(bar->width(), 1333);

    // A click on the bar does nothing.
    services->feedback.clear();
    QTest::mouseClick(bar, Qt::LeftButton);
    QVERIFY(services->feedback.events.isEmpty());
    QVERIFY(services->dialogs.shown.isEmpty());
}

void TstForm1::label9AndViewerControls()
{
    Form1 f;
    QWidget *label9 = control(f, QStringLiteral("Label9"));
    QWidget *lamp9 = control(f, QStringLiteral("bulb_on_9"));
    QVERIFY(!f.label9Visible());
    QCOMPARE(f.label9Caption(), QStringLiteral("Covert ALL text to lower case?"));
    f.setLabel9Visible(true);
    QVERIFY(f.label9Visible());
    // Label9 and its lamp are shown and hidden together through the one setter.
    QVERIFY(!label9->isHidden() && !lamp9->isHidden());
    f.setLabel9Caption(QStringLiteral("Click this again to save these changes!"));
    QCOMPARE(static_cast<QLabel *>(label9)->text(), QStringLiteral("Click this again to save these changes!"));
    f.setLabel9Visible(false);
    QVERIFY(label9->isHidden() && lamp9->isHidden());

    QWidget *lowertxt = control(f, QStringLiteral("lowertxt"));
    QWidget *saveMe = control(f, QStringLiteral("save_me"));
    lowertxt->show();
    saveMe->show();
    f.hideLowertxtAndSaveMe();
    QVERIFY(lowertxt->isHidden() && saveMe->isHidden());
    // save_me stays the window's default button even while it is hidden.
    QVERIFY(static_cast<QPushButton *>(saveMe)->isDefault());

    // text1 keeps the exact text, line ends included.
    const QString exact = QStringLiteral("a\r\nb\rc\nd");
    // Mixed CR-LF, lone CR and lone LF line ends are kept exactly, so text1 is compared against
    // the very string that was set.
    f.setText(exact);
    QCOMPARE(f.text(), exact);
    QCOMPARE(f.textCapacity(), TextBox::Capacity);
    QVERIFY(f.patternBoxText().isEmpty());

    // The border of each press-effect label, on and off.
    for (MenuLabel l : PressLabels) {
        // No press label starts with a border, and each one turns on and off on its own.
        QVERIFY(!f.hasBorder(l));
        f.setBorder(l, true);
        QVERIFY(f.hasBorder(l));
        f.setBorder(l, false);
        QVERIFY(!f.hasBorder(l));
    }
}

// ------------------------------------------------------------- navigation

void TstForm1::listsBeginAtStartFolder()
{
    Form1 f;
    // A new window opens on the drive and folder that init made current, with the "*.*" pattern
    // and the design text.
    QCOMPARE(f.driveText(), QStringLiteral("c:\\"));
    QCOMPARE(f.treePath(), QStringLiteral("c:\\start"));
    QCOMPARE(f.filePath(), QStringLiteral("c:\\start"));
    QCOMPARE(f.fileCount(), 1);
    QCOMPARE(f.fileEntry(0).name, QStringLiteral("Alpha.TXT"));
    QCOMPARE(f.text(), DesignText);
    QCOMPARE(f.filePattern(), QStringLiteral("*.*"));
}

void TstForm1::plainStart()
{
    // Non-empty only because init mapped z to the host root.
    const QString app = fs().applicationFolder();
    QVERIFY2(!app.isEmpty(), "the test program's folder lies under z:");
    Form1 f;
    // plainStart makes the application folder current but leaves the lists on c:\start, and shows
    // no dialog.
    f.plainStart();
    QCOMPARE(f.text(), QStringLiteral("Thank you for choosing Tarnwick!"));
    // The lists stay where the program was started...
    QCOMPARE(f.driveText(), QStringLiteral("c:\\"));
    QCOMPARE(f.treePath(), QStringLiteral("c:\\start"));
    QCOMPARE(f.filePath(), QStringLiteral("c:\\start"));
    QCOMPARE(f.fileCount(), 1);
    // ...while the application folder is current.
    QCOMPARE(fs().currentDrive(), QLatin1Char('z'));
    QCOMPARE(fs().currentFolder(), app);
    QVERIFY(services->dialogs.shown.isEmpty());
}

void TstForm1::driveChangeFollowsDriveCurrentFolder()
{
    drives->addDrive(QLatin1Char('d'), QStringLiteral("disk"));
    drives->file(QStringLiteral("disk/sub/Beta.htm"));
    drives->file(QStringLiteral("disk/Root.txt"));
    // c:\start is made current again, since a newly added drive map starts every drive at its
    // root.
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\start")));   // a new map starts at the roots
    // Changing the folder on d sets d's own current folder without making d the current drive:
    // each drive keeps its own current folder.
    QVERIFY(fs().changeFolder(QStringLiteral("d:\\sub")));
    QCOMPARE(fs().currentDrive(), QLatin1Char('c'));
    Form1 f;
    const int d = f.DiskDrv->findData(QChar(QLatin1Char('d')));
    QVERIFY(d >= 0);
    // setCurrentIndex() does not emit activated(), so the test emits it to run the handler as a
    // user's pick would.
    f.DiskDrv->setCurrentIndex(d);
    emit f.DiskDrv->activated(d);
    QCOMPARE(f.driveText(), QStringLiteral("d:\\"));
    // The lists follow d's remembered folder d:\sub, not its root.
    QCOMPARE(f.treePath(), QStringLiteral("d:\\sub"));
    QCOMPARE(f.filePath(), QStringLiteral("d:\\sub"));
    QCOMPARE(f.fileCount(), 1);
    QCOMPARE(f.fileEntry(0).name, QStringLiteral("Beta.htm"));
    QVERIFY(services->dialogs.shown.isEmpty());
    // Navigation never moves the current drive or folder.
    QCOMPARE(fs().currentDrive(), QLatin1Char('c'));
    QCOMPARE(fs().currentFolder(), QStringLiteral("c:\\start"));
}

void TstForm1::unreadableDriveKeepsFolderLists()
{
    drives->addDrive(QLatin1Char('d'), QStringLiteral("card"));
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\start")));   // a new map starts at the roots
    Form1 f;
    // The drive's host folder is removed after the window has listed the drive, so d still appears
    // but can no longer be read.
    QVERIFY(QDir(drives->hostStr(QStringLiteral("card"))).removeRecursively());
    // The pointer is left as an hourglass, so the single "pointer default" event below shows the
    // error path resetting it.
    setPointer(Pointer::Hourglass);
    services->feedback.clear();

    const int d = f.DiskDrv->findData(QChar(QLatin1Char('d')));
    QVERIFY(d >= 0);
    f.DiskDrv->setCurrentIndex(d);
    emit f.DiskDrv->activated(d);

    QCOMPARE(services->dialogs.shown.size(), 1);
    const Message m = services->dialogs.shown.first();
    QCOMPARE(m.text, DriveMessage);
    QCOMPARE(m.buttons, Buttons::Ok);
    QCOMPARE(m.effectiveTitle(), QStringLiteral("TarnwickBeta"));
    QCOMPARE(services->feedback.events, QStringList{QStringLiteral("pointer default")});
    // The drive list keeps d while the tree and file lists stay on c:\start.
    QCOMPARE(f.driveText(), QStringLiteral("d:\\"));        // keeps the new letter
    QCOMPARE(f.treePath(), QStringLiteral("c:\\start"));    // the folder lists stay
    QCOMPARE(f.filePath(), QStringLiteral("c:\\start"));
    QCOMPARE(f.fileCount(), 1);

    // Picking a readable drive brings all three into line again.
    drives->folder(QStringLiteral("empty/inner"));
    // c's current folder becomes c:\empty, so picking c moves all three lists there; inner is a
    // folder, so the file count is 0.
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\empty")));
    const int c = f.DiskDrv->findData(QChar(QLatin1Char('c')));
    f.DiskDrv->setCurrentIndex(c);
    emit f.DiskDrv->activated(c);
    // Still one dialog: the readable drive adds no message.
    QCOMPARE(services->dialogs.shown.size(), 1);
    QCOMPARE(f.driveText(), QStringLiteral("c:\\"));
    QCOMPARE(f.treePath(), QStringLiteral("c:\\empty"));
    QCOMPARE(f.filePath(), QStringLiteral("c:\\empty"));
    QCOMPARE(f.fileCount(), 0);
}

void TstForm1::folderChangeMovesFileList()
{
    drives->file(QStringLiteral("start/Inner/Gamma.css"));
    Form1 f;
    const QString current = fs().currentFolder();
    // Inner is a folder, so c:\start still shows just Alpha.TXT.
    QCOMPARE(f.fileCount(), 1);
    QVERIFY(f.setTreePath(QStringLiteral("c:\\start\\Inner")));
    QCOMPARE(f.filePath(), QStringLiteral("c:\\start\\Inner"));
    QCOMPARE(f.fileCount(), 1);
    QCOMPARE(f.fileEntry(0).name, QStringLiteral("Gamma.css"));
    // Moving the tree list leaves the file system's current folder untouched.
    QCOMPARE(fs().currentFolder(), current);

    // A folder that cannot be read moves nothing.
    QVERIFY(!f.setTreePath(QStringLiteral("c:\\nowhere")));
    QCOMPARE(f.treePath(), QStringLiteral("c:\\start\\Inner"));
    QCOMPARE(f.filePath(), QStringLiteral("c:\\start\\Inner"));

    // A list refresh shows what is on disk without moving.
    drives->file(QStringLiteral("start/Inner/Delta.js"));
    // Delta.js is added after the lists were read; the refresh picks it up without moving the
    // tree.
    listRefresh(f);
    QCOMPARE(f.treePath(), QStringLiteral("c:\\start\\Inner"));
    QCOMPARE(f.fileCount(), 2);
}

// QTEST_MAIN supplies main() and the QApplication; the .moc include is needed because the Q_OBJECT
// test class is declared in this .cpp file.
QTEST_MAIN(TstForm1)
#include "tst_form1.moc"
