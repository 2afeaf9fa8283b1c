/*
 * Builds the main window by hand and routes its menus, buttons, label menu and lists to the
 * program's commands. The constructor first registers the compiled-in pictures, then builds the
 * menu bar, list controls, label menu and hidden buttons, and only then binds events, because
 * bindEvents finds many controls by objectName and needs them to exist. Every command that renames
 * files goes through journaledCommand, so a CommandJournal for the current host folder lives
 * exactly as long as the command runs. The Surface methods at the end are how command code reads
 * and drives this window. Closing the window by any route runs the exit path instead of a normal
 * close.
 */
#include "form1.h"

#include "command_journal.h"
#include "commands.h"
#include "info.h"
#include "look.h"
#include "exit_path.h"
#include "form_widgets.h"
#include "lists.h"
#include "text_box.h"
#include "filesystem.h"
#include "services.h"
#include "site_window.h"
#include "viewer.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

// The pictures are compiled into a static library; make sure they are linked
// and registered.
static void initAssets()
{
    Q_INIT_RESOURCE(assets);
}

using namespace Qt::Literals::StringLiterals;

namespace tw {

namespace {

const QColor Blue0C0(0x00, 0x00, 0xC0);   // #0000C0
const QColor BlueFF(0x00, 0x00, 0xFF);    // #0000FF
const QColor RedFF(0xFF, 0x00, 0x00);     // #FF0000

// The faces the window was designed with, mapped to what a Linux desktop
// has: Arial to Liberation Sans (same metrics); MS Sans Serif, the bitmap
// face of the old dialogs, to the nearest sans face.
enum class Face { MsSansSerif, Arial };

// Builds a font from a family list, so the first installed family wins and the style hint covers
// the case where none is found. Stretch 94 is applied only when the resolved family name lacks
// "Sans Serif", that is, when neither dialog face is installed and a later fallback such as
// Liberation Sans or DejaVu Sans is used.
QFont faceFont(Face face, qreal points, bool bold = false, bool italic = false, bool underline = false)
{
    QFont f;
    if (face == Face::Arial)
        f.setFamilies({u"Liberation Sans"_s, u"Arial"_s, u"Arimo"_s});
    else
        f.setFamilies({u"MS Sans Serif"_s, u"Microsoft Sans Serif"_s, u"Liberation Sans"_s,
                       u"DejaVu Sans"_s});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // The old dialog face is a little narrower than Arial; its stand-in is
    // narrowed to match, so that captions fit their labels as designed.
    if (face == Face::MsSansSerif && !QFontInfo(f).family().contains(u"Sans Serif"_s))
        f.setStretch(94);
    return f;
}

// Shown by DiskDrv_Change when a drive has no usable current folder or the folder list refuses it.
const char *const DriveMessage =
    "I am sorry an error has occured. Please RECHECK the drive that you are on and retry the operation again.";

} // namespace

// ------------------------------------------------------------------ layout

Form1::Form1(QWidget *parent) : QMainWindow(parent), m_viewerState(std::make_unique<ViewerState>())
{
    // Must run before any ":/tarnwick/..." path is loaded; the icon, backdrop and lamp pictures
    // below all come from this resource.
    initAssets();
    setObjectName(u"Form1"_s);
    setWindowTitle(u"Tarnwick, Beta Retail Version"_s);
    setAccessibleName(windowTitle());
    QIcon icon;
    for (const char *file : {":/tarnwick/icons/tarnwick16.png", ":/tarnwick/icons/tarnwick32.png",
                             ":/tarnwick/icons/tarnwick.png"})
        icon.addFile(QString::fromLatin1(file));
    setWindowIcon(icon);

    m_backdrop = new Backdrop(this);
    m_backdrop->setObjectName(u"Form1Client"_s);
    m_backdrop->setPicture(QPixmap(u":/tarnwick/background.png"_s));
    m_backdrop->setFont(faceFont(Face::MsSansSerif, 7.8));
    setCentralWidget(m_backdrop);

    // The build steps run before bindEvents, which looks up actions and buttons with findChild; a
    // control built later would not be found and its connect would fail.
    buildMenu();
    buildLists();
    buildLabelMenu();
    buildHiddenControls();
    bindEvents();

    // Before the window is first shown it may have no native handle, and designSize then returns
    // clientSize unchanged; placeOnScreen corrects the size on first show.
    resize(designSize());

    // The lists begin at the folder that is current when the window is made
    // (read once for both).
    const QString start = fs().currentFolder();
    // An empty current folder leaves all three lists at their defaults. Otherwise the first
    // character of the path is used as the drive.
    if (!start.isEmpty()) {
        // Kept alive for the scope of the three list calls below, so they share one listing pass
        // as the comment above describes.
        const ListingReuse once;
        DiskDrv->setDrive(start.at(0));
        TreeDir->setPath(start);
        // The file list is set only when it does not already show the tree's path. If setting the
        // tree emits pathChanged, TreeDir_Change (connected in bindEvents) may already have set
        // it, and this check keeps it from being set a second time.
        if (FileFlb->path() != TreeDir->path())
            FileFlb->setPath(TreeDir->path());
    }
}

Form1::~Form1() = default;

QSize Form1::clientSize()
{
    // Twips to pixels at 15 twips per pixel: 9504 / 15 = 633.6 rounds to 634, and 6936 / 15 =
    // 462.4 rounds to 462.
    return QSize(qRound(9504 / 15.0), qRound(6936 / 15.0));   // 9504 x 6936 twips
}

QSize Form1::designSize() const
{
    // 9504 x 6936 twips is the outer size, frame and menu bar included, as
    // the layout was drawn; the strip along the bottom edge (progress bar,
    // the lower edge of text1) shows when the window is made taller.
    QSize outer = clientSize();
    // With a native window, the frame margins are taken off so that window content plus frame
    // comes back to clientSize. Without one, nothing is taken off.
    if (QWindow *w = windowHandle()) {
        const QMargins frame = w->frameMargins();
        outer = outer.shrunkBy(frame);
    }
    return outer;
}

void Form1::buildMenu()
{
    QMenu *file = menuBar()->addMenu(u"&File"_s);
    // The object names set here and in entry() are the keys bindEvents uses with findChild, so
    // renaming one disconnects its command.
    file->setObjectName(u"nothing"_s);
    auto entry = [file](const char *name, const char *caption) {
        QAction *a = file->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    m_doit2 = entry("doit2", "&Change ALL To Lower case ");
    // Checkable and checked from the start; the triggered handler in bindEvents sets it checked
    // again, so a toggle never leaves it cleared.
    m_doit2->setCheckable(true);
    m_doit2->setChecked(true);
    entry("doall_subs", "Change &ALL Files in current PLUS all files in Subdirectories to Lower Case");
    entry("openfile", "&Open File for Viewing");
    entry("mapnet", "Map Network Dirve");
    entry("helpme", "&Help");
    entry("clearme", "&Cancel or clear Text Box");
    entry("LowerFoldersNames", "Lower Folders Names");
    entry("about1", "&AbOut tHiS prOgRam");
    entry("quits1", "&Exit");
    buildSiteMenu();
}

// The Site menu: the whole-site work of tarnwick-site, in the site window.
void Form1::buildSiteMenu()
{
    QMenu *site = menuBar()->addMenu(tr("&Site"));
    site->setObjectName(u"siteMenu"_s);
    QAction *check = site->addAction(tr("Check Whole Site..."));
    check->setObjectName(u"checkWholeSite"_s);
    QAction *undo = site->addAction(tr("Undo Last Lowering"));
    undo->setObjectName(u"undoLastLowering"_s);
    QAction *redirects = site->addAction(tr("Export Redirects..."));
    redirects->setObjectName(u"exportRedirects"_s);
    // A folder is given to the site window only while it is not working, so a run in progress
    // keeps the folder it started with. Show, raise and activate bring an existing window forward
    // as well.
    connect(check, &QAction::triggered, this, [this] {
        SiteWindow *w = siteWindow();
        if (!w->working())
            w->setFolder(QFile::decodeName(hostFolder()));
        w->show();
        w->raise();
        w->activateWindow();
    });
    connect(undo, &QAction::triggered, this, [this] {
        SiteWindow *w = siteWindow();
        w->show();
        w->raise();
        w->undo(true);
    });
    connect(redirects, &QAction::triggered, this, [this] {
        SiteWindow *w = siteWindow();
        w->show();
        w->raise();
        w->exportRedirects(true);
    });
}

SiteWindow *Form1::siteWindow()
{
    // Made on first use with this window as its Qt parent, which then owns it; later calls return
    // the same instance. Its folder is taken from the folder list at creation time.
    if (!m_siteWindow) {
        m_siteWindow = new SiteWindow(this);
        m_siteWindow->setFolder(QFile::decodeName(hostFolder()));
        // Lower and Undo change names the lists may show.
        connect(m_siteWindow, &SiteWindow::namesChanged, this, [this] {
            refreshTree();
            refreshFiles();
        });
    }
    return m_siteWindow;
}

QByteArray Form1::hostFolder() const
{
    // When the folder list's path does not resolve to a host path, an empty QByteArray is
    // returned; siteWindow then decodes it to an empty folder.
    const std::optional<HostPath> h = fs().resolve(treePath());
    return h ? h->full() : QByteArray();
}

template <typename F>
void Form1::journaledCommand(F &&command)
{
    // The journal is constructed before the command and destroyed when this scope ends, so its
    // lifetime brackets the whole command. The folder is read once, before the command can change
    // it.
    CommandJournal journal(hostFolder());
    command();
}

void Form1::buildLists()
{
    QWidget *client = m_backdrop;

    // A local pointer only; bindEvents finds it again as "Command3".
    auto *command3 = new QPushButton(u"Network Drives"_s, client);
    command3->setObjectName(u"Command3"_s);
    command3->setGeometry(info::twipsRect(4680, 840, 1212, 252));
    command3->setFont(faceFont(Face::Arial, 7.8));

    DiskDrv = new DriveList(client);
    DiskDrv->setObjectName(u"DiskDrv"_s);
    DiskDrv->setGeometry(info::twipsRect(4080, 1200, 2535, 315));
    DiskDrv->setFont(faceFont(Face::MsSansSerif, 7.8));
    // Each list gets a fixed text colour, or none where QColor() is passed, plus a grey
    // background, applied at control scope.
    info::setColours(DiskDrv, Qt::black, QColor(0xC0, 0xC0, 0xC0), info::ColourScope::Control);
    DiskDrv->setToolTip(u"Change your drive letter here"_s);
    DiskDrv->setAccessibleName(u"Drives"_s);

    TreeDir = new FolderList(client);
    TreeDir->setObjectName(u"TreeDir"_s);
    TreeDir->setGeometry(info::twipsRect(4140, 1500, 2430, 3690));
    TreeDir->setFont(faceFont(Face::MsSansSerif, 7.8));
    info::setColours(TreeDir, QColor(), QColor(0xE0, 0xE0, 0xE0), info::ColourScope::Control);
    TreeDir->setToolTip(u"Double click to open this folder"_s);
    TreeDir->setAccessibleName(u"Folders"_s);

    FileFlb = new FileList(client);
    FileFlb->setObjectName(u"FileFlb"_s);
    FileFlb->setGeometry(info::twipsRect(6600, 1200, 2595, 3912));
    FileFlb->setFont(faceFont(Face::MsSansSerif, 7.8));
    info::setColours(FileFlb, QColor(), QColor(0xE0, 0xE0, 0xE0), info::ColourScope::Control);
    FileFlb->setToolTip(u"Double click a file to change it to lower case.   RIGHT click a file to view it!"_s);
    FileFlb->setAccessibleName(u"Files"_s);

    text1 = new TextBox(client);
    text1->setObjectName(u"text1"_s);
    text1->setGeometry(info::twipsRect(4200, 5280, 5055, 1455));
    text1->setFont(faceFont(Face::MsSansSerif, 7.8));
    info::setColours(text1, QColor(), QColor(0xE0, 0xE0, 0xE0), info::ColourScope::Control);
    text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text1->setAccessibleName(u"Text"_s);
    // Tab moves on to the next control, as in the text boxes of the
    // platform the program comes from; a tab typed here would also edit the
    // file being viewed.
    text1->setTabChangesFocus(true);
    // The initial text ends in CR LF, kept as written by setExactText.
    text1->setExactText(u"Click a file ONCE, then on the menu, select Open File to view. \r\n"_s);

    auto *label10 = new ClickLabel(client);
    label10->setObjectName(u"Label10"_s);
    label10->setGeometry(info::twipsRect(120, 120, 972, 612));
    QPalette pal = label10->palette();
    // The label's window colour is set to its base colour, and autofill makes that background
    // show.
    pal.setColor(QPalette::Window, label10->palette().color(QPalette::Base));
    label10->setPalette(pal);
    label10->setAutoFillBackground(true);
    // Slot 10 of m_labels; buildLabelMenu fills the slots for the numbered menu labels.
    m_labels[10] = label10;

    m_filesLbl = new ClickLabel(client);
    m_filesLbl->setObjectName(u"FilesLbl"_s);
    m_filesLbl->setGeometry(info::twipsRect(7560, 600, 135, 255));
    m_filesLbl->setAutoFillBackground(false);

    // The strip along the bottom in which the progress bar grows.
    auto *line1 = new LineWidget(Blue0C0, client);
    line1->setObjectName(u"Line1"_s);
    // A one-pixel horizontal line at the top of the progress strip, one pixel wider than 9480
    // twips so that it meets line2.
    line1->setGeometry(0, info::px(6720), info::px(9480) + 1, 1);
    auto *line2 = new LineWidget(Blue0C0, client);
    line2->setObjectName(u"Line2"_s);
    // A one-pixel vertical line closing the strip at its right end, running from 6720 down toward
    // 6960 twips, plus one pixel to meet line1.
    line2->setGeometry(info::px(9480), info::px(6720), 1, info::px(6960 - 6720) + 1);

    // Shown and widened by showProgress, hidden by hideProgress. It takes no focus, so Tab never
    // stops on it.
    Command1 = new QPushButton(client);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(info::twipsRect(0, 6720, 135, 255));
    Command1->setFlat(true);
    Command1->setFocusPolicy(Qt::NoFocus);
    Command1->setAccessibleName(u"Progress"_s);
    Command1->setStyleSheet(u"QPushButton { background-color: #0000FF; border: none; }"_s);
    Command1->hide();
}

void Form1::buildLabelMenu()
{
    QWidget *client = m_backdrop;
    const QPixmap on(u":/tarnwick/lamp_blue.png"_s);
    const QPixmap off(u":/tarnwick/lamp_grey.png"_s);

    // Makes one lamp picture, 204 by 204 twips, that acts as a button. Callers connect its click
    // to its label's click.
    auto lamp = [&](const QString &name, const QPixmap &picture, int left, int top, bool visible) {
        auto *l = new ClickLabel(client);
        l->setObjectName(name);
        l->setGeometry(info::twipsRect(left, top, 204, 204));
        l->setPixmap(picture);
        l->setScaledContents(true);
        l->setVisible(visible);
        l->setActsAsButton(true);   // pressed, it runs its label's click
        return l;
    };

    struct Row {
        int number;
        const char *caption;
        // top places the label, lampTop places its lamps. For Help and Exit the lamp sits 120
        // twips lower than the label.
        int top, lampTop, left, width, height;
        QFont font;
        QColor colour;
        bool visible;
    };
    // Widgets are created in this row order, and Qt's default tab order follows creation order, so
    // reordering rows changes the order of Tab stops.
    const Row rows[] = {
        {1, "Change Files To Lower case", 1080, 1080, 360, 3135, 375,
         faceFont(Face::MsSansSerif, 12, true, true), Blue0C0, true},
        {2, "Change ALL Files in ALL Subdirectories To Lower", 1680, 1680, 360, 3135, 615,
         faceFont(Face::MsSansSerif, 7.8, true, true), Blue0C0, true},
        {3, "Open File for Viewing", 2280, 2280, 360, 3135, 375,
         faceFont(Face::Arial, 14.4, false, true), Blue0C0, true},
        {9, "Covert ALL text to lower case?", 2880, 2880, 240, 3495, 615,
         faceFont(Face::Arial, 14.4, true), BlueFF, false},
        {4, "Help", 3720, 3840, 360, 3135, 495, faceFont(Face::Arial, 18, true), BlueFF, true},
        {5, "Cancel or clear text box", 4320, 4320, 360, 3135, 375,
         faceFont(Face::Arial, 14.4, false, true), Blue0C0, true},
        {7, "AbOut tHiS prOgRam", 5040, 5040, 360, 3135, 375, faceFont(Face::Arial, 9.6), Blue0C0, true},
        {8, "Exit", 5880, 6000, 360, 3135, 495, faceFont(Face::Arial, 12, true, false, true), RedFF, true},
        // The row outside the right edge, never shown.
        {6, "Read license Agreement", 5880, 5880, 9600, 3135, 375, faceFont(Face::Arial, 9.6), Blue0C0, false},
    };

    for (const Row &r : rows) {
        auto *label = new ClickLabel(client);
        label->setObjectName(u"Label"_s + QString::number(r.number));
        label->setTextFormat(Qt::PlainText);   // captions are shown as written
        label->setText(QString::fromLatin1(r.caption));
        label->setGeometry(info::twipsRect(r.left, r.top, r.width, r.height));
        label->setFont(r.font);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        label->setAutoFillBackground(true);
        info::setColours(label, r.colour, Qt::white, info::ColourScope::Control);
        label->setFrameShape(QFrame::NoFrame);
        label->setVisible(r.visible);
        // Reached by Tab and by assistive technology, pressed with Space or
        // Enter, as a button is.
        label->setActsAsButton(true);
        label->setFocusPolicy(Qt::TabFocus);
        // Indexed by the row's number, 1 to 9 here. Slot 0 of the 11-entry array stays null.
        m_labels[r.number] = label;

        const QString n = QString::number(r.number);
        if (r.number == 6) {
            // Label 6 gets two hidden lamps further right. Only the off lamp forwards its click,
            // and that click reaches Label6, whose click has no handler.
            lamp(u"bulb_on_6"_s, on, 9480, r.lampTop, false);   // no Click
            auto *twin = lamp(u"bulb_off_6"_s, off, 9240, r.lampTop, false);
            twin->setNamedBy(label);
            // A signal-to-signal connection: a lamp click re-emits the label's clicked, so the
            // handler bound in bindEvents runs for both.
            connect(twin, &ClickLabel::clicked, label, &ClickLabel::clicked);
            continue;
        }
        auto *bulbOn = lamp(u"bulb_on_"_s + n, on, 0, r.lampTop, r.visible);
        bulbOn->setNamedBy(label);
        connect(bulbOn, &ClickLabel::clicked, label, &ClickLabel::clicked);
        // Label 9 has only an on lamp, kept in m_bulbOn9 so that setLabel9Visible can show and
        // hide it together with the label.
        if (r.number == 9) {
            m_bulbOn9 = bulbOn;
            continue;
        }
        // Every off lamp starts hidden.
        auto *bulbOff = lamp(u"bulb_off_"_s + n, off, 0, r.lampTop, false);
        bulbOff->setNamedBy(label);
        connect(bulbOff, &ClickLabel::clicked, label, &ClickLabel::clicked);
    }
}

void Form1::buildHiddenControls()
{
    QWidget *client = m_backdrop;
    // Makes a hidden push button. An invalid back colour leaves the default palette unfilled, and
    // a null tip leaves no tooltip.
    auto button = [client](const char *name, const char *caption, int l, int t, int w, int h,
                           const QColor &back, const char *tip) {
        auto *b = new QPushButton(QString::fromLatin1(caption), client);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(info::twipsRect(l, t, w, h));
        if (back.isValid()) {
            info::setColours(b, QColor(), back, info::ColourScope::Control);
            b->setAutoFillBackground(true);
        }
        if (tip)
            b->setToolTip(QString::fromLatin1(tip));
        b->hide();
        return b;
    };

    // Hidden at start. bindEvents gives it a key map and runs patternBoxLostFocus with its text
    // when it loses focus.
    m_patternBox = new PatternBox(client);
    m_patternBox->setObjectName(u"PatternBox"_s);
    m_patternBox->setGeometry(info::twipsRect(4320, 4680, 192, 285));
    m_patternBox->setFont(faceFont(Face::MsSansSerif, 7.8, true));
    info::setColours(m_patternBox, QColor(0x00, 0xFF, 0xFF), QColor(0xC0, 0xC0, 0xC0), info::ColourScope::Control);
    m_patternBox->hide();

    button("doit", "Change ALL Files in Current Directory to Lower caps", 9840, 1440, 1800, 495,
           QColor(0xC0, 0xC0, 0xFF),
           "Clicking this button will change ALL files in the current directory ONLY!");
    button("DO_SUBS",
           "Change ALL Files in Current Directory PLUS all files in Subdirectories to lower case.",
           9960, 720, 2040, 615, BlueFF,
           "Clicking this button will change all files in the current directory PLUS all files in all "
           "subdirectories as well.");
    button("Command2", "Lower Subs", 10320, 5280, 855, 375, QColor(), nullptr);
    button("viewfile", "View and lower the Caps in text files", 10200, 2520, 1335, 780, Qt::white,
           "Highlight a file and click this to view and/or change ALL text characters. Saves original "
           "text formatting! ");
    // m_lowertxt and m_saveMe are kept because bindEvents connects them directly and
    // hideLowertxtAndSaveMe hides them.
    m_lowertxt = button("lowertxt", "Click Here to Change ALL text to lowercase.", 9720, 3360, 1800, 735,
                        QColor(0xC0, 0xFF, 0xC0),
                        "This will lower ALL text characters inside a text based file, like HTML.  NOTE: "
                        "On the menu, you can cancel this operation by clicking on the 'Clear Text Box'");
    m_saveMe = button("save_me", "Save Changes?", 10080, 4080, 1080, 495, RedFF,
                      "This will save any changes you made to your file! NOTE: it is always a good idea to "
                      "back up any files that you are about to change! The file you save will be stored "
                      "in the Tarnwick Directory Copy that file OVER the original");
    // The window's default button; hidden, so Enter never reaches it.
    m_saveMe->setDefault(true);
    auto *helpbtn = button("helpbtn", "HeLp Me!", 10080, 1920, 1320, 525, QColor(),
                           "Click this to bring up the help screen");
    helpbtn->setFont(faceFont(Face::MsSansSerif, 12, true));
    // The window's cancel button; hidden, so Esc never reaches it.
    button("Quits", "Exit", 10200, 4800, 855, 396, QColor(), nullptr);
    button("QuitBtn", "&Quit", 8520, 6000, 735, 195, QColor(), nullptr);
}

// ----------------------------------------------------------------- binding

void Form1::bindEvents()
{
    // findChild searches recursively, so it finds actions that belong to menus inside the menu bar
    // as well as buttons on the backdrop. A name missing from the build steps gives null here.
    auto act = [this](const char *name) { return findChild<QAction *>(QString::fromLatin1(name)); };
    auto btn = [this](const char *name) { return findChild<QPushButton *>(QString::fromLatin1(name)); };

    // The label menu (the lamps forward their clicks to these).
    connect(menuLabel(1), &ClickLabel::clicked, this, &Form1::Label1_Click);
    connect(menuLabel(2), &ClickLabel::clicked, this, &Form1::Label2_Click);
    connect(menuLabel(3), &ClickLabel::clicked, this, &Form1::Label3_Click);
    connect(menuLabel(4), &ClickLabel::clicked, this, &Form1::Label4_Click);
    connect(menuLabel(5), &ClickLabel::clicked, this, &Form1::Label5_Click);
    connect(menuLabel(7), &ClickLabel::clicked, this, &Form1::Label7_Click);
    connect(menuLabel(8), &ClickLabel::clicked, this, &Form1::Label8_Click);
    connect(menuLabel(9), &ClickLabel::clicked, this, &Form1::Label9_Click);
    // Label6: its Click does nothing.

    // The File menu. The first entry always shows its check mark.
    connect(m_doit2, &QAction::triggered, this, [this] {
        m_doit2->setChecked(true);
        // Rename commands (batchRename, doallSubsCommand, Lowerfolders, doSubsCommand, LowerSubs,
        // and ViewFileBtn on double-click) run through journaledCommand. Viewing, help, clear,
        // about and exit do not.
        journaledCommand([this] { batchRename(*this); });
    });
    connect(act("doall_subs"), &QAction::triggered, this, [this] { journaledCommand([this] { doallSubsCommand(*this); }); });
    connect(act("openfile"), &QAction::triggered, this, [this] { openForViewing(*this); });
    connect(act("mapnet"), &QAction::triggered, this, [this] { networkDriveCommand(*this, *this); });
    connect(act("helpme"), &QAction::triggered, this, [this] { helpCommand(); });
    connect(act("clearme"), &QAction::triggered, this, [this] { clearCommand(*this); });
    connect(act("LowerFoldersNames"), &QAction::triggered, this, [this] { journaledCommand([this] { Lowerfolders(*this); }); });
    connect(act("about1"), &QAction::triggered, this, [this] { aboutCommand(*this); });
    // This window serves as both arguments, since the exit path needs the navigation lists and the
    // text view.
    connect(act("quits1"), &QAction::triggered, this, [this] { Exit_loop(*this, *this); });

    // Buttons.
    connect(btn("Command3"), &QPushButton::clicked, this, [this] { networkDriveCommand(*this, *this); });
    connect(btn("doit"), &QPushButton::clicked, this, [this] { journaledCommand([this] { batchRename(*this); }); });
    connect(btn("DO_SUBS"), &QPushButton::clicked, this, [this] { journaledCommand([this] { doSubsCommand(*this); }); });
    connect(btn("Command2"), &QPushButton::clicked, this, [this] { journaledCommand([this] { LowerSubs(*this); }); });
    connect(btn("viewfile"), &QPushButton::clicked, this,
            [this] { openForViewing(*this, OpenVariant::ViewFileButton); });
    connect(m_lowertxt, &QPushButton::clicked, this, [this] { lowertxtCommand(*this); });
    connect(m_saveMe, &QPushButton::clicked, this, [this] { save_file(*this); });
    connect(btn("helpbtn"), &QPushButton::clicked, this, [this] { helpCommand(); });
    connect(btn("Quits"), &QPushButton::clicked, this, [this] { Exit_loop(*this, *this); });
    connect(btn("QuitBtn"), &QPushButton::clicked, this, [this] { Exit_loop(*this, *this); });
    // Command1 is a progress bar: its Click does nothing.

    // The lists.
    connect(DiskDrv, &DriveList::driveChanged, this, &Form1::DiskDrv_Change);
    connect(TreeDir, &FolderList::pathChanged, this, &Form1::TreeDir_Change);
    // A double-click on a file runs ViewFileBtn inside a journal.
    connect(FileFlb, &FileList::entryDoubleClicked, this, [this] { journaledCommand([this] { ViewFileBtn(*this); }); });
    connect(FileFlb, &FileList::rightButtonReleased, this, &Form1::FileFlb_MouseUp);

    // The hidden pattern box and the drag events of text1.
    m_patternBox->keyMap = [](const QString &typed) { return patternBoxKey(typed); };
    connect(m_patternBox, &PatternBox::lostFocus, this,
            [this] { patternBoxLostFocus(*this, m_patternBox->toPlainText()); });
    connect(text1, &TextBox::textDragged, this, [this](const QString *dragged) { text1Drop(*this, dragged); });
}

ClickLabel *Form1::menuLabel(int number) const
{
    // Does no bounds check: number must be 1 to 10. Slot 0 is null, so menuLabel(0) returns null
    // and callers such as setBorder would dereference it.
    return m_labels[number];
}

void Form1::Label1_Click()
{
    // The press effect on Label1 wraps batchRename, and both run inside one journal.
    journaledCommand([this] { pressEffect(*this, MenuLabel::Label1, [this] { batchRename(*this); }); });
}

void Form1::Label2_Click()
{
    // label2Command runs its own press effect and order of steps, unlike the labels that use
    // pressEffect here.
    journaledCommand([this] { label2Command(*this); });   // its own press effect, in its own order
}

void Form1::Label3_Click()
{
    pressEffect(*this, MenuLabel::Label3, [this] { openForViewing(*this); });
}

void Form1::Label4_Click()
{
    pressEffect(*this, MenuLabel::Label4, [this] { helpCommand(); });
}

void Form1::Label5_Click()
{
    clearCommand(*this);   // the press effect on Label5 is part of the command
}

void Form1::Label7_Click()
{
    pressEffect(*this, MenuLabel::Label7, [this] { aboutCommand(*this); });
}

void Form1::Label8_Click()
{
    // The border stays: the exit path ends the program.
    setBorder(MenuLabel::Label8, true);
    // The pause can let an exit happen first; in that case the process has already ended and the
    // exit path must not run twice.
    Pause(0.04f);
    if (processEnded())
        return;
    Exit_loop(*this, *this);
}

void Form1::Label9_Click()
{
    lowerStep(*this);
}

void Form1::DiskDrv_Change(const QString &root)
{
    // An empty root gives an empty folder. Otherwise the current folder of the drive named by the
    // root's first character is used.
    const QString folder = root.isEmpty() ? QString() : fs().currentFolderOf(root.at(0));
    // A missing folder, or one the folder list refuses, resets the pointer before the notice so
    // the message is not shown under an hourglass.
    if (folder.isEmpty() || !TreeDir->setPath(folder)) {
        setPointer(Pointer::Default);
        notice(QString::fromLatin1(DriveMessage));
    }
}

void Form1::TreeDir_Change(const QString &path)
{
    // A folder that went away in between simply leaves the file list empty.
    FileFlb->setPath(path);
}

void Form1::FileFlb_MouseUp()
{
    // The hourglass covers the whole view command; the pointer is reset once Label3_Click returns.
    setPointer(Pointer::Hourglass);
    Label3_Click();
    setPointer(Pointer::Default);
}

// ------------------------------------------------------------- plain start

void Form1::plainStart()
{
    // The same first steps as the exit path, except that a welcome text follows instead of the
    // farewell.
    const QString app = fs().applicationFolder();
    // The start goes on whatever comes of these: the lists show what they can.
    (void)fs().changeDrive(app);
    (void)fs().changeFolder(app);
    listRefresh(*this);
    setText(u"Thank you for choosing Tarnwick!"_s);
}

// ----------------------------------------------------------------- window

void Form1::closeEvent(QCloseEvent *e)
{
    // Every way of closing runs the exit path, which ends the process itself.
    e->ignore();
    Exit_loop(*this, *this);
}

void Form1::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Placement runs only on the first show; later shows, after a minimize for example, keep the
    // user's position.
    if (m_placed)
        return;
    m_placed = true;
    placeOnScreen();
    // The window manager adds its frame only after the window is mapped:
    // centre once more when its size is known.
    QTimer::singleShot(150, this, [this] {
        if (!isMaximized() && !isMinimized() && !isFullScreen())
            placeOnScreen();
    });
}

void Form1::placeOnScreen()
{
    // Sizes the window so that content plus frame matches clientSize once the frame is known.
    resize(designSize());
    QMargins frame;
    if (QWindow *w = windowHandle())
        frame = w->frameMargins();
    // Centres the whole outer rectangle on the available area. For example, with an available area
    // of 1920 x 1080 at the origin and an outer size of 634 x 462: left = (1920 - 634) / 2 = 643,
    // top = (1080 - 462) / 2 = 309. qMax keeps a window larger than the area at its left and top
    // edges.
    const QSize outer = designSize().grownBy(frame);   // = clientSize()
    if (QScreen *screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.left() + qMax(0, (avail.width() - outer.width()) / 2),
             avail.top() + qMax(0, (avail.height() - outer.height()) / 2));
    }
}

