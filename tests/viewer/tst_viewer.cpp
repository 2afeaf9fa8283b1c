// The text viewer on the real main window (created, never shown): opening a
// file into text1, lowering it with Label9, saving a copy in the application
// folder, the clear command and the hidden handlers.

#include "form1.h"
#include "lists.h"
#include "testsupport.h"
#include "text_file.h"
#include "viewer.h"
#include "lowering.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;
using tw::test::DriveFixture;
using tw::test::TestServices;

using tw::test::WatchingClock;

namespace {

// These texts are compared verbatim with the window's captions and messages, so they must match
// character for character.
const QString ReadyToLower = QStringLiteral("Covert ALL text to lower case?");
const QString ReadyToSave = QStringLiteral("Click this again to save these changes!");
const QString Hint = QStringLiteral("Click a file ONCE, then on the menu, select Open File to view.");
const QString Refused = QStringLiteral(
    "This is a large file or a Binary file. I can not display this file in the text box. Please "
    "try that operation again. HTML and TXT files are best.");
const QString RefusedViewFile = QStringLiteral(
    "Can not display this file in the text box. Please try that operation again. HTML and TXT "
    "files are best.");

// One test's world: the seams, c: mapped to a temporary folder, z: to the
// host's root (so the application folder, where the test program lies, has
// a drive path), and the main window looking at c:\.
struct World {
    // services is constructed first, so its clock is installed first. The constructor body then
    // replaces it with the WatchingClock.
    TestServices services;
    WatchingClock clock;
    DriveFixture drives;
    std::unique_ptr<Form1> form;
    QStringList appFiles;   // made in the application folder; removed at the end

    World()
    {
        setClock(&clock);
        // With z: mapped to "/", every host folder has a drive path, the application folder
        // included.
        fs().addDrive(QLatin1Char('z'), QByteArrayLiteral("/"));
        form = std::make_unique<Form1>();
        form->rereadDrives();
        form->DiskDrv->setDrive(QLatin1Char('c'));
        form->setTreePath(QStringLiteral("c:\\"));
        // The current folder holds a click.wav of its own, so the bare-name
        // click cue (looked for there) and the click cue (the application
        // folder's) are told apart.
        drives.file(QStringLiteral("click.wav"), QByteArrayLiteral("RIFF"));
        // The process's current drive and folder are set after the window is made, so the
        // bare-name cue is looked up in c:\.
        fs().changeDrive(QStringLiteral("c:\\"));
        fs().changeFolder(QStringLiteral("c:\\"));
    }
    ~World()
    {
        setClock(nullptr);
        // A real folder is removed recursively. Anything else, a symbolic link included, is
        // removed as a file, so a link's target is left alone.
        for (const QString &name : appFiles) {
            const QString p = appHost(name);
            const QFileInfo fi(p);
            if (fi.isDir() && !fi.isSymLink())
                QDir(p).removeRecursively();
            else
                QFile::remove(p);
        }
    }

    static QString appHost(const QString &name)
    {
        // applicationHostFolder gives bytes, which are decoded with Qt's file-name encoding to
        // build the host path.
        return QFile::decodeName(FileSystem::applicationHostFolder()) + QLatin1Char('/') + name;
    }
    static QString appFolder() { return fs().applicationFolder(); }

    // A name for a file that the save writes into the application folder,
    // unique to this run; the world removes it at the end.
    QString appName(const QString &stem)
    {
        // For example, stem "Save" in process 4242 gives "Tw-Save-4242.TXT". The process id keeps
        // runs that happen at the same time apart.
        const QString name = QStringLiteral("Tw-%1-%2.TXT").arg(stem).arg(::getpid());
        appFiles << name;
        // Removes a file that an earlier run with the same process id left behind.
        QFile::remove(appHost(name));
        return name;
    }

    // A file in c:\, listed and selected.
    void viewable(const QString &name, const QByteArray &bytes)
    {
        drives.file(name, bytes);
        form->refreshFiles();
        // If this check fails it returns only from this helper. The failure is recorded, but the
        // calling test keeps running.
        QVERIFY(select(name));
    }

    bool select(const QString &name)
    {
        for (int i = 0; i < form->fileCount(); ++i) {
            if (form->fileEntry(i).name == name) {
                // Selects through the window's own file list control, as a click would.
                form->FileFlb->setSelectedIndex(i);
                return true;
            }
        }
        return false;
    }

    QStringList messages() const { return services.dialogs.texts(); }

    int sounds() const { return services.feedback.count(QStringLiteral("sound")); }
    QStringList cues() const { return services.feedback.events; }

