// The help window, the About box with its web link, and the network drive
// dialog, driven through the real main window (made, mostly not shown).

#include "aboutbox.h"
#include "form2.h"
#include "info.h"
#include "network_drive.h"
#include "form1.h"
#include "lists.h"
#include "testsupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QPointer>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <memory>

using namespace tw;
using namespace tw::test;

namespace {

const QString Label3Text = QStringLiteral(
    "Tarnwick is a true 32 bit compiled program that will change Upper case, and MiXeD case file names to all "
    "lower case file names.  Most Web based server sites and browsers prefer a lower case file naming scheme. A "
    "problem that most web developers have encountered, is that saving files under old DOS and even under some "
    "versions of Windows 95/98 has resulted in either a mixed case or all upper case file names. The purpose of "
    "this program is to rename all the files, or select files in a folder or subfolders, RECURSIVELY to all "
    "lower case file name format.");
const QString Label4Text = QStringLiteral(
    "Tarnwick will either bring up a Windows user interface, where you will be able to select a folder or "
    "subfolder, and change all the files in that folder to lower case file names and rename the folder name to "
    "lower case as well.  This New Version Tarnwick will do ALL files RECURSIVELY!! That means all the files in "
    "the subfolders too! Tarnwick also lets you lower all characters in text based files, like HTML files, to "
    "ALL lower case!");
const QString Label6Text = QStringLiteral(
    "You can also select files in Windows Explorer box and drag and drop them on the Tarnwick Icon where they "
    "will be converted to lower case file names. The principal mode of operation in Tarnwick is to use either "
    "Windows95/98/Windows NT/NTworkstation/Windows2000/Windows XP to do the actual renaming. I get the file "
    "name(s) in the subfolder that you choose, and store it in an array. I then use a built in function to "
    "convert all the names in the array to lower case and call on the OS to write them back to the disk. The "
    "features built in to Tarnwick are pretty straight forward. It will rename files in all folders, plus the "
    "folder name to lower case format. REMEMBER: Use COMMON sense when renaming files and folders! NEVER try "
    "renaming the root of a drive, ANY Windows folders or Program Files, unless you know what you are doing! "
    "Most versions of Windows are fussy about this and Tarnwick will probably generate an error!");

// Builds a QStringList from C string literals, each decoded as UTF-8, so data rows can list
// expected values inline; an empty brace list gives an empty QStringList.
QStringList sl(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

// The feedback event expected for the click cue: "sound " followed by the path of click.wav in the
// program's own folder. initTestCase makes sure that file exists before any test runs.
QString appClick() { return QStringLiteral("sound ") + QCoreApplication::applicationDirPath() + QStringLiteral("/click.wav"); }

// Adds one copy of name for each top-level widget with that object name. Tests only use the size
// of the result, so a size of 1 proves that a second help command did not create another Form2.
QStringList windowsNamed(const QString &name)
{
    QStringList out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name)
            out << name;
    }
    return out;
}

// Keeps only the first two characters of each drive entry, such as "c:", so comparisons ignore
// anything shown after the letter.
QStringList driveItems(const Form1 &form)
{
    QStringList out;
    for (int i = 0; i < form.DiskDrv->count(); ++i)
        out << form.DiskDrv->itemText(i).left(2);
    return out;
}

// Collects the file list's names in list order, for comparison with an exact expected list.
QStringList fileNames(const Form1 &form)
{
    QStringList out;
    for (int i = 0; i < form.fileCount(); ++i)
        out << form.fileEntry(i).name;
    return out;
}

// Writes a shell script with a /bin/sh first line and owner read, write and execute rights, so it
// can be run as the gio program. QVERIFY returns only from this helper, so a failure here is
// recorded but the calling test carries on.
void writeScript(const QString &path, const QString &body)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body.toUtf8());
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

// Each private slot is a test. Qt Test calls init before each test and cleanup after it, once per
// data row where a _data function exists, so every row gets fresh services, drives and main
// window.
class TestInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // help window
    void helpShowsThePageLoadedOnce();
    void helpWindowLook();
    void helpLabelLook_data();
    void helpLabelLook();
    void helpBroughtForwardNotOpenedTwice();
    void helpLeavesMainWindowUsable();
    void helpGoBack_data();
    void helpGoBack();
    void helpFromMainWindowControls_data();
    void helpFromMainWindowControls();

    // About box
    void aboutHidesMainWindowUntilOk();
    void aboutOtherCloseBringsMainWindowBack_data();
    void aboutOtherCloseBringsMainWindowBack();
    void aboutLook();
    void aboutBlocksInItsOwnLoop();
    void aboutFromLabel7RemovesBorder();

    // network drive dialog
    void networkMapsFolder_data();
    void networkMapsFolder();
    void networkCancelChangesNothing();
    void networkErrorsKeepDialogOpen_data();
    void networkErrorsKeepDialogOpen();
    void networkShareThroughGio_data();
    void networkShareThroughGio();
    void networkCancelWhileConnecting();
    void networkFindInGvfs_data();
    void networkFindInGvfs();

private:
    // Runs `during` in place of the modal loop of the next dialog.
    void duringModal(std::function<void(QDialog &)> during)
    {
        // Reset here so that each test can check that exactly one dialog went through the runner.
        m_modalRuns = 0;
        // The runner replaces the dialog's own modal loop. It counts the run, calls during, and
        // returns the dialog's result as the modal result. If during neither accepts nor rejects,
        // the dialog keeps its initial result.
        setModalRunner([this, during](QDialog &d) {
            ++m_modalRuns;
            during(d);
            return d.result();
        });
    }

    // Created anew in init. feedback.events records cue events as strings such as "sound <path>",
    // and dialogs.shown records message dialogs.
    std::unique_ptr<TestServices> m_services;
    // The fixture's drive folders live under a host folder: hostStr gives its path, and file and
    // folder create entries inside it. It is reset in cleanup so no test sees another test's
    // files.
    std::unique_ptr<DriveFixture> m_drives;
    // URLs passed to the URL opener set in init. Links are recorded here and no browser is
    // started.
    QList<QUrl> m_opened;
    // Counts the calls of the runner installed by duringModal.
    int m_modalRuns = 0;
};

