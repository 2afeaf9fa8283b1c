// Draws the main window's pictures:
//
//   assets/background.png         client-area background (639 x 479): white,
//                                 the name in large purple lettering across the
//                                 top, a thin dark line under it that ends in a
//                                 short vertical tick near the right edge
//   assets/lamp_blue.png          lamp of the label menu (17 x 17): dark blue
//                                 ball with a darker rim, on white
//   assets/lamp_grey.png          its twin (17 x 17): light grey ball with a
//                                 highlight, on white
//   assets/icons/tarnwick.png     program icon (64 x 64), also for the desktop entry
//   assets/icons/tarnwick32.png   the same at 32 x 32
//   assets/icons/tarnwick16.png   the same at 16 x 16
//
// Everything is drawn here from plain shapes and the Liberation fonts.
// Built by CMake; `cmake --build build --target pictures` runs it.

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

#include "picture_common.h"

namespace {

const QColor Purple(0x80, 0x00, 0x80);
const QColor DarkPurple(0x4B, 0x00, 0x4B);

// The name as an outline, so that it can be filled and edged.
QPainterPath lettering(const QString &text, const QFont &font, qreal left, qreal baseline)
{
    QPainterPath path;
    path.addText(QPointF(left, baseline), font, text);
    return path;
}

QImage background()
{
    QImage img(639, 479, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // The name, spaced out and centred over the space right of the empty box in the corner
    // and above the drive controls.
    QFont font = face("Liberation Serif", 52, true, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    const QString name = QStringLiteral("Tarnwick");
    const QFontMetricsF fm(font);
    const qreal width = fm.horizontalAdvance(name);
    const qreal left = 80 + (560 - 80 - width) / 2;
    const qreal baseline = 44;
    // A soft shadow, then the purple letters with a darker edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x00, 0x80, 50));
    p.drawPath(lettering(name, font, left + 2.5, baseline + 2.5));
    QLinearGradient fill(0, baseline - fm.ascent(), 0, baseline);
    fill.setColorAt(0, QColor(0xA0, 0x20, 0xB0));
    fill.setColorAt(1, Purple);
    p.setBrush(fill);
    p.setPen(QPen(DarkPurple, 0.8));
    p.drawPath(lettering(name, font, left, baseline));

    // The thin dark line under it, ending in a short vertical tick.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0x20, 0x20, 0x40), 1));
    const int lineY = 52;
    const int tickX = 612;
    p.drawLine(80, lineY, tickX, lineY);
    p.drawLine(tickX, lineY - 6, tickX, lineY + 6);
    p.end();
    return img;
}

QImage lamp(bool blue)
{
    // Drawn four times larger and scaled down, for a clean round edge.
    const int scale = 4;
    QImage big(17 * scale, 17 * scale, QImage::Format_RGB32);
    big.fill(Qt::white);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF ball(1.5, 1.5, 14, 14);
    QRadialGradient g(QPointF(6.5, 6.0), 9.0, QPointF(5.5, 5.0));
    if (blue) {
        g.setColorAt(0.0, QColor(0x40, 0x58, 0xD0));
        g.setColorAt(0.45, QColor(0x10, 0x20, 0x98));
        g.setColorAt(1.0, QColor(0x00, 0x08, 0x50));
        p.setPen(QPen(QColor(0x00, 0x00, 0x30), 1.2));
    } else {
        g.setColorAt(0.0, QColor(0xF4, 0xF4, 0xF4));
        g.setColorAt(0.5, QColor(0xD0, 0xD0, 0xD0));
        g.setColorAt(1.0, QColor(0xA4, 0xA4, 0xA4));
        p.setPen(QPen(QColor(0x88, 0x88, 0x88), 1.0));
    }
    p.setBrush(g);
    p.drawEllipse(ball);
    // Highlight.
    p.setPen(Qt::NoPen);
    p.setBrush(blue ? QColor(0xB0, 0xC0, 0xFF, 150) : QColor(0xFF, 0xFF, 0xFF, 230));
    p.drawEllipse(QRectF(4.5, 4.0, 4.0, 3.0));
    p.end();
    return big.scaled(17, 17, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage icon(int size)
{
    const int scale = size < 64 ? 4 : 2;
    const qreal s = 64;   // drawn on a 64-unit grid
    QImage big(size * scale, size * scale, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size * scale / s, size * scale / s);

    // A purple tile...
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(0xA0, 0x30, 0xB0));
    tile.setColorAt(1, QColor(0x60, 0x00, 0x68));
    p.setPen(QPen(DarkPurple, 2));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(3, 3, 58, 58), 10, 10);

    if (size <= 16) {
        // Too small for the arrow: the small "a" alone.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(lettering(QStringLiteral("a"), face("Liberation Sans", 52, true), 8, 52));
    } else {
        // ...with a large "A" turning into a small "a"...
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 120));
        p.drawPath(lettering(QStringLiteral("A"), face("Liberation Sans", 30, true), 8, 34));
        p.setBrush(Qt::white);
        p.drawPath(lettering(QStringLiteral("a"), face("Liberation Sans", 34, true), 30, 50));
        // ...an arrow between them...
        QPen arrow(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(arrow);
        p.setBrush(Qt::NoBrush);
        QPainterPath curve;
        curve.moveTo(16, 40);
        curve.quadTo(16, 52, 27, 52);
        p.drawPath(curve);
        p.drawLine(QPointF(23, 47.5), QPointF(27.5, 52));
        p.drawLine(QPointF(23, 56.5), QPointF(27.5, 52));
    }
    // ...and the blue lamp of the menu in the corner.
    QRadialGradient g(QPointF(49, 14), 8, QPointF(47.5, 12.5));
    g.setColorAt(0, QColor(0x60, 0x78, 0xF0));
    g.setColorAt(1, QColor(0x00, 0x08, 0x60));
    p.setPen(QPen(QColor(0x00, 0x00, 0x30), 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(42, 7, 13, 13));
    p.end();
    return big.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
    bool ok = true;
    ok &= save(background(), QStringLiteral("background.png"));
    ok &= save(lamp(true), QStringLiteral("lamp_blue.png"));
    ok &= save(lamp(false), QStringLiteral("lamp_grey.png"));
    ok &= save(icon(64), QStringLiteral("icons/tarnwick.png"));
    ok &= save(icon(32), QStringLiteral("icons/tarnwick32.png"));
    ok &= save(icon(16), QStringLiteral("icons/tarnwick16.png"));
    return ok ? 0 : 1;
}