    // What the recording feedback shows for each kind of cue.
    static QString clickCue()
    {
        const QString wav = World::appHost(QStringLiteral("click.wav"));
        // Mirrors RecordingFeedback::playSound: the application folder's click.wav if it exists,
        // the default sound otherwise.
        return QFileInfo::exists(wav) ? QStringLiteral("sound ") + wav : QStringLiteral("sound <default>");
    }
    // This is the click.wav that the constructor made in c:\.
    QString bareCue() const { return QStringLiteral("sound ") + drives.hostStr(QStringLiteral("click.wav")); }
};

QByteArray contents(const QString &hostPath)
{
    QFile f(hostPath);
    // A missing file reads as "<missing>", so it cannot be mistaken for an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return f.readAll();
}

} // namespace

class TestViewer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensTheFileAsLines_data();
    void opensTheFileAsLines();
    void openRefused_data();
    void openRefused();
    void viewFileButtonVariant();
    void nameNotValidTextIsLeftAlone();
    void shownTextLimits();
    void quickLoweringFollowsTheRule_data();
    void quickLoweringFollowsTheRule();

    void lowerThenSave_data();
    void lowerThenSave();
    void openInReadyToSaveSavesWithoutLowering();
    void saveAnsweredNo();
    void jumpToApplicationFolder();
    void saveFailureKeepsTextAndState_data();
    void saveFailureKeepsTextAndState();
    void saveCannotEncode();
    void saveRefusesReadOnlyTarget();
    void saveReplacesAnExistingFileWhole();
    void saveWhenNoDriveHoldsTheApplicationFolder();
    void saveNeverReplacesTheProgramsOwnFiles_data();
    void saveNeverReplacesTheProgramsOwnFiles();
    void saveFolderOfAnInstalledCopy();

    void clearCommandSequence_data();
    void clearCommandSequence();
    void lowertxtLowersOnly();
    void hiddenHandlers();

private:
    // Built in init and reset in cleanup, so each test and each data row starts with a new window,
    // new drives and new seams.
    std::unique_ptr<World> w;
};

void TestViewer::init()
{
    w = std::make_unique<World>();
    QVERIFY(w->drives.isValid());
    // The save tests need the application folder to have a drive path. Here z: gives it one.
    QVERIFY(!World::appFolder().isEmpty());
}

void TestViewer::cleanup()
{
    w.reset();
}

// ------------------------------------------------------------------ open

void TestViewer::opensTheFileAsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    // The expected text is built line by line and each line ends with CR LF. CR LF or a lone CR
    // ends a line, but LF alone does not: "a\nb\n" is one line, so it shows as "a\nb\n\r\n".
    QTest::newRow("crlf lines") << QByteArray("Hello\r\nWorld\r\n") << QStringLiteral("Hello\r\nWorld\r\n");
    QTest::newRow("last line without terminator") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("lf stays inside the line") << QByteArray("a\nb\n") << QStringLiteral("a\nb\n\r\n");
    QTest::newRow("lone cr ends a line") << QByteArray("a\rb\r") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("cr before crlf") << QByteArray("a\r\r\nb") << QStringLiteral("a\r\n\r\nb\r\n");
    // An empty file shows as an empty text, with no CR LF added.
    QTest::newRow("empty file") << QByteArray() << QString();
    // Bytes that are not valid UTF-8 are taken one character per byte.
    QTest::newRow("latin-1 bytes") << QByteArray("\xC4RGER\r\n") << QStringLiteral("\u00C4RGER\r\n");
    QTest::newRow("utf-8") << QByteArray("\xC3\x84rger \xE2\x82\xAC\r\n") << QStringLiteral("\u00C4rger \u20AC\r\n");
    QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBFX") << QStringLiteral("\uFEFFX\r\n");
    QTest::newRow("no-break space kept") << QByteArray("a\xC2\xA0" "b") << QStringLiteral("a\u00A0b\r\n");
}

void TestViewer::opensTheFileAsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    w->viewable(QStringLiteral("Page.HTM"), bytes);
    w->form->setText(QStringLiteral("before"));

    openForViewing(*w->form);

    QCOMPARE(w->messages(), QStringList());
    QCOMPARE(w->form->text(), shown);
    QVERIFY(w->form->label9Visible());
    QCOMPARE(w->form->label9Caption(), ReadyToLower);
    // Exactly one cue, the application folder's click, and no other sound or beep.
    QCOMPARE(w->cues(), QStringList{World::clickCue()});
    QCOMPARE(w->form->filePattern(), QStringLiteral("*.*"));
}

void TestViewer::openRefused_data()
{
    QTest::addColumn<QString>("select");      // "" selects nothing
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("removeFirst");
    QTest::addColumn<bool>("label9");         // shown afterwards

    // All three refusals give the same message. Only the binary file leaves Label9 shown
    // afterwards.
    QTest::newRow("nothing selected") << QString() << QByteArray() << false << false;
    QTest::newRow("file gone since listed") << QStringLiteral("Gone.txt") << QByteArray("x") << true << false;
    QTest::newRow("nul bytes: binary") << QStringLiteral("Prog.EXE") << QByteArray("MZ\0\0\x90", 5) << false << true;
}