// Runs once, before all tests. The copy is made only if click.wav is missing, and a failed copy
// stops the whole test case, because every click-cue comparison depends on this path.
void TestInfo::initTestCase()
{
    // The click cue reads click.wav beside the program file.
    const QString app = QCoreApplication::applicationDirPath() + QStringLiteral("/click.wav");
    if (!QFile::exists(app))
        QVERIFY(QFile::copy(QFINDTESTDATA("../../assets/click.wav"), app));
}

void TestInfo::init()
{
    // Services are created before the drive fixture, and cleanup releases them in the reverse
    // order.
    m_services = std::make_unique<TestServices>();
    m_drives = std::make_unique<DriveFixture>();
    // A fixture that failed to set up its folders would make every later file check meaningless,
    // so the test stops here.
    QVERIFY(m_drives->isValid());
    m_opened.clear();
    // Captures this test's member list, so any opened URL lands in m_opened rather than in a
    // browser.
    setUrlOpener([this](const QUrl &url) { m_opened << url; });
}

void TestInfo::cleanup()
{
    // An empty runner and opener restore the real modal loop and URL opening, as
    // aboutBlocksInItsOwnLoop relies on.
    setModalRunner({});
    setUrlOpener({});
    delete Form2::existing();   // each test starts before the first help command
    m_drives.reset();
    m_services.reset();
}

// ------------------------------------------------------------ help window

void TestInfo::helpShowsThePageLoadedOnce()
{
    // The main window is created but not shown. Only the help window's own state is checked here.
    Form1 form;
    QVERIFY(!Form2::existing());

    helpCommand();
    Form2 *help = Form2::existing();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(help->isLoaded());
    // The labels are checked right after the first help command, which proves the page is loaded
    // when the window first appears.
    QCOMPARE(help->Label1->text(), QStringLiteral("This is the HeLp ScReeN for Tarnwick"));
    QCOMPARE(help->Label2->text(),
             QStringLiteral("Tarnwick is a Windows 95/98/Windows NT/Windows 2000/Windows XP utility."));
    QCOMPARE(help->Label3->text(), Label3Text);
    QCOMPARE(help->Label4->text(), Label4Text);
    QCOMPARE(help->Label6->text(), Label6Text);
    // Label5 is present but has no text.
    QCOMPARE(help->Label5->text(), QString());
    QCOMPARE(help->Command1->text(), QStringLiteral("<- Go back."));
    // Exactly one click cue is played, taken from the program folder and not the current folder.
    QCOMPARE(m_services->feedback.events, QStringList{appClick()});

    // Back, and help again: the same window, not loaded a second time (a
    // text changed in between stays as it is).
    QTest::mouseClick(help->Command1, Qt::LeftButton);
    // Go back hides the window but does not delete it: Form2::existing still returns the same
    // pointer below.
    QVERIFY(!help->isVisible());
    // A changed label and a moved window let the second showing prove that nothing is reloaded or
    // centred again.
    help->Label2->setText(QStringLiteral("kept"));
    const QPoint placed = help->pos();
    help->move(placed + QPoint(7, 5));

    helpCommand();
    // The same object is returned, so the second help command reuses the hidden window.
    QCOMPARE(Form2::existing(), help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->Label2->text(), QStringLiteral("kept"));
    QCOMPARE(help->Label1->text(), QStringLiteral("This is the HeLp ScReeN for Tarnwick"));
    QCOMPARE(help->pos(), placed + QPoint(7, 5));   // centred only on the first showing
    QCOMPARE(windowsNamed(QStringLiteral("Form2")).size(), 1);
}

void TestInfo::helpWindowLook()
{
    Form1 form;
    helpCommand();
    Form2 *help = Form2::existing();
    QVERIFY(help);
    QCOMPARE(help->windowTitle(), QStringLiteral("Tarnwick HelP ScreeN"));
    // To a screen reader: a window, named by its title.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(help);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Tarnwick HelP ScreeN"));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(help->size(), QSize(633, 464));
    QCOMPARE(help->minimumSize(), help->maximumSize());
    QVERIFY(!help->windowIcon().isNull());
    QVERIFY(!help->isModal());
    QVERIFY(help->isWindow());
    QVERIFY(!help->parentWidget());   // a window of its own

    const Qt::WindowFlags flags = help->windowFlags();
    // Only the window-type bits are compared, so the hint flags tested below do not affect this
    // check.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);   // no task-bar button
    // CustomizeWindowHint together with only the title hint gives a title bar with no close,
    // system menu, minimise or maximise button.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(help->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(help->font().families().first(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(help->font().pointSizeF(), 7.8);
    QVERIFY(help->font().bold());

    // Centred on the screen (give or take the window frame).
    const QRect screen = help->screen()->availableGeometry();
    // Example: on a 1920-wide available area the centre x is 960, so the frame's centre must lie
    // between 957 and 963.
    QVERIFY(qAbs(help->frameGeometry().center().x() - screen.center().x()) <= 3);
    QVERIFY(qAbs(help->frameGeometry().center().y() - screen.center().y()) <= 3);

    QCOMPARE(help->Command1->objectName(), QStringLiteral("Command1"));
    // The button sits 24 pixels high at y 432, so it ends at 456, inside the 464-pixel-high
    // window.
    QCOMPARE(help->Command1->geometry(), QRect(6, 432, 118, 24));
}

