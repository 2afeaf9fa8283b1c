/*
 * Provides the help window as a lazily created single instance, a tool window with six
 * word-wrapped plain-text labels and a back button. instance() creates it on first use, and again
 * if the earlier one was destroyed; existing() returns it, or null, without creating it. showHelp
 * fills the texts and centres the window only the first time, then restores it from minimized,
 * shows, raises and activates it. The back button only hides the window, so later calls reuse the
 * loaded texts and keep the window where the user left it. An accessibility factory, installed
 * once, makes the window report itself as a window.
 */
#include "form2.h"
#include "look.h"
#include "services.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace tw {

using namespace info;

namespace {

// A QPointer clears itself when its Form2 is deleted, so instance() then builds a new window
// instead of returning a dangling reference.
QPointer<Form2> g_form2;

// The help window is a window to assistive technology (a plain widget
// would report itself as a filler), named by its title.
QAccessibleInterface *form2Accessible(const QString &key, QObject *object)
{
    // Qt asks every factory about each object by its class name. Any other class, or a null
    // object, gets nullptr, and Qt goes on to its other factories.
    if (key == QLatin1String("tw::Form2") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry, Qt::Alignment align,
                  const QColor &colour)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    // AlignTop is always added, so wrapped text starts at the top of its box whatever horizontal
    // alignment the caller gives.
    l->setAlignment(align | Qt::AlignTop);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    setColours(l, colour, Qt::white);
    return l;
}

} // namespace

Form2 &Form2::instance()
{
    // A null pointer here means no window yet or a destroyed one; both cases create a fresh,
    // unloaded Form2.
    if (!g_form2)
        g_form2 = new Form2;
    return *g_form2;
}

Form2 *Form2::existing() { return g_form2.data(); }

Form2::Form2()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    ensureResources();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Tarnwick HelP ScreeN"));
    setAccessibleName(windowTitle());
    // The static initializer runs once per process, so a second Form2 built after the first was
    // destroyed does not install the factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(form2Accessible);
        return true;
    }();
    (void)accessible;
    setWindowIcon(QIcon(QStringLiteral(":/tarnwick/icons/form2.png")));
    setFixedSize(px(9504), px(6960));
    setFont(msSansSerif(7.8, true));
    setColours(this, Qt::black, Qt::white);

    const QColor blue(0x00, 0x00, 0xC0);
    Label1 = makeLabel(this, "Label1", twipsRect(-30, -30, 9525, 660), Qt::AlignHCenter, QColor(0x00, 0x00, 0x80));
    Label1->setFont(courierNew(15, true));
    Label2 = makeLabel(this, "Label2", twipsRect(240, 360, 9015, 435), Qt::AlignHCenter, blue);
    Label3 = makeLabel(this, "Label3", twipsRect(240, 720, 9015, 1455), Qt::AlignLeft, blue);
    Label4 = makeLabel(this, "Label4", twipsRect(240, 2160, 9015, 975), Qt::AlignLeft, blue);
    Label6 = makeLabel(this, "Label6", twipsRect(240, 3360, 9015, 2175), Qt::AlignLeft, blue);
    // Label5 alone uses black text and the smaller font; Form_Load sets its text to empty.
    Label5 = makeLabel(this, "Label5", twipsRect(240, 5520, 9015, 975), Qt::AlignLeft, Qt::black);
    Label5->setFont(smallFonts(6.6, true));

    Command1 = new QPushButton(QStringLiteral("<- Go back."), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(90, 6480, 1770, 360));
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
}

void Form2::showHelp()
{
    // m_loaded is set inside Form_Load, so the texts are filled and the window centred on the
    // first call only; later calls keep the user's position.
    if (!m_loaded) {
        Form_Load();
        centreOnScreen(this);
    }
    // Only the minimized flag is cleared; maximized or full-screen flags survive, and raise and
    // activate then bring the window to the front.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// The page's texts, set once when the window loads.
void Form2::Form_Load()
{
    m_loaded = true;
    Label1->setText(QStringLiteral("This is the HeLp ScReeN for Tarnwick"));
    Label2->setText(QStringLiteral("Tarnwick is a Windows 95/98/Windows NT/Windows 2000/Windows XP utility."));
    Label3->setText(QStringLiteral(
        "Tarnwick is a true 32 bit compiled program that will change Upper case, and MiXeD case file names "
        "to all lower case file names.  Most Web based server sites and browsers prefer a lower case file "
        "naming scheme. A problem that most web developers have encountered, is that saving files under old "
        "DOS and even under some versions of Windows 95/98 has resulted in either a mixed case or all upper "
        "case file names. The purpose of this program is to rename all the files, or select files in a "
        "folder or subfolders, RECURSIVELY to all lower case file name format."));
    Label4->setText(QStringLiteral(
        "Tarnwick will either bring up a Windows user interface, where you will be able to select a folder "
        "or subfolder, and change all the files in that folder to lower case file names and rename the "
        "folder name to lower case as well.  This New Version Tarnwick will do ALL files RECURSIVELY!! That "
        "means all the files in the subfolders too! Tarnwick also lets you lower all characters in text "
        "based files, like HTML files, to ALL lower case!"));
    Label6->setText(QStringLiteral(
        "You can also select files in Windows Explorer box and drag and drop them on the Tarnwick Icon where "
        "they will be converted to lower case file names. The principal mode of operation in Tarnwick is to "
        "use either Windows95/98/Windows NT/NTworkstation/Windows2000/Windows XP to do the actual renaming. "
        "I get the file name(s) in the subfolder that you choose, and store it in an array. I then use a "
        "built in function to convert all the names in the array to lower case and call on the OS to write "
        "them back to the disk. The features built in to Tarnwick are pretty straight forward. It will "
        "rename files in all folders, plus the folder name to lower case format. REMEMBER: Use COMMON sense "
        "when renaming files and folders! NEVER try renaming the root of a drive, ANY Windows folders or "
        "Program Files, unless you know what you are doing! Most versions of Windows are fussy about this "
        "and Tarnwick will probably generate an error!"));
    Label5->setText(QString());
}

// "<- Go back.": the window is hidden, and stays loaded.
void Form2::Command1_Click()
{
    // hide rather than close: the object, its texts and m_loaded remain, so instance() and
    // existing() keep returning this same window.
    bareClickCue();
    hide();
}

} // namespace tw