void TestViewer::openRefused()
{
    QFETCH(QString, select);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, removeFirst);
    QFETCH(bool, label9);

    if (!select.isEmpty()) {
        w->viewable(select, bytes);
        if (removeFirst)
            QVERIFY(QFile::remove(w->drives.hostStr(select)));
    }
    w->form->setText(QStringLiteral("Previous Text\r\n"));

    openForViewing(*w->form);

    QCOMPARE(w->messages(), QStringList{Refused});
    QCOMPARE(w->services.dialogs.shown.at(0).buttons, Buttons::OkCancel);
    QCOMPARE(w->services.dialogs.shown.at(0).effectiveTitle(), QStringLiteral("TarnwickBeta"));
    // A refused open leaves the earlier text as it was.
    QCOMPARE(w->form->text(), QStringLiteral("Previous Text\r\n"));
    QCOMPARE(w->form->label9Visible(), label9);
    QCOMPARE(w->form->label9Caption(), ReadyToLower);
}

// A name that is not valid UTF-8: the notice of the files left alone, not
// the binary file's.
void TestViewer::nameNotValidTextIsLeftAlone()
{
    const QByteArray raw("caf\xE9.TXT");
    // The name's bytes cannot be given through a QString path, so the file is made with open() on
    // the raw bytes.
    const int fd = ::open(QByteArray(w->drives.host() + '/' + raw).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "Text\r\n", 6), ssize_t(6));
    ::close(fd);
    // Qt's own removal of the temporary folder cannot see this name.
    const QByteArray rawPath = w->drives.host() + '/' + raw;
    // The scope guard unlinks on every exit, a failed check's early return included.
    const auto remove = qScopeGuard([rawPath] { ::unlink(rawPath.constData()); });
    w->form->refreshFiles();
    // displayName is the name the list shows for these bytes.
    QVERIFY(w->select(displayName(raw)));
    w->form->setText(QStringLiteral("Previous Text\r\n"));

    openForViewing(*w->form);

    QCOMPARE(w->messages().size(), 1);
    const QString text = w->messages().first();
    QVERIFY2(text.startsWith(QStringLiteral("These files kept their names")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("c:\\") + displayName(raw)), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Binary")));
    QCOMPARE(w->form->text(), QStringLiteral("Previous Text\r\n"));
}

void TestViewer::viewFileButtonVariant()
{
    w->viewable(QStringLiteral("a.txt"), QByteArray("One\r\n"));
    // This variant leaves Label9 alone, plays the bare-name cue instead of the click and refuses
    // with a shorter text.
    openForViewing(*w->form, OpenVariant::ViewFileButton);
    QCOMPARE(w->form->text(), QStringLiteral("One\r\n"));
    QVERIFY(!w->form->label9Visible());   // left as it was
    QCOMPARE(w->cues(), QStringList{w->bareCue()});

    // With nothing selected, the variant's own refusal is shown and the text is kept.
    w->form->FileFlb->setSelectedIndex(-1);
    openForViewing(*w->form, OpenVariant::ViewFileButton);
    QCOMPARE(w->messages(), QStringList{RefusedViewFile});
    QCOMPARE(w->services.dialogs.shown.at(0).buttons, Buttons::OkCancel);
    QCOMPARE(w->form->text(), QStringLiteral("One\r\n"));
}

void TestViewer::shownTextLimits()
{
    // The capacity counts the text as shown, the added CR LF included.
    QVERIFY(shownText(QByteArray("abc"), 5).has_value());
    // "abc" shows as "abc\r\n", 5 characters, which fits a capacity of 5. "abcd" needs 6, which
    // does not.
    QVERIFY(!shownText(QByteArray("abcd"), 5).has_value());
    // "a\rb\r" shows as "a\r\nb\r\n", 6 characters: it fits 6 but not 5.
    QVERIFY(shownText(QByteArray("a\rb\r"), 6).has_value());
    QVERIFY(!shownText(QByteArray("a\rb\r"), 5).has_value());
    // Bytes that are not valid UTF-8 are read as Latin-1, and valid UTF-8 as the system encoding.
    QCOMPARE(shownText(QByteArray("\xE9t\xE9"), 10)->encoding, TextEncoding::Latin1);
    QCOMPARE(shownText(QByteArray("\xC3\xA9t\xC3\xA9"), 10)->encoding, TextEncoding::System);
    // Surrogates written as UTF-8 are not valid UTF-8: kept byte for byte.
    QCOMPARE(shownText(QByteArray("\xED\xA0\x80"), 10)->encoding, TextEncoding::Latin1);
}

void TestViewer::quickLoweringFollowsTheRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("<HTML><BODY BGCOLOR=\"#FFFFFF\">@[`{ AZ az 09\r\n");
    QTest::newRow("latin-1 and greek") << QStringLiteral("\u00C4RGER \u00D8 \u03A3\u039F\u03A6\u039F\u03A3 \u00DF");
    QTest::newRow("outside the basic plane") << QStringLiteral("A\U00010400B\U0001E900c");
    QTest::newRow("longer lower case, then more") << QStringLiteral("\u0130STANBUL \u0130ZM\u0130R ABC");
    QTest::newRow("capital sharp s") << QStringLiteral("STRA\u1E9EE");
    QTest::newRow("titlecase digraph") << QStringLiteral("\u01C5 \u01C4 \u01C6");
}

void TestViewer::quickLoweringFollowsTheRule()
{
    QFETCH(QString, text);
    QString quick = text;
    lowerInPlace(quick);
    // The in-place lowering must give the same result as lowered() on the whole text.
    QCOMPARE(quick, lowered(text));
    // The same with the text cut into pieces first.
    QString pieces = text.left(3);
    lowerInPlace(pieces);
    QString rest = text.mid(3);
    lowerInPlace(rest);
    QCOMPARE(pieces + rest, lowered(text));
}

// -------------------------------------------------------- lower and save

void TestViewer::lowerThenSave_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("lowered");
    QTest::addColumn<QByteArray>("saved");

    // The saved bytes are the lowered text plus one more CR LF, encoded as the file was read. That
    // is why the empty file saves as "\r\n".
    QTest::newRow("crlf lines") << QByteArray("Hello\r\nWorld\r\n") << QStringLiteral("hello\r\nworld\r\n")
                                << QByteArray("hello\r\nworld\r\n\r\n");
    QTest::newRow("lf lines") << QByteArray("<P>Line One\nLINE TWO\n")
                              << QStringLiteral("<p>line one\nline two\n\r\n")
                              << QByteArray("<p>line one\nline two\n\r\n\r\n");
    QTest::newRow("lone cr lines") << QByteArray("A\rB") << QStringLiteral("a\r\nb\r\n")
                                   << QByteArray("a\r\nb\r\n\r\n");
    QTest::newRow("latin-1") << QByteArray("\xC4RGER \xA9 1999\tX\x7F\r\n")
                             << QStringLiteral("\u00E4rger \u00A9 1999\tx\u007F\r\n")
                             << QByteArray("\xE4rger \xA9 1999\tx\x7F\r\n\r\n");
    QTest::newRow("utf-8 with mark and no-break space")
        << QByteArray("\xEF\xBB\xBF\xC3\x84\xC2\xA0" "B")
        << QStringLiteral("\uFEFF\u00E4\u00A0b\r\n")
        << QByteArray("\xEF\xBB\xBF\xC3\xA4\xC2\xA0" "b\r\n\r\n");
    QTest::newRow("empty file") << QByteArray() << QString() << QByteArray("\r\n");
}

void TestViewer::lowerThenSave()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, lowered);
    QFETCH(QByteArray, saved);

    const QString name = w->appName(QStringLiteral("Save"));
    w->viewable(name, bytes);
    openForViewing(*w->form);
    QCOMPARE(w->form->label9Caption(), ReadyToLower);

    // The first step only lowers the text: it writes nothing and shows no message.
    lowerStep(*w->form);
    QCOMPARE(w->form->text(), lowered);
    QCOMPARE(w->form->label9Caption(), ReadyToSave);
    QVERIFY(!QFile::exists(World::appHost(name)));
    QCOMPARE(w->messages(), QStringList());

    // The answers, in order: confirm the save, acknowledge the notice, decline the jump.
    w->services.dialogs.answers = {Answer::Yes, Answer::Ok, Answer::No};
    w->services.feedback.clear();
    lowerStep(*w->form);

    // The target is the application folder's drive path. The question text has two spaces before
    // it.
    const QString target = World::appFolder() + QLatin1Char('\\') + name;
    QCOMPARE(w->messages(),
             (QStringList{QStringLiteral("Save the lowered case text file as  ") + target + QStringLiteral(" ?"),
                          QStringLiteral("The lowered case file was saved as ") + target
                              + QStringLiteral(" in the ") + World::appFolder()
                              + QStringLiteral(" directory. You now have the option of copying it over "
                                               "the original, or deleteting it."),
                          QStringLiteral("Jump to ") + World::appFolder() + QStringLiteral(" ?")}));
    QCOMPARE(w->services.dialogs.shown.at(0).buttons, Buttons::YesNo);
    QCOMPARE(w->services.dialogs.shown.at(1).buttons, Buttons::Ok);
    QCOMPARE(w->services.dialogs.shown.at(2).buttons, Buttons::YesNo);
    QCOMPARE(contents(World::appHost(name)), saved);
    QCOMPARE(contents(w->drives.hostStr(name)), bytes);   // the viewed file is untouched

    // Idle again, the lists where they were.
    QCOMPARE(w->form->text(), Hint);
    QVERIFY(!w->form->label9Visible());
    QCOMPARE(w->form->label9Caption(), ReadyToLower);
    // Because the jump was declined, the tree stays at c:\.
    QCOMPARE(w->form->treePath(), QStringLiteral("c:\\"));
    // Label9's cue, the save's, the one after the saved message, the clear
    // command's, the one after No.
    QCOMPARE(w->cues(), (QStringList{World::clickCue(), w->bareCue(), w->bareCue(), World::clickCue(),
                                     w->bareCue()}));
}

