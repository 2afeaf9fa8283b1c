// Draws the pictures of the help window and the About box:
//
//   assets/about_card.png      the maker's card shown in the About box (452 x 201)
//   assets/link_pointer.png    the pointer over the About box's web link (32 x 32)
//   assets/icons/form2.png     window icon of the help window (32 x 32)
//   assets/icons/aboutbox.png  window icon of the About box (32 x 32)
//
// Everything is drawn here from plain shapes and the Liberation fonts, so the
// pictures are our own and come out the same on every run on one machine.
// Built by CMake; `cmake --build build --target pictures` runs it.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "picture_common.h"

namespace {

// A head-and-shoulders portrait in an oval frame, from ellipses and curves.
void drawPortrait(QPainter &p, const QRectF &box)
{
    p.save();
    p.translate(box.topLeft());
    const qreal w = box.width(), h = box.height();

    QPainterPath oval;
    oval.addEllipse(QRectF(0, 0, w, h));
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0xB8, 0xD4, 0xEE));
    sky.setColorAt(1, QColor(0x6E, 0x9B, 0xC8));
    p.fillPath(oval, sky);
    p.setClipPath(oval);

    // jacket and shoulders
    QPainterPath jacket;
    jacket.moveTo(w * 0.02, h);
    jacket.cubicTo(w * 0.05, h * 0.72, w * 0.25, h * 0.66, w * 0.5, h * 0.66);
    jacket.cubicTo(w * 0.75, h * 0.66, w * 0.95, h * 0.72, w * 0.98, h);
    jacket.closeSubpath();
    p.fillPath(jacket, QColor(0x1F, 0x2E, 0x55));

    // shirt collar and tie
    QPainterPath shirt;
    shirt.moveTo(w * 0.38, h * 0.66);
    shirt.lineTo(w * 0.5, h * 0.84);
    shirt.lineTo(w * 0.62, h * 0.66);
    shirt.closeSubpath();
    p.fillPath(shirt, Qt::white);
    QPainterPath tie;
    tie.moveTo(w * 0.47, h * 0.70);
    tie.lineTo(w * 0.53, h * 0.70);
    tie.lineTo(w * 0.55, h * 0.92);
    tie.lineTo(w * 0.5, h);
    tie.lineTo(w * 0.45, h * 0.92);
    tie.closeSubpath();
    p.fillPath(tie, QColor(0xA0, 0x20, 0x20));

    // neck
    p.setPen(Qt::NoPen);
    const QColor skin(0xF1, 0xC2, 0x9A);
    p.setBrush(skin.darker(110));
    p.drawRect(QRectF(w * 0.42, h * 0.52, w * 0.16, h * 0.16));

    // ears, face
    p.setBrush(skin.darker(104));
    p.drawEllipse(QRectF(w * 0.24, h * 0.33, w * 0.09, h * 0.12));
    p.drawEllipse(QRectF(w * 0.67, h * 0.33, w * 0.09, h * 0.12));
    p.setBrush(skin);
    p.drawEllipse(QRectF(w * 0.28, h * 0.16, w * 0.44, h * 0.44));

    // hair: a cap over the top of the head
    QPainterPath hair;
    hair.moveTo(w * 0.27, h * 0.36);
    hair.cubicTo(w * 0.22, h * 0.10, w * 0.78, h * 0.06, w * 0.73, h * 0.36);
    hair.cubicTo(w * 0.70, h * 0.24, w * 0.58, h * 0.22, w * 0.44, h * 0.25);
    hair.cubicTo(w * 0.36, h * 0.27, w * 0.30, h * 0.28, w * 0.27, h * 0.36);
    p.fillPath(hair, QColor(0x5A, 0x3A, 0x22));

    // eyes, brows, nose, smile; glasses
    p.setBrush(QColor(0x2A, 0x2A, 0x2A));
    p.drawEllipse(QPointF(w * 0.42, h * 0.37), w * 0.022, h * 0.018);
    p.drawEllipse(QPointF(w * 0.58, h * 0.37), w * 0.022, h * 0.018);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.4));
    p.drawEllipse(QPointF(w * 0.42, h * 0.37), w * 0.07, h * 0.045);
    p.drawEllipse(QPointF(w * 0.58, h * 0.37), w * 0.07, h * 0.045);
    p.drawLine(QPointF(w * 0.49, h * 0.365), QPointF(w * 0.51, h * 0.365));
    p.setPen(QPen(QColor(0x5A, 0x3A, 0x22), 1.6));
    p.drawLine(QPointF(w * 0.36, h * 0.31), QPointF(w * 0.47, h * 0.305));
    p.drawLine(QPointF(w * 0.53, h * 0.305), QPointF(w * 0.64, h * 0.31));
    p.setPen(QPen(skin.darker(135), 1.3));
    p.drawLine(QPointF(w * 0.5, h * 0.39), QPointF(w * 0.48, h * 0.45));
    p.drawLine(QPointF(w * 0.48, h * 0.45), QPointF(w * 0.51, h * 0.455));
    p.setPen(QPen(QColor(0x9A, 0x40, 0x3A), 1.6));
    p.drawArc(QRectF(w * 0.42, h * 0.43, w * 0.16, h * 0.07), 200 * 16, 140 * 16);

    p.setClipping(false);
    p.setPen(QPen(QColor(0x1F, 0x2E, 0x55), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
    p.restore();
}

QImage card()
{
    QImage img(452, 201, QImage::Format_RGB32);
    img.fill(QColor(0xFF, 0xFC, 0xF2));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // card edge and a navy band along the top
    p.fillRect(QRect(0, 0, 452, 14), QColor(0x1F, 0x2E, 0x55));
    p.fillRect(QRect(0, 14, 452, 2), QColor(0xC8, 0xA0, 0x3C));
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 451, 200));

    drawPortrait(p, QRectF(18, 30, 112, 150));

    const int x = 150;
    p.setPen(QColor(0x1F, 0x2E, 0x55));
    p.setFont(face("Liberation Serif", 40, true));
    p.drawText(QPoint(x, 66), QStringLiteral("Tarnwick"));
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setFont(face("Liberation Sans", 12, false, true));
    p.drawText(QPoint(x + 2, 86), QStringLiteral("lower-case file names for web publishers"));

    p.setPen(QPen(QColor(0xC8, 0xA0, 0x3C), 1.5));
    p.drawLine(QPointF(x, 97), QPointF(436, 97));

    p.setPen(QColor(0x20, 0x20, 0x20));
    p.setFont(face("Liberation Sans", 14, true));
    p.drawText(QPoint(x, 120), QStringLiteral("Elm Brannock"));
    p.setFont(face("Liberation Sans", 12));
    p.drawText(QPoint(x, 138), QStringLiteral("Brannock Software"));
    p.drawText(QPoint(x, 155), QStringLiteral("1 Example Lane, Sampletown"));
    p.drawText(QPoint(x, 172), QStringLiteral("Phone 555-0134"));
    p.drawText(QPoint(x, 189), QStringLiteral("brannock@tarnwick.example"));

    // a small lower-case "a" seal in the corner
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC8, 0xA0, 0x3C));
    p.drawEllipse(QRectF(398, 148, 38, 38));
    p.setPen(Qt::white);
    p.setFont(face("Liberation Serif", 28, true));
    p.drawText(QRectF(398, 146, 38, 38), Qt::AlignCenter, QStringLiteral("a"));
    return img;
}