// ---------------------------------------------------------------- Surface

QString Form1::driveText() const { return DiskDrv->drive(); }
void Form1::rereadDrives() { DiskDrv->reread(); }
QString Form1::treePath() const { return TreeDir->path(); }
bool Form1::setTreePath(const QString &path) { return TreeDir->setPath(path); }
bool Form1::refreshTree() { return TreeDir->reread(); }
QString Form1::filePath() const { return FileFlb->path(); }
bool Form1::setFilePath(const QString &path) { return FileFlb->setPath(path); }
bool Form1::refreshFiles() { return FileFlb->reread(); }
int Form1::fileCount() const { return FileFlb->count(); }
FolderEntry Form1::fileEntry(int index) const { return FileFlb->entry(index); }
QString Form1::selectedFile() const { return FileFlb->selectedName(); }
QString Form1::filePattern() const { return FileFlb->pattern(); }
void Form1::setFilePattern(const QString &pattern) { FileFlb->setPattern(pattern); }
void Form1::repaintFilesLbl() { m_filesLbl->repaint(); }
QString Form1::text() const { return text1->exactText(); }
void Form1::setText(const QString &text) { text1->setExactText(text); }
// The limit comes from TextBox, not from this window.
qsizetype Form1::textCapacity() const { return TextBox::Capacity; }
void Form1::prepareText(std::function<QString()> makeText) { text1->prepare(std::move(makeText)); }
QString Form1::patternBoxText() const { return m_patternBox->toPlainText(); }

