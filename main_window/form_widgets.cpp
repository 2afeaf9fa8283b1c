/*
 * Implements the main window's small widgets: a plain text box that can pass each typed character
 * through keyMap and signals when focus moves elsewhere inside the window, a coloured strip that
 * lets mouse events through, and a white backdrop that paints its picture from the top-left
 * corner.
 */
#include "form_widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tw {

PatternBox::PatternBox(QWidget *parent) : QPlainTextEdit(parent) {}

void PatternBox::keyPressEvent(QKeyEvent *e)
{
    if (keyMap && !e->text().isEmpty()) {
        // The event is copied with only its text swapped, so the base class still sees the real
        // key code, modifiers, repeat flag and count. Its accepted state is then handed back to
        // the original event.
        QKeyEvent mapped(e->type(), e->key(), e->modifiers(), keyMap(e->text()),
                         e->isAutoRepeat(), e->count());
        QPlainTextEdit::keyPressEvent(&mapped);
        e->setAccepted(mapped.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void PatternBox::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    // Another window becoming active, or a menu opening, is no loss of focus
    // inside the window.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit lostFocus();
}

LineWidget::LineWidget(const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    // Clicks fall through to whatever lies beneath, so a line drawn across controls never blocks
    // them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_colour);
}

Backdrop::Backdrop(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void Backdrop::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    // The picture is stored, then a repaint is requested.
    update();
}

void Backdrop::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.fillRect(e->rect(), Qt::white);
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
}

} // namespace tw