// One row per help label. Label1 starts at -2,-2 and is 635 wide, so it reaches x 633, the
// window's right edge. Label5 is the only label that is black, italic and not bold.
void TestInfo::helpLabelLook_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    const QColor blue(0x00, 0x00, 0xC0);
    // The Label1 colour is given directly in the row. The other blue labels share the local colour
    // above.
    QTest::newRow("Label1") << "Label1" << QRect(-2, -2, 635, 44) << true << QColor(0x00, 0x00, 0x80)
                            << "Courier New" << 15.0 << true << false;
    QTest::newRow("Label2") << "Label2" << QRect(16, 24, 601, 29) << true << blue << "MS Sans Serif" << 7.8
                            << true << false;
    QTest::newRow("Label3") << "Label3" << QRect(16, 48, 601, 97) << false << blue << "MS Sans Serif" << 7.8
                            << true << false;
    QTest::newRow("Label4") << "Label4" << QRect(16, 144, 601, 65) << false << blue << "MS Sans Serif" << 7.8
                            << true << false;
    QTest::newRow("Label6") << "Label6" << QRect(16, 224, 601, 145) << false << blue << "MS Sans Serif" << 7.8
                            << true << false;
    QTest::newRow("Label5") << "Label5" << QRect(16, 368, 601, 65) << false << QColor(0, 0, 0) << "Small Fonts"
                            << 6.6 << false << true;
}

void TestInfo::helpLabelLook()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(bool, centred);
    QFETCH(QColor, colour);
    QFETCH(QString, family);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    // Every data row builds its own main window and help window. cleanup deletes the help window
    // between rows, so each row looks at a freshly loaded page.
    Form1 form;
    helpCommand();
    // The label is found by object name, so a renamed label fails the QVERIFY below instead of
    // crashing.
    auto *label = Form2::existing()->findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->geometry(), geometry);
    // Only horizontal centring is compared. Any vertical alignment flags are ignored.
    QCOMPARE(label->alignment().testFlag(Qt::AlignHCenter), centred);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    QCOMPARE(label->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(label->font().families().first(), family);
    QCOMPARE(label->font().pointSizeF(), points);
    QCOMPARE(label->font().bold(), bold);
    QCOMPARE(label->font().italic(), italic);
    // A label never grows with its text.
    QCOMPARE(label->size(), geometry.size());
}

void TestInfo::helpBroughtForwardNotOpenedTwice()
{
    Form1 form;
    form.show();
    form.activateWindow();
    // Activation goes through the window manager and can arrive later, so the check waits instead
    // of comparing once.
    QTRY_COMPARE(QApplication::activeWindow(), &form);

    helpCommand();
    Form2 *help = Form2::existing();
    QTRY_COMPARE(QApplication::activeWindow(), help);

    // The user goes back to the main window; help again brings the same
    // window forward.
    form.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &form);
    helpCommand();
    QCOMPARE(Form2::existing(), help);
    // The second help command must make the already open window active again, not just leave it
    // visible.
    QTRY_COMPARE(QApplication::activeWindow(), help);
    QVERIFY(help->isVisible());
    QCOMPARE(windowsNamed(QStringLiteral("Form2")).size(), 1);
    // Each help command plays the click cue, even the second one, which only brings the window
    // forward.
    QCOMPARE(m_services->feedback.events, (QStringList{appClick(), appClick()}));
}

void TestInfo::helpLeavesMainWindowUsable()
{
    // The file is created before the main window, so c:\docs already holds a.txt when the tree is
    // moved there.
    m_drives->file(QStringLiteral("docs/a.txt"));
    Form1 form;
    form.show();
    helpCommand();   // returns at once
    QVERIFY(Form2::existing()->isVisible());
    // No modal widget is active, so the help window does not block input to the main window.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(form.isVisible());

    // The main window's commands go on as usual beside it.
    QVERIFY(form.setTreePath(QStringLiteral("c:\\docs")));
    QCOMPARE(form.filePath(), QStringLiteral("c:\\docs"));
    QCOMPARE(fileNames(form), QStringList{QStringLiteral("a.txt")});
    QVERIFY(Form2::existing()->isVisible());
}

void TestInfo::helpGoBack_data()
{
    QTest::addColumn<bool>("clickInCurrentFolder");
    QTest::newRow("click.wav in the current folder") << true;
    QTest::newRow("no click.wav in the current folder") << false;
}

void TestInfo::helpGoBack()
{
    QFETCH(bool, clickInCurrentFolder);
    // The file is put in the root of the c: drive with "RIFF" as its content, and that root is
    // then made the current folder.
    if (clickInCurrentFolder)
        m_drives->file(QStringLiteral("click.wav"), "RIFF");
    QVERIFY(fs().changeFolder(QStringLiteral("c:\\")));

    Form1 form;
    helpCommand();
    // The cue from opening help is cleared, so only the Go back cue is compared.
    m_services->feedback.clear();
    QTest::mouseClick(Form2::existing()->Command1, Qt::LeftButton);

    QVERIFY(!Form2::existing()->isVisible());
    QVERIFY(Form2::existing()->isLoaded());
    // With click.wav in the current folder the cue names its host path. Without it, the default
    // cue is expected. Go back looks in the current folder, unlike the help command, which uses
    // the program folder.
    const QString sound = clickInCurrentFolder ? QStringLiteral("sound ") + m_drives->hostStr(QStringLiteral("click.wav"))
                                               : QStringLiteral("sound <default>");
    QCOMPARE(m_services->feedback.events, QStringList{sound});
}

void TestInfo::helpFromMainWindowControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("File menu helpme") << "helpme";
    QTest::newRow("button helpbtn") << "helpbtn";
}