// width is in twips and is converted to pixels. A negative width is clamped to zero. The height
// stays the height set in buildLists.
void Form1::showProgress(int width)
{
    Command1->setVisible(true);
    Command1->resize(qMax(0, info::px(width)), Command1->height());
}

void Form1::hideProgress()
{
    // The width from the last showProgress is kept, so the bar reappears at that width until
    // showProgress resizes it.
    Command1->hide();   // keeps its width
}

void Form1::setBorder(MenuLabel label, bool single)
{
    // The enum value is used directly as the m_labels index, so it must match a label number from
    // 1 to 10.
    ClickLabel *l = menuLabel(static_cast<int>(label));
    // single draws a one-pixel sunken box as the press cue; false removes any frame.
    if (single) {
        l->setFrameShape(QFrame::Box);
        l->setFrameShadow(QFrame::Sunken);
        l->setLineWidth(1);
    } else {
        l->setFrameShape(QFrame::NoFrame);
    }
}

bool Form1::hasBorder(MenuLabel label) const
{
    // Any frame shape other than NoFrame counts as a border.
    return menuLabel(static_cast<int>(label))->frameShape() != QFrame::NoFrame;
}

QString Form1::label9Caption() const { return menuLabel(9)->text(); }
void Form1::setLabel9Caption(const QString &caption) { menuLabel(9)->setText(caption); }

void Form1::setLabel9Visible(bool visible)
{
    // The on lamp follows the label. Label 9 has no off lamp to manage.
    menuLabel(9)->setVisible(visible);
    m_bulbOn9->setVisible(visible);
}

bool Form1::label9Visible() const
{
    // Visible as far as the window goes, whether the window is shown or not.
    return !menuLabel(9)->isHidden();
}

void Form1::hideLowertxtAndSaveMe()
{
    m_lowertxt->hide();
    m_saveMe->hide();
}

ViewerState &Form1::viewerState()
{
    // Created in the constructor's initializer list and never reset, so the pointer is not null
    // for the window's lifetime.
    return *m_viewerState;
}

} // namespace tw