// A pointing hand, white with a black outline, for the web link. The tip of
// the index finger is at (10, 1): the pointer's hot spot.
QImage linkPointer()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath hand;
    hand.addRoundedRect(QRectF(7.5, 1, 6, 17), 3, 3);                 // index finger
    hand.addRoundedRect(QRectF(12.5, 9, 5.5, 10), 2.7, 2.7);          // middle finger
    hand.addRoundedRect(QRectF(17, 10, 5.5, 9), 2.7, 2.7);            // ring finger
    hand.addRoundedRect(QRectF(21.5, 11.5, 5, 8), 2.5, 2.5);          // little finger
    QPainterPath palm;
    palm.moveTo(7.5, 14);
    palm.lineTo(26.5, 15);
    palm.lineTo(26.5, 22);
    palm.cubicTo(26.5, 27, 23, 30, 19, 30);
    palm.lineTo(13, 30);
    palm.cubicTo(10, 30, 8, 28, 6, 25);
    palm.lineTo(2, 19);
    palm.cubicTo(1, 17, 3, 15.5, 5, 17);                             // thumb
    palm.lineTo(7.5, 19.5);
    palm.closeSubpath();
    hand = hand.united(palm).simplified();

    p.fillPath(hand, Qt::white);
    p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hand);
    // knuckle creases
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(13, 13), QPointF(13, 17));
    p.drawLine(QPointF(17.5, 14), QPointF(17.5, 17));
    p.drawLine(QPointF(22, 15), QPointF(22, 17.5));
    return img;
}

QImage icon(const QColor &fill, const QString &glyph, const char *family)
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, fill.lighter(135));
    g.setColorAt(1, fill);
    p.setPen(QPen(fill.darker(160), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    p.setPen(Qt::white);
    p.setFont(face(family, 24, true));
    p.drawText(QRectF(0, 0, 32, 31), Qt::AlignCenter, glyph);
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    g_out = args.size() > 1 ? args.at(1) : QStringLiteral("assets");

    bool ok = save(card(), QStringLiteral("about_card.png"));
    ok &= save(linkPointer(), QStringLiteral("link_pointer.png"));
    ok &= save(icon(QColor(0x20, 0x40, 0xA0), QStringLiteral("?"), "Liberation Serif"),
               QStringLiteral("icons/form2.png"));
    ok &= save(icon(QColor(0x70, 0x70, 0x70), QStringLiteral("i"), "Liberation Serif"),
               QStringLiteral("icons/aboutbox.png"));
    return ok ? 0 : 1;
}