void TestInfo::helpFromMainWindowControls()
{
    QFETCH(QString, control);
    Form1 form;
    // A QAction is tried first and then a QPushButton with the same object name. If neither
    // exists, the row fails with a message instead of passing silently.
    if (auto *action = form.findChild<QAction *>(control))
        action->trigger();
    else if (auto *button = form.findChild<QPushButton *>(control))
        button->click();
    else
        QFAIL("no such control");
    QVERIFY(Form2::existing());
    QVERIFY(Form2::existing()->isVisible());
}

// -------------------------------------------------------------- About box

void TestInfo::aboutHidesMainWindowUntilOk()
{
    Form1 form;
    form.show();
    // QPointer becomes null when the dialog is deleted. This lets the test check, after
    // aboutCommand returns, that the box was not kept.
    QPointer<QDialog> seen;
    duringModal([&](QDialog &d) {
        seen = &d;
        auto *box = qobject_cast<AboutBox *>(&d);
        QVERIFY(box);
        // The runner replaces exec, which would normally show the dialog, so it must be shown here
        // before visibility can be checked.
        d.show();
        // While the About box is open the main window is hidden. Checking it inside the runner
        // catches the state during the modal run.
        QVERIFY(!form.isVisible());
        QCOMPARE(m_services->feedback.events, QStringList{appClick()});
        QCOMPARE(box->Label5->text(),
                 QStringLiteral("For support or questions, visit my site:  www.tarnwick.example/brannock"));

        // The picture does nothing.
        QTest::mouseClick(box->Image1, Qt::LeftButton);
        QVERIFY(m_opened.isEmpty());

        // The link opens the site and the box stays, the main window hidden.
        QTest::mouseClick(box->Label5, Qt::LeftButton);
        // The link opens an http URL built from the address shown in Label5, and nothing else.
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("http://www.tarnwick.example/brannock"))});
        QVERIFY(d.isVisible());
        QVERIFY(!form.isVisible());
        // Opening the link plays no extra cue.
        QCOMPARE(m_services->feedback.events, QStringList{appClick()});

        QTest::mouseClick(box->btn_OK, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QVERIFY(form.isVisible());
        // OK accepts the dialog, shows the main window again, and sets the result the runner
        // returns.
        QCOMPARE(d.result(), int(QDialog::Accepted));
    });
    aboutCommand(form);
    // aboutCommand returns only after the runner, so the count proves a single modal run.
    QCOMPARE(m_modalRuns, 1);
    QVERIFY(form.isVisible());
    QVERIFY(seen.isNull());   // unloaded: the next about command makes it afresh
    // OK plays the bare-name cue: no click.wav in the current folder here.
    QCOMPARE(m_services->feedback.events, (QStringList{appClick(), QStringLiteral("sound <default>")}));
    // siteAddress gives the address without its scheme, the same text the label shows.
    QCOMPARE(siteAddress(), QStringLiteral("www.tarnwick.example/brannock"));
}

void TestInfo::aboutOtherCloseBringsMainWindowBack_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("closed by the window manager") << false;
}