void TestViewer::openInReadyToSaveSavesWithoutLowering()
{
    // Only the second file is named for the application folder. The first is an ordinary file in
    // c:\.
    const QString second = w->appName(QStringLiteral("Second"));
    w->viewable(QStringLiteral("First.txt"), QByteArray("FIRST\r\n"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    QCOMPARE(w->form->label9Caption(), ReadyToSave);

    w->viewable(second, QByteArray("SECOND Text"));
    openForViewing(*w->form);
    // Opening in the ReadyToSave state keeps that caption, so the next step saves the text as
    // shown, without lowering it.
    QCOMPARE(w->form->text(), QStringLiteral("SECOND Text\r\n"));
    QCOMPARE(w->form->label9Caption(), ReadyToSave);

    w->services.dialogs.answers = {Answer::Yes, Answer::Ok, Answer::No};
    lowerStep(*w->form);
    QCOMPARE(contents(World::appHost(second)), QByteArray("SECOND Text\r\n\r\n"));
}

void TestViewer::saveAnsweredNo()
{
    const QString name = w->appName(QStringLiteral("No"));
    w->viewable(name, QByteArray("Text\r\n"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    w->services.feedback.clear();

    // No is the only answer scripted, so one message is expected and nothing is saved.
    w->services.dialogs.answers = {Answer::No};
    lowerStep(*w->form);

    QCOMPARE(w->messages().size(), 1);
    QVERIFY(!QFile::exists(World::appHost(name)));
    QCOMPARE(w->form->text(), Hint);
    QVERIFY(!w->form->label9Visible());
    QCOMPARE(w->form->label9Caption(), ReadyToLower);
    // Label9's cue, the save's, the clear command's, then the bare-name cue.
    QCOMPARE(w->cues(), (QStringList{World::clickCue(), w->bareCue(), World::clickCue(), w->bareCue()}));
}

void TestViewer::jumpToApplicationFolder()
{
    const QString name = w->appName(QStringLiteral("Jump"));
    w->viewable(name, QByteArray("x"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    // The drive text is kept so that it can be checked after the jump.
    const QString drive = w->form->driveText();

    // The third Yes accepts the jump to the application folder.
    w->services.dialogs.answers = {Answer::Yes, Answer::Ok, Answer::Yes};
    lowerStep(*w->form);

    QCOMPARE(w->messages().size(), 3);
    QCOMPARE(w->form->treePath(), World::appFolder());
    QCOMPARE(w->form->filePath(), World::appFolder());
    // The jump moves the process's current drive and folder too, not only the lists.
    QCOMPARE(fs().currentFolder(), World::appFolder());
    QCOMPARE(fs().currentDrive(), World::appFolder().at(0));
    QCOMPARE(w->form->driveText(), drive);   // DiskDrv is not moved
    QVERIFY(w->select(name));                 // the saved file is listed there
    // The last cue is the application folder's click.
    QCOMPARE(w->cues().last(), World::clickCue());
}

void TestViewer::saveFailureKeepsTextAndState_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // empty: the system's own words

    QTest::newRow("no file selected")
        << QStringLiteral("nothing selected")
        << QStringLiteral("No file is selected in the file list, so there is no file name to save under.");
    QTest::newRow("a folder of that name")
        << QStringLiteral("folder") << QStringLiteral("A folder of that name is in the way.");
    // A link to a folder that does not exist: the write itself fails.
    QTest::newRow("write fails") << QStringLiteral("dangling link") << QString();
}

void TestViewer::saveFailureKeepsTextAndState()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString name = w->appName(QStringLiteral("Failing"));
    if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(World::appHost(name)));
    if (kind == QStringLiteral("dangling link"))
        QVERIFY(QFile::link(w->drives.hostStr(QStringLiteral("missing/") + name), World::appHost(name)));
    w->viewable(name, QByteArray("Some Text\r\n"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    // The selection is cleared after lowering, so the save has no file name. The target then ends
    // in a backslash.
    if (kind == QStringLiteral("nothing selected"))
        w->form->FileFlb->setSelectedIndex(-1);

    w->services.dialogs.answers = {Answer::Yes};
    lowerStep(*w->form);

    const QString target = World::appFolder() + QLatin1Char('\\')
        + (kind == QStringLiteral("nothing selected") ? QString() : name);
    const QString failed = QStringLiteral("The lowered case file could not be saved as ") + target + QStringLiteral(". ");
    const QString kept = QStringLiteral(" Nothing was written; the text is still in the text box.");
    QCOMPARE(w->messages().size(), 2);
    QCOMPARE(w->messages().at(0), QStringLiteral("Save the lowered case text file as  ") + target + QStringLiteral(" ?"));
    if (!reason.isEmpty()) {
        QCOMPARE(w->messages().at(1), failed + reason + kept);
    } else {
        // The system's wording is not known, so only the opening, the ending and a middle longer
        // than two characters are checked.
        QVERIFY2(w->messages().at(1).startsWith(failed) && w->messages().at(1).endsWith(kept)
                     && w->messages().at(1).size() > failed.size() + kept.size() + 2,
                 qPrintable(w->messages().at(1)));
    }
    QCOMPARE(w->services.dialogs.shown.at(1).buttons, Buttons::Ok);
    // A failed save leaves the lowered text in the box and keeps ReadyToSave, so the save can be
    // tried again.
    QCOMPARE(w->form->text(), QStringLiteral("some text\r\n"));
    QVERIFY(w->form->label9Visible());
    QCOMPARE(w->form->label9Caption(), ReadyToSave);
    // Whatever blocked the save is left as it was.
    if (kind == QStringLiteral("folder"))
        QVERIFY(QFileInfo(World::appHost(name)).isDir());
    else if (kind == QStringLiteral("dangling link"))
        QVERIFY(QFileInfo(World::appHost(name)).isSymLink() && !QFileInfo::exists(World::appHost(name)));
    else
        QVERIFY(!QFileInfo::exists(World::appHost(name)));
}

void TestViewer::saveCannotEncode()
{
    // Read as ISO 8859-1, so written back in it: a typed euro sign has no
    // form there, and no '?' is written in its place.
    const QString name = w->appName(QStringLiteral("Euro"));
    w->viewable(name, QByteArray("Pr\xE9is\r\n"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    // The euro sign is added after lowering, while the state is ReadyToSave.
    w->form->setText(w->form->text() + QStringLiteral("10 \u20AC\r\n"));

    w->services.dialogs.answers = {Answer::Yes};
    lowerStep(*w->form);

    QCOMPARE(w->messages().size(), 2);
    // The message names the encoding and quotes the character that cannot be written.
    QVERIFY2(w->messages().at(1).contains(QStringLiteral("ISO 8859-1")), qPrintable(w->messages().at(1)));
    QVERIFY2(w->messages().at(1).contains(QStringLiteral("\"\u20AC\"")), qPrintable(w->messages().at(1)));
    // Nothing is written, not even the part that could be encoded.
    QVERIFY(!QFile::exists(World::appHost(name)));
    QCOMPARE(w->form->text(), QStringLiteral("pr\u00E9is\r\n10 \u20AC\r\n"));
    QCOMPARE(w->form->label9Caption(), ReadyToSave);
}

void TestViewer::saveRefusesReadOnlyTarget()
{
    const QString name = w->appName(QStringLiteral("ReadOnly"));
    {
        QFile old(World::appHost(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The existing target holds "OLD", which must survive the refused save.
        old.write("OLD");
    }
    // The file mounted read-only over itself: read-only for the superuser too.
    tw::test::ReadOnlyBind readOnly(World::appHost(name), World::appHost(name));
    // When the mount cannot be made, the test is skipped with the reason given.
    if (!readOnly.isMounted())
        QSKIP(qPrintable(readOnly.why()));
    w->viewable(name, QByteArray("New"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    w->services.dialogs.answers = {Answer::Yes};
    lowerStep(*w->form);
    QCOMPARE(w->messages().size(), 2);
    QVERIFY2(w->messages().at(1).contains(QStringLiteral("The file there is read-only")),
             qPrintable(w->messages().at(1)));
    // The file's earlier bytes are unchanged.
    QCOMPARE(contents(World::appHost(name)), QByteArray("OLD"));
    QCOMPARE(w->form->label9Caption(), ReadyToSave);
}

void TestViewer::saveReplacesAnExistingFileWhole()
{
    const QString name = w->appName(QStringLiteral("Existing"));
    {
        QFile old(World::appHost(name));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 4096 bytes, more than the new contents, so a write that did not truncate would leave Z's
        // behind.
        old.write(QByteArray(4096, 'Z'));
    }
    w->viewable(name, QByteArray("Short"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    w->services.dialogs.answers = {Answer::Yes, Answer::Ok, Answer::No};
    lowerStep(*w->form);
    QCOMPARE(contents(World::appHost(name)), QByteArray("short\r\n\r\n"));
    // No temporary file is left beside it.
    const QStringList left = QDir(QFile::decodeName(FileSystem::applicationHostFolder()))
                                 .entryList({name + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    // Any file whose name starts with the target's, hidden files included, other than the target
    // itself makes this fail.
    QCOMPARE(left, QStringList{name});
}

// With no drive letter for the application folder, the save still goes
// there, named by its host path; never to a drive's root.
void TestViewer::saveWhenNoDriveHoldsTheApplicationFolder()
{
    const QString name = w->appName(QStringLiteral("Unmapped"));
    w->viewable(name, QByteArray("Viewed File"));
    // c:\ alone, as TARNWICK_DRIVES="c=$HOME" leaves it.
    fs().setDriveMap({DriveMapping{QLatin1Char('c'), w->drives.host()}});
    // Once c: is the only drive, the application folder has no drive path.
    QVERIFY(fs().applicationFolder().isEmpty());
    QVERIFY(fs().changeDrive(QStringLiteral("c:\\")));
    openForViewing(*w->form);
    lowerStep(*w->form);
    w->services.dialogs.answers = {Answer::Yes, Answer::Ok};
    lowerStep(*w->form);

    const QString host = QFile::decodeName(FileSystem::applicationHostFolder());
    const QString target = World::appHost(name);
    QCOMPARE(w->messages().size(), 2);   // no jump: the lists cannot go there
    // With no drive path, the target is named by its host path, with forward slashes.
    QCOMPARE(w->messages().at(0), QStringLiteral("Save the lowered case text file as  ") + target + QStringLiteral(" ?"));
    QCOMPARE(w->messages().at(1), QStringLiteral("The lowered case file was saved as ") + target
                                      + QStringLiteral(" in the ") + host
                                      + QStringLiteral(" directory. You now have the option of copying it over "
                                                       "the original, or deleteting it."));
    // The save still goes to the application folder, lowered and with CR LF added.
    QCOMPARE(contents(target), QByteArray("viewed file\r\n\r\n"));
    // The viewed file, at the root of c:, is as it was.
    QCOMPARE(contents(w->drives.hostStr(name)), QByteArray("Viewed File"));
    QVERIFY(!w->form->label9Visible());
}

void TestViewer::saveNeverReplacesTheProgramsOwnFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("the click sound") << QStringLiteral("click.wav");
    // The running test program's own file name, so this row tries to save over the test program
    // itself.
    QTest::newRow("the program file") << QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void TestViewer::saveNeverReplacesTheProgramsOwnFiles()
{
    QFETCH(QString, name);
    const QString own = World::appHost(name);
    // The row needs the file to exist in the application folder; otherwise there would be nothing
    // to protect.
    QVERIFY2(QFileInfo::exists(own), qPrintable(own));
    const QByteArray before = contents(own);
    w->viewable(name, QByteArray("Not A Program"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    w->services.dialogs.answers = {Answer::Yes};
    lowerStep(*w->form);

    QCOMPARE(w->messages().size(), 2);
    QVERIFY2(w->messages().at(1).startsWith(QStringLiteral("The lowered case file could not be saved as "))
                 && w->messages().at(1).contains(QStringLiteral("Tarnwick's own files")),
             qPrintable(w->messages().at(1)));
    // The protected file is unchanged, byte for byte.
    QVERIFY(contents(own) == before);
    QCOMPARE(w->form->label9Caption(), ReadyToSave);
}

// An application folder that cannot be written (an installed copy): the
// save goes to the user's data folder, and the texts name it.
void TestViewer::saveFolderOfAnInstalledCopy()
{
    // Qt's test mode points writableLocation at test folders, so the user's real data folder is
    // not used.
    QStandardPaths::setTestModeEnabled(true);
    w->drives.folder(QStringLiteral("app"));
    w->drives.folder(QStringLiteral("app-ro"));
    // app-ro is an empty folder. Before the mount it can be written, so the application folder
    // itself is chosen.
    const QString app = w->drives.hostStr(QStringLiteral("app-ro"));

    const SaveFolder writable = saveFolder(QFile::encodeName(app));
    QVERIFY(writable.applicationFolder);
    QCOMPARE(writable.shown, QStringLiteral("c:\\app-ro"));

    // app is mounted read-only over app-ro, so the same path can no longer be written.
    tw::test::ReadOnlyBind readOnly(w->drives.hostStr(QStringLiteral("app")), app);
    if (!readOnly.isMounted())
        QSKIP(qPrintable(readOnly.why()));
    const SaveFolder data = saveFolder(QFile::encodeName(app));
    QVERIFY(!data.applicationFolder);
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/tarnwick");
    // The fallback is the generic data location with "/tarnwick" added.
    QCOMPARE(QFile::decodeName(data.host), expected);
    // z: is the host's root here, so the lists can go there.
    QVERIFY(data.drivePath);
    // Resolving the shown drive path must lead back to the same host folder.
    QCOMPARE(fs().resolve(data.shown)->full(), data.host);
}

// ---------------------------------------------------------- clear command

void TestViewer::clearCommandSequence_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("clear command") << false;
    QTest::newRow("clearme menu entry") << true;
}

void TestViewer::clearCommandSequence()
{
    QFETCH(bool, fromMenu);
    w->viewable(QStringLiteral("a.txt"), QByteArray("Text"));
    openForViewing(*w->form);
    lowerStep(*w->form);
    w->services.feedback.clear();

    // What the window shows at every clock reading, that is, inside the
    // pauses.
    QStringList seen;
    // Each distinct state is recorded once. Readings that repeat the last state are skipped.
    w->clock.onRead = [&] {
        const QString state = QStringLiteral("%1|%2").arg(w->form->text(), w->form->hasBorder(MenuLabel::Label5)
                                                                              ? QStringLiteral("border")
                                                                              : QStringLiteral("none"));
        if (seen.isEmpty() || seen.last() != state)
            seen << state;
    };
    // The menu entry and the direct call must give the same sequence.
    if (fromMenu)
        w->form->findChild<QAction *>(QStringLiteral("clearme"))->trigger();
    else
        clearCommand(*w->form);
    w->clock.onRead = nullptr;

    // Inside the pauses the window first shows the lowered text with Label5's border, then a
    // single space, still with the border. After the command it shows Hint with no border.
    QCOMPARE(seen, (QStringList{QStringLiteral("text\r\n|border"), QStringLiteral(" |border")}));
    QCOMPARE(w->form->text(), Hint);
    QVERIFY(!w->form->hasBorder(MenuLabel::Label5));
    QVERIFY(!w->form->label9Visible());
    QCOMPARE(w->form->label9Caption(), ReadyToLower);
    // The whole sequence plays one sound.
    QCOMPARE(w->sounds(), 1);
    QVERIFY(w->form->findChild<QWidget *>(QStringLiteral("lowertxt"))->isHidden());
    QVERIFY(w->form->findChild<QWidget *>(QStringLiteral("save_me"))->isHidden());
}

void TestViewer::lowertxtLowersOnly()
{
    w->form->setText(QStringLiteral("ABC \u00C9\r\nX"));
    // The caption is set directly. lowertxt must lower the text without changing it.
    w->form->setLabel9Caption(ReadyToLower);
    lowertxtCommand(*w->form);
    QCOMPARE(w->form->text(), QStringLiteral("abc \u00E9\r\nx"));
    QCOMPARE(w->form->label9Caption(), ReadyToLower);
    QCOMPARE(w->sounds(), 1);
}

void TestViewer::hiddenHandlers()
{
    // Letters are lowered. CR and other characters pass through unchanged.
    QCOMPARE(patternBoxKey(QStringLiteral("A")), QStringLiteral("a"));
    QCOMPARE(patternBoxKey(QStringLiteral("\u00C4")), QStringLiteral("\u00E4"));
    QCOMPARE(patternBoxKey(QStringLiteral("\r")), QStringLiteral("\r"));
    QCOMPARE(patternBoxKey(QStringLiteral("*")), QStringLiteral("*"));

    patternBoxLostFocus(*w->form, QStringLiteral("*.htm"));
    QCOMPARE(w->form->filePattern(), QStringLiteral("*.htm"));
    // Only the part before the first space is kept. An empty box gives "*.*".
    patternBoxLostFocus(*w->form, QStringLiteral("*.txt and more"));
    QCOMPARE(w->form->filePattern(), QStringLiteral("*.txt"));
    patternBoxLostFocus(*w->form, QString());
    QCOMPARE(w->form->filePattern(), QStringLiteral("*.*"));

    w->form->setText(QStringLiteral("Old Text\r\n"));
    // With no dragged text, the current text is lowered. With dragged text, that text replaces the
    // current one, lowered.
    text1Drop(*w->form, nullptr);
    QCOMPARE(w->form->text(), QStringLiteral("old text\r\n"));
    const QString dragged = QStringLiteral("Dragged BOX\nText");
    text1Drop(*w->form, &dragged);
    QCOMPARE(w->form->text(), QStringLiteral("dragged box\ntext"));
}

// QTEST_MAIN generates main(). The moc output included below supplies the slots' metadata.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
