/*
 * Builds the frameless, modal About dialog. It holds a picture label sized to its image, a
 * clickable link label that hands the site address to the desktop, an OK button and two info
 * labels created hidden. The constructor lays everything out from twips rectangles and centres the
 * box. Only two clicks are wired: the link, and OK. OK records the press, accepts the dialog and
 * shows the main window again if that window still exists.
 */
#include "aboutbox.h"
#include "info.h"
#include "look.h"
#include "services.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace tw {

using namespace info;

QString AboutBox::linkText(const QString &address)
{
    return QStringLiteral("For support or questions, visit my site:  ") + address;
}

QCursor AboutBox::linkPointer()
{
    // Static, so it makes the resources ready itself instead of relying on a box having been
    // constructed first.
    ensureResources();
    return QCursor(QPixmap(QStringLiteral(":/tarnwick/link_pointer.png")), 10, 1);
}

AboutBox::AboutBox(QWidget *mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint), m_mainWindow(mainWindow)
{
    ensureResources();
    setObjectName(QStringLiteral("AboutBox"));
    // No title bar to take a name from: assistive technology gets one.
    setAccessibleName(QStringLiteral("About Tarnwick"));
    setModal(true);
    setWindowIcon(QIcon(QStringLiteral(":/tarnwick/icons/aboutbox.png")));
    setFixedSize(px(7356), px(4488));
    setFont(systemFace(9.6, true));
    const QColor grey(0x80, 0x80, 0x80);
    setColours(this, Qt::black, grey);

    // The picture control takes the size of its picture.
    const QPixmap card(QStringLiteral(":/tarnwick/about_card.png"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(card);
    // The label takes the pixmap's own size, so a different picture resizes it; a pixmap that
    // fails to load gives an empty label.
    Image1->setGeometry(QRect(QPoint(px(240), px(48)), card.size()));

    Label5 = new ClickLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(twipsRect(720, 3480, 5655, 495));
    Label5->setTextFormat(Qt::PlainText);
    Label5->setWordWrap(true);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label5->setFont(face({QStringLiteral("System"), QStringLiteral("Liberation Sans")}, 9.6, true, false, true));
    setColours(Label5, QColor(0x00, 0x00, 0xFF), grey);
    Label5->setCursor(linkPointer());
    Label5->setText(linkText(siteAddress()));
    Label5->setActsAsButton(true);
    connect(Label5, &ClickLabel::clicked, this, &AboutBox::Label5_Click);

    btn_OK = new QPushButton(QStringLiteral("OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setGeometry(twipsRect(5640, 3960, 1035, 360));
    connect(btn_OK, &QPushButton::clicked, this, &AboutBox::btn_OK_Click);

    // Each tuple carries the address of a member pointer, so the loop writes lbl_Info and
    // lbl_InfoValues themselves; both start hidden.
    for (auto [label, name, geometry] :
         {std::tuple{&lbl_Info, "lbl_Info", twipsRect(225, 3225, 1875, 600)},
          std::tuple{&lbl_InfoValues, "lbl_InfoValues", twipsRect(2610, 3255, 1410, 600)}}) {
        *label = new QLabel(this);
        (*label)->setObjectName(QLatin1String(name));
        (*label)->setGeometry(geometry);
        (*label)->setFont(msSansSerif(7.8, true));
        setColours(*label, Qt::white, grey);
        (*label)->setVisible(false);
    }

    centreOnScreen(this);
}

// The web link: "http://" and the site address, handed to the desktop. The
// box stays open whatever happens.
void AboutBox::Label5_Click()
{
    openUrl(QUrl(QStringLiteral("http://") + siteAddress()));
}

// OK: the box closes and the main window comes back.
void AboutBox::btn_OK_Click()
{
    bareClickCue();
    m_ok = true;
    accept();
    // The QPointer reads null once the main window has been destroyed, so the show is skipped
    // rather than touching a deleted widget.
    if (m_mainWindow)
        m_mainWindow->show();
}

} // namespace tw