// Esc and a window-manager close both end the box without OK. Either way the main window comes
// back, and only the opening click cue is recorded.
void TestInfo::aboutOtherCloseBringsMainWindowBack()
{
    QFETCH(bool, escape);
    Form1 form;
    form.show();
    duringModal([&](QDialog &d) {
        d.show();
        if (escape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            d.close();
        // Both ways of closing must hide the dialog before the runner returns.
        QVERIFY(!d.isVisible());
    });
    aboutCommand(form);
    QCOMPARE(m_modalRuns, 1);
    QVERIFY(form.isVisible());
    QCOMPARE(m_services->feedback.events, QStringList{appClick()});
}

void TestInfo::aboutLook()
{
    Form1 form;
    // Everything is checked inside the runner, because the dialog is deleted once aboutCommand
    // returns.
    duringModal([&](QDialog &d) {
        auto *box = qobject_cast<AboutBox *>(&d);
        QVERIFY(box);
        QVERIFY(d.isModal());
        QVERIFY(d.windowFlags().testFlag(Qt::FramelessWindowHint));
        // No title bar, but a name for screen readers; the link a button.
        QCOMPARE(QAccessible::queryAccessibleInterface(&d)->text(QAccessible::Name), QStringLiteral("About Tarnwick"));
        // The link label is exposed to screen readers as a button with a press action, so it can
        // be used without a mouse.
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(box->Label5);
        QCOMPARE(link->role(), QAccessible::Button);
        QVERIFY(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(d.size(), QSize(490, 299));
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QCOMPARE(d.palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
        QCOMPARE(d.font().families().first(), QStringLiteral("System"));
        QCOMPARE(d.font().pointSizeF(), 9.6);
        QVERIFY(d.font().bold());
        QVERIFY(!d.windowIcon().isNull());
        const QRect screen = d.screen()->availableGeometry();
        QVERIFY(qAbs(d.frameGeometry().center().x() - screen.center().x()) <= 3);
        QVERIFY(qAbs(d.frameGeometry().center().y() - screen.center().y()) <= 3);

        // The picture keeps its pixmap's natural size: the label's geometry is exactly 452 by 201.
        QCOMPARE(box->Image1->pixmap().size(), QSize(452, 201));
        QCOMPARE(box->Image1->geometry(), QRect(16, 3, 452, 201));

        QCOMPARE(box->Label5->geometry(), QRect(48, 232, 377, 33));
        QCOMPARE(box->Label5->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xFF));
        QCOMPARE(box->Label5->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
        QVERIFY(box->Label5->font().underline());
        QVERIFY(box->Label5->font().bold());
        QVERIFY(box->Label5->wordWrap());
        // A bitmap cursor of 32 by 32 pixels is set on the link instead of a standard shape.
        QCOMPARE(box->Label5->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(box->Label5->cursor().pixmap().size(), QSize(32, 32));

        QCOMPARE(box->btn_OK->text(), QStringLiteral("OK"));
        QCOMPARE(box->btn_OK->geometry(), QRect(376, 264, 69, 24));

        // A child reports visible only once its window is shown, so the visibility checks come
        // after show.
        d.show();
        QVERIFY(box->Label5->isVisible());
        // Both info labels exist but are hidden, empty and have white text. Their geometry is
        // checked below by object name, which also proves their names.
        for (QLabel *hidden : {box->lbl_Info, box->lbl_InfoValues}) {
            QVERIFY(!hidden->isVisible());
            QCOMPARE(hidden->text(), QString());
            QCOMPARE(hidden->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0xFF));
        }
        QCOMPARE(box->findChild<QLabel *>(QStringLiteral("lbl_Info"))->geometry(), QRect(15, 215, 125, 40));
        QCOMPARE(box->findChild<QLabel *>(QStringLiteral("lbl_InfoValues"))->geometry(), QRect(174, 217, 94, 40));
        // Rejecting ends the run, and the runner returns Rejected.
        d.reject();
    });
    aboutCommand(form);
    QCOMPARE(m_modalRuns, 1);
}

void TestInfo::aboutBlocksInItsOwnLoop()
{
    // The real modal loop: the command waits until OK.
    setModalRunner({});
    Form1 form;
    form.show();
    bool sawBox = false;
    bool mainHidden = false;
    // A zero-delay timer fires only once an event loop runs. Because aboutCommand blocks, it fires
    // inside the About box's own modal loop.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<AboutBox *>(QApplication::activeModalWidget());
        if (box) {
            sawBox = true;
            mainHidden = !form.isVisible();
            QTest::mouseClick(box->Label5, Qt::LeftButton);   // stays open
            // The nested timer clicks OK on a later pass of the loop, after the link click has
            // been handled. With btn_OK as the context, the timer is dropped if the button is
            // deleted first.
            QTimer::singleShot(0, box->btn_OK, [box] { QTest::mouseClick(box->btn_OK, Qt::LeftButton); });
            return;
        }
        // Never leave the loop hanging.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<AboutBox *>(w))
                d->reject();
    });
    aboutCommand(form);
    QVERIFY(sawBox);
    QVERIFY(mainHidden);
    QVERIFY(form.isVisible());
    // The single link click inside the real loop opened exactly one URL.
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestInfo::aboutFromLabel7RemovesBorder()
{
    Form1 form;
    form.show();
    auto *label7 = form.findChild<QLabel *>(QStringLiteral("Label7"));
    QVERIFY(label7);
    bool borderDuring = false;
    duringModal([&](QDialog &d) {
        // The border is read inside the runner, so it reflects Label7's state while the box is
        // open.
        borderDuring = form.hasBorder(MenuLabel::Label7);
        d.show();
        QTest::mouseClick(qobject_cast<AboutBox *>(&d)->btn_OK, Qt::LeftButton);
    });
    QTest::mouseClick(label7, Qt::LeftButton);
    QCOMPARE(m_modalRuns, 1);
    QVERIFY(borderDuring);
    // Closing the box with OK removes the border that clicking Label7 added.
    QVERIFY(!form.hasBorder(MenuLabel::Label7));
    QVERIFY(form.isVisible());
}

// --------------------------------------------------------- network drives

void TestInfo::networkMapsFolder_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("button Command3") << "Command3";
    QTest::newRow("File menu mapnet") << "mapnet";
}

// Mapping a drive must add the letter without changing the chosen drive, the folder tree or the
// file list. Picking the new drive afterwards must switch to it.
void TestInfo::networkMapsFolder()
{
    QFETCH(QString, control);
    m_drives->file(QStringLiteral("docs/a.txt"));
    m_drives->file(QStringLiteral("share/Report.HTM"));
    Form1 form;
    QVERIFY(form.setTreePath(QStringLiteral("c:\\docs")));
    QCOMPARE(driveItems(form), QStringList{QStringLiteral("c:")});
    // driveChanged must not fire from the mapping itself, only from the user's later pick.
    QSignalSpy driveChanges(form.DiskDrv, &DriveList::driveChanged);
    // Clears events recorded while the form was built and the tree was set, so the check below
    // covers only the network command.
    m_services->feedback.clear();

    duringModal([&](QDialog &d) {
        auto *dialog = qobject_cast<NetworkDriveDialog *>(&d);
        QVERIFY(dialog);
        QCOMPARE(d.parentWidget(), &form);
        // 26 letters minus the one drive in use, c:, leaves 25 free letters. The first free one,
        // d, is chosen by default.
        QVERIFY(!dialog->freeLetters().contains(QStringLiteral("c:")));
        QCOMPARE(dialog->freeLetters().size(), 25);
        QCOMPARE(dialog->chosenLetter(), QLatin1Char('d'));
        // chooseLetter returns true for a free letter. e is chosen so that the default is not what
        // gets mapped.
        QVERIFY(dialog->chooseLetter(QLatin1Char('e')));
        // A local folder's host path is a valid target, so no gio call is needed.
        dialog->setTarget(m_drives->hostStr(QStringLiteral("share")));
        d.show();
        QTest::mouseClick(dialog->connectButton, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    });
    if (auto *action = form.findChild<QAction *>(control))
        action->trigger();
    else
        form.findChild<QPushButton *>(control)->click();
    QCOMPARE(m_modalRuns, 1);

    // The new letter is listed at once; the chosen drive and the lists stay.
    QCOMPARE(fs().hostRoot(QLatin1Char('e')), std::optional<QByteArray>(m_drives->host(QStringLiteral("share"))));
    QCOMPARE(driveItems(form), (QStringList{QStringLiteral("c:"), QStringLiteral("e:")}));
    QCOMPARE(form.driveText(), QStringLiteral("c:\\"));
    QCOMPARE(driveChanges.count(), 0);
    QCOMPARE(form.treePath(), QStringLiteral("c:\\docs"));
    QCOMPARE(fileNames(form), QStringList{QStringLiteral("a.txt")});
    QVERIFY(m_services->feedback.events.isEmpty());   // no click cue
    QVERIFY(m_services->dialogs.shown.isEmpty());

    // Picking the new drive moves the folder list there.
    const int e = form.DiskDrv->findData(QChar(QLatin1Char('e')));
    QVERIFY(e >= 0);
    // setCurrentIndex does not emit activated, which Qt emits only for user interaction, so the
    // signal is emitted by hand to act like a pick by the user.
    form.DiskDrv->setCurrentIndex(e);
    emit form.DiskDrv->activated(e);
    QCOMPARE(driveChanges.count(), 1);
    QCOMPARE(form.treePath(), QStringLiteral("e:\\"));
    // The new drive's root is the share folder, so its file appears with its case kept.
    QCOMPARE(fileNames(form), QStringList{QStringLiteral("Report.HTM")});
}

void TestInfo::networkCancelChangesNothing()
{
    m_drives->file(QStringLiteral("docs/a.txt"));
    m_drives->folder(QStringLiteral("share"));
    Form1 form;
    QVERIFY(form.setTreePath(QStringLiteral("c:\\docs")));
    // Snapshots are taken before the dialog runs. Cancel must leave the drive map size, the drive
    // list and the folder view unchanged.
    const auto map = fs().driveMap();
    const QStringList drives = driveItems(form);

    duringModal([&](QDialog &d) {
        auto *dialog = qobject_cast<NetworkDriveDialog *>(&d);
        dialog->setTarget(m_drives->hostStr(QStringLiteral("share")));
        d.show();
        QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    });
    networkDriveCommand(form, form);
    QCOMPARE(m_modalRuns, 1);
    QCOMPARE(fs().driveMap().size(), map.size());
    QCOMPARE(driveItems(form), drives);
    QCOMPARE(form.driveText(), QStringLiteral("c:\\"));
    QCOMPARE(form.treePath(), QStringLiteral("c:\\docs"));
    QCOMPARE(fileNames(form), QStringList{QStringLiteral("a.txt")});
}

// Each row makes Connect fail. The dialog must stay open with the message, and its controls must
// be usable again.
void TestInfo::networkErrorsKeepDialogOpen_data()
{
    QTest::addColumn<QString>("target");       // {tmp}: the fixture's folder
    QTest::addColumn<QString>("gio");          // "" : a missing program; else the script's body
    QTest::addColumn<bool>("takeLetterFirst");
    QTest::addColumn<QString>("message");

    // takeLetterFirst maps e to another folder after the dialog has chosen it but before Connect
    // is clicked.
    QTest::newRow("letter taken meanwhile") << "{tmp}/share" << "" << true
                                            << "Drive e: is already in use. Choose another letter.";
    // A target of only spaces counts as nothing typed.
    QTest::newRow("nothing typed") << "  " << "" << false
                                   << "Type a folder, or a network share such as smb://server/share.";
    QTest::newRow("folder missing") << "{tmp}/nothere" << "" << false << "The folder {tmp}/nothere does not exist.";
    QTest::newRow("not a folder") << "{tmp}/share/a.txt" << "" << false << "{tmp}/share/a.txt is not a folder.";
    QTest::newRow("relative path") << "share" << "" << false << "Type the folder's full path, starting with /.";
    QTest::newRow("address without host")
        << "smb://" << "" << false << "smb:// is not a network share address. Type it like smb://server/share.";
    // An empty gio column points the program at tmp/no-gio, which is never created, so the message
    // names that path.
    QTest::newRow("gio missing")
        << "smb://server/docs" << "" << false
        << "Network shares cannot be connected here: {tmp}/no-gio is not installed. Connect the share with your "
           "file manager and choose its folder instead.";
    // info reports that the address is not mounted and mount then fails. The expected message
    // keeps the text after gio's own prefix and the address, then adds advice about the file
    // manager.
    QTest::newRow("gio mount fails")
        << "smb://server/docs"
        << "case \"$1\" in\n"
           "info) echo \"gio: $3: The specified location is not mounted\" >&2; exit 2;;\n"
           "mount) echo \"gio: $3: Failed to mount Windows share: Connection refused\" >&2; exit 2;;\n"
           "esac\n"
        << false
        << "Could not connect smb://server/docs: Failed to mount Windows share: Connection refused\n"
           "Shares that ask for a name and password can be connected in the file manager first; then choose "
           "their folder here.";
    // info succeeds but prints no local path, and no matching folder exists under run/gvfs. The
    // message points at the gvfs folder under the runtime directory set below.
    QTest::newRow("connected, folder not found")
        << "smb://server/docs"
        << "case \"$1\" in\ninfo) echo \"uri: $3\"; exit 0;;\nmount) exit 0;;\nesac\n" << false
        << "smb://server/docs is connected, but its folder on this computer could not be found (gvfsd-fuse may "
           "not be running). Choose the share's folder under {tmp}/run/gvfs instead.";
    // mount sleeps 30 seconds, far past the 1-second timeout set in the test, so the message
    // reports no answer within 1 seconds.
    QTest::newRow("gio mount hangs")
        << "smb://server/docs"
        << "case \"$1\" in\ninfo) exit 2;;\nmount) exec sleep 30;;\nesac\n" << false
        << "Could not connect smb://server/docs: no answer within 1 seconds.\n"
           "Shares that ask for a name and password can be connected in the file manager first; then choose "
           "their folder here.";
}

void TestInfo::networkErrorsKeepDialogOpen()
{
    QFETCH(QString, target);
    QFETCH(QString, gio);
    QFETCH(bool, takeLetterFirst);
    QFETCH(QString, message);
    // The fixture's host folder replaces the {tmp} placeholder in both the target and the expected
    // message, since that path is only known at run time.
    const QString tmp = m_drives->hostStr();
    target.replace(QStringLiteral("{tmp}"), tmp);
    message.replace(QStringLiteral("{tmp}"), tmp);
    // This makes share a folder and share/a.txt a file, as the missing-folder and not-a-folder
    // rows need.
    m_drives->file(QStringLiteral("share/a.txt"));
    m_drives->folder(QStringLiteral("run/gvfs"));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // The runtime directory is pointed at tmp/run, so the gvfs mount point is looked for under the
    // fixture's run/gvfs. The scope guard restores the old value even when a QVERIFY returns
    // early.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp + QStringLiteral("/run")));
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });
    GioSettings settings;
    if (gio.isEmpty()) {
        settings.program = tmp + QStringLiteral("/no-gio");
    } else {
        writeScript(tmp + QStringLiteral("/gio"), gio);
        settings.program = tmp + QStringLiteral("/gio");
    }
    settings.mountTimeoutSeconds = 1;

    Form1 form;
    // A row that takes the letter adds one entry through addDrive, so the expected size includes
    // it.
    const auto mapBefore = fs().driveMap().size() + (takeLetterFirst ? 1 : 0);
    duringModal([&](QDialog &d) {
        auto *dialog = qobject_cast<NetworkDriveDialog *>(&d);
        QVERIFY(dialog->chooseLetter(QLatin1Char('e')));
        dialog->setTarget(target);
        d.show();
        if (takeLetterFirst)
            m_drives->addDrive(QLatin1Char('e'), QStringLiteral("other"));
        QSignalSpy finished(dialog, &NetworkDriveDialog::connectFinished);
        QTest::mouseClick(dialog->connectButton, Qt::LeftButton);
        // Checks done before gio runs fail at once, so the signal may already have fired. gio rows
        // are given up to 10 seconds.
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        // The first argument of connectFinished is false when the connection fails.
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(d.isVisible());
        QCOMPARE(dialog->message(), message);
        QVERIFY(dialog->connectButton->isEnabled());
        QVERIFY(dialog->folder->isEnabled());
        d.reject();
    });
    networkDriveCommand(form, form, settings);
    QCOMPARE(m_modalRuns, 1);
    QCOMPARE(fs().driveMap().size(), mapBefore);
    QCOMPARE(form.driveText(), QStringLiteral("c:\\"));
}

