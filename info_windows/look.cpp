/*
 * Builds fonts that name an old face first and an installed face second, paints a widget's text
 * and background colours, centres a window on its screen, and registers the compiled-in pictures
 * once.
 */
#include "look.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

static void initAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace tw::info {

QFont face(const QStringList &families, qreal points, bool bold, bool italic, bool underline)
{
    QFont f;
    f.setFamilies(families);
    // The style hint is taken from the first family only, so `families` must not be empty: a name
    // containing "Courier" asks for a monospace fallback, and every other name asks for a sans
    // one.
    f.setStyleHint(families.first().contains(QLatin1String("Courier")) ? QFont::TypeWriter
                                                                       : QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

QFont msSansSerif(qreal points, bool bold)
{
    return face({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")}, points, bold);
}

QFont systemFace(qreal points, bool bold)
{
    return face({QStringLiteral("System"), QStringLiteral("Liberation Sans")}, points, bold);
}

QFont smallFonts(qreal points, bool italic)
{
    return face({QStringLiteral("Small Fonts"), QStringLiteral("Liberation Sans")}, points, false, italic);
}

QFont courierNew(qreal points, bool bold)
{
    return face({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}, points, bold);
}

void setColours(QWidget *w, const QColor &text, const QColor &background)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Window, background);
    w->setPalette(pal);
    // Without autofill, a label or plain widget would not paint the Window colour behind itself.
    w->setAutoFillBackground(true);
}

void centreOnScreen(QWidget *w)
{
    // A widget not yet placed on a screen uses the primary one; with no screen at all, the window
    // stays where it is.
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Window centre on area centre: for a 1920x1040 area at (0,0), the centre is (959,519), so a
    // 400x300 window moves to (759,369).
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

void ensureResources()
{
    // The static initialiser runs initAssets exactly once. Q_INIT_RESOURCE has to be used outside
    // a namespace, which is why initAssets sits at file scope.
    static const bool done = (initAssets(), true);
    Q_UNUSED(done);
}

} // namespace tw::info
