#pragma once
// Shared look of the main window, the help window, the About box and the
// network drive dialog: twips, the old faces with their nearest installed stand-ins,
// colours and placement.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>

class QWidget;

namespace tw::info {

// 15 twips are one pixel.
constexpr int px(int twips) { return twips / 15; }
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// A face by its old name, falling back to the installed face that stands in
// for it (Liberation Sans for the sans faces, Liberation Mono for Courier New).
QFont face(const QStringList &families, qreal points, bool bold = false, bool italic = false,
           bool underline = false);
QFont msSansSerif(qreal points, bool bold = false);
QFont systemFace(qreal points, bool bold = false);
QFont smallFonts(qreal points, bool italic = false);
QFont courierNew(qreal points, bool bold = false);

// What setColours paints: a window or label (its text and its background,
// which is then filled), or a control (also the text, field and button
// roles; the background is left to the control's own painting).
enum class ColourScope { Window, Control };

// Text and background colour of one widget; an invalid colour is left as
// it was.
void setColours(QWidget *w, const QColor &text, const QColor &background,
                ColourScope scope = ColourScope::Window);

// Put a top-level window in the middle of the screen it is on (or the
// primary screen).
void centreOnScreen(QWidget *w);

// Register the program's pictures (assets.qrc); safe to call often.
void ensureResources();

} // namespace tw::info