// mountedBefore creates the marker file that makes the script's info succeed. infoKnowsFolder
// decides whether info prints the local path. calls lists the logged gio command lines in order.
void TestInfo::networkShareThroughGio_data()
{
    // The share's folder as gio reports it, or as found under the gvfs mount
    // point; which gio calls are expected.
    QTest::addColumn<bool>("mountedBefore");
    QTest::addColumn<bool>("infoKnowsFolder");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("mapped");

    // info fails, mount runs, and info runs again to learn the folder: three calls.
    QTest::newRow("connected now") << false << true << "smb://server/docs"
                                   << sl({"info -- smb://server/docs", "mount -- smb://server/docs",
                                                  "info -- smb://server/docs"})
                                   << "run/gvfs/smb-share:server=server,share=docs";
    // The share is already mounted, so one info call is enough and mount is never run.
    QTest::newRow("already connected") << true << true << "smb://server/docs"
                                       << sl({"info -- smb://server/docs"})
                                       << "run/gvfs/smb-share:server=server,share=docs";
    // info prints no local path, so the folder is found by scanning the gvfs mount point. The host
    // and share names are lower-cased there, while the path after the share keeps its case.
    QTest::newRow("found under the gvfs mount point")
        << false << false << "smb://SERVER/Docs/web"
        << sl({"info -- smb://SERVER/Docs/web", "mount -- smb://SERVER/Docs/web", "info -- smb://SERVER/Docs/web"})
        << "run/gvfs/smb-share:server=server,share=docs/web";
}

void TestInfo::networkShareThroughGio()
{
    QFETCH(bool, mountedBefore);
    QFETCH(bool, infoKnowsFolder);
    QFETCH(QString, address);
    QFETCH(QStringList, calls);
    QFETCH(QString, mapped);
    const QString tmp = m_drives->hostStr();
    // One file creates the whole folder chain under run/gvfs, including the web subfolder.
    m_drives->file(QStringLiteral("run/gvfs/smb-share:server=server,share=docs/web/Index.HTM"));
    if (mountedBefore)
        m_drives->file(QStringLiteral("mounted"));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp + QStringLiteral("/run")));
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });

    // A stand-in for gio: logs its arguments; "info" knows the local folder
    // once "mount" has run.
    const QString localLine = infoKnowsFolder
        ? QStringLiteral("echo \"local path: %1/run/gvfs/smb-share:server=server,share=docs\"\n").arg(tmp)
        : QString();
    // The script appends its arguments to gio.log. info fails until the marker file exists, mount
    // creates the marker, and any other first argument exits with 9. Because the dialog passes
    // "--" before the address, the address is $3.
    writeScript(tmp + QStringLiteral("/gio"),
                QStringLiteral("echo \"$*\" >> '%1/gio.log'\n"
                               "case \"$1\" in\n"
                               "info) [ -e '%1/mounted' ] || { echo \"gio: $3: not mounted\" >&2; exit 2; }\n"
                               "      echo \"uri: $3\"\n %2      exit 0;;\n"
                               "mount) touch '%1/mounted'; exit 0;;\n"
                               "esac\nexit 9\n")
                    .arg(tmp, localLine));
    GioSettings settings;
    settings.program = tmp + QStringLiteral("/gio");

    Form1 form;
    duringModal([&](QDialog &d) {
        auto *dialog = qobject_cast<NetworkDriveDialog *>(&d);
        // n is chosen so that the mapped letter can be found in the drive list afterwards.
        QVERIFY(dialog->chooseLetter(QLatin1Char('n')));
        dialog->setTarget(address);
        d.show();
        QSignalSpy finished(dialog, &NetworkDriveDialog::connectFinished);
        QTest::mouseClick(dialog->connectButton, Qt::LeftButton);
        QVERIFY(finished.count() == 1 || finished.wait(10000));
        // An empty message and the Accepted result both mean that the connection and the mapping
        // succeeded.
        QCOMPARE(dialog->message(), QString());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    });
    networkDriveCommand(form, form, settings);

    QFile log(tmp + QStringLiteral("/gio.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the empty piece after the final newline, so the log compares
    // exactly with the calls column.
    QCOMPARE(QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), calls);
    // The letter's root is the mount folder found for the share, including any path inside the
    // share.
    QCOMPARE(fs().hostRoot(QLatin1Char('n')), std::optional<QByteArray>(m_drives->host(mapped)));
    QVERIFY(driveItems(form).contains(QStringLiteral("n:")));
}

void TestInfo::networkCancelWhileConnecting()
{
    const QString tmp = m_drives->hostStr();
    // info always fails, so mount must run, and mount sleeps for 30 seconds, keeping the dialog in
    // its connecting state.
    writeScript(tmp + QStringLiteral("/gio"),
                QStringLiteral("case \"$1\" in\ninfo) exit 2;;\nmount) exec sleep 30;;\nesac\n"));
    GioSettings settings;
    settings.program = tmp + QStringLiteral("/gio");

    Form1 form;
    const auto mapBefore = fs().driveMap().size();
    // Started just before Connect, so the check after the command shows that Cancel did not wait
    // for the 30-second sleep.
    QElapsedTimer timer;
    duringModal([&](QDialog &d) {
        auto *dialog = qobject_cast<NetworkDriveDialog *>(&d);
        dialog->setTarget(QStringLiteral("smb://server/docs"));
        d.show();
        QSignalSpy finished(dialog, &NetworkDriveDialog::connectFinished);
        timer.start();
        QTest::mouseClick(dialog->connectButton, Qt::LeftButton);
        // The window stays alive while gio mounts: the controls are
        // disabled, Cancel is not.
        QTRY_VERIFY(!dialog->connectButton->isEnabled());
        QVERIFY(dialog->connecting());
        QVERIFY(dialog->cancelButton->isEnabled());
        QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(!d.isVisible());
        QVERIFY(!dialog->connecting());
        // Cancel ends the attempt without emitting connectFinished.
        QVERIFY(finished.isEmpty());
    });
    networkDriveCommand(form, form, settings);
    // 20 seconds is well under the script's 30-second sleep, so passing shows that the wait was
    // cut short.
    QVERIFY(timer.elapsed() < 20000);
    QCOMPARE(fs().driveMap().size(), mapBefore);
}

// Each row creates the listed folders under a gvfs folder and expects the match relative to it. An
// empty found means no match.
void TestInfo::networkFindInGvfs_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("found");   // relative to the mount point; "" none

    const QStringList mixed = sl({"smb-share:server=alpha,share=docs", "smb-share:server=alpha,share=web",
                            "sftp:host=example.org,user=ann", "ftp:host=files.example.org"});
    QTest::newRow("smb share") << mixed << "smb://alpha/web" << "smb-share:server=alpha,share=web";
    // Host and share are matched without regard to case. The rest of the address path is appended
    // as written.
    QTest::newRow("smb share, folder inside, other case")
        << mixed << "smb://ALPHA/Docs/2004/jan" << "smb-share:server=alpha,share=docs/2004/jan";
    QTest::newRow("sftp") << mixed << "sftp://example.org/srv/www" << "sftp:host=example.org,user=ann/srv/www";
    QTest::newRow("ftp root") << mixed << "ftp://files.example.org" << "ftp:host=files.example.org";
    QTest::newRow("unknown share") << mixed << "smb://alpha/music" << "";
    QTest::newRow("unknown host") << mixed << "smb://beta/docs" << "";
    // Two entries fit the same host, differing only by user, so the match is ambiguous and none is
    // returned.
    QTest::newRow("two fit") << sl({"sftp:host=example.org,user=ann", "sftp:host=example.org,user=bob"})
                             << "sftp://example.org/home" << "";
}

void TestInfo::networkFindInGvfs()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, address);
    QFETCH(QString, found);
    // Only folders are created. findInGvfs is given the root path directly, without a runtime
    // directory or any gio program.
    for (const QString &e : entries)
        m_drives->folder(QStringLiteral("gvfs/") + e);
    const QString root = m_drives->hostStr(QStringLiteral("gvfs"));
    // A match comes back as an absolute path, root plus "/" plus the entry and any rest. No match
    // gives a null QString.
    QCOMPARE(NetworkDriveDialog::findInGvfs(root, address), found.isEmpty() ? QString() : root + QLatin1Char('/') + found);
}

// QTEST_MAIN builds a QApplication because widget headers are included, so the widgets and timers
// above have an application to run in.
QTEST_MAIN(TestInfo)
#include "tst_info.moc"
