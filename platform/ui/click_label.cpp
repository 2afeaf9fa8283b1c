/*
 * Makes a QLabel clickable with the mouse and, when it acts as a button, with Space and Enter, and
 * describes it to assistive technology through its own accessible interface. The first label
 * constructed installs a factory that Qt asks for that interface. The interface reads role, name
 * and press action from the label each time, and its press action emits the same clicked signal as
 * a click.
 */
#include "click_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace tw {

namespace {

// What assistive technology sees of a ClickLabel: a button with a press
// action when it acts as one, else a piece of text.
class ClickLabelAccessible : public QAccessibleWidget {
public:
    // Role() reads actsAsButton again each time, so a later setActsAsButton is reflected.
    explicit ClickLabelAccessible(ClickLabel *label)
        : QAccessibleWidget(label, label->actsAsButton() ? QAccessible::Button : QAccessible::StaticText)
    {
    }
    ClickLabel *label() const { return static_cast<ClickLabel *>(widget()); }
    QAccessible::Role role() const override
    {
        return label()->actsAsButton() ? QAccessible::Button : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return label()->spokenName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        if (!label()->actsAsButton())
            return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // A disabled label or one that is not a button hands the action to the base class.
        if (action == pressAction() && label()->actsAsButton() && label()->isEnabled()) {
            emit label()->clicked();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *clickLabelFactory(const QString &key, QObject *object)
{
    // Returning nullptr lets Qt fall back to its default interface for other classes.
    if (key == QLatin1String("tw::ClickLabel") && object && object->isWidgetType())
        return new ClickLabelAccessible(static_cast<ClickLabel *>(object));
    return nullptr;
}

} // namespace

ClickLabel::ClickLabel(QWidget *parent) : QLabel(parent)
{
    // A function-local static runs its initializer once, so the factory is installed only for the
    // first ClickLabel.
    static const bool installed = [] {
        QAccessible::installFactory(clickLabelFactory);
        return true;
    }();
    (void)installed;
}

void ClickLabel::setActsAsButton(bool button)
{
    m_button = button;
}

void ClickLabel::setNamedBy(QLabel *label)
{
    m_namedBy = label;
}

QString ClickLabel::spokenName() const
{
    // With no accessible name, a lamp whose setNamedBy label reads "Power" is spoken as "Power".
    if (!accessibleName().isEmpty())
        return accessibleName();
    return m_namedBy ? m_namedBy->text() : text();
}

void ClickLabel::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_pressed = true;
    QLabel::mousePressEvent(e);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *e)
{
    // A click needs the left press to have started on this label and the release to land inside
    // it; dragging out and releasing gives none.
    const bool click = m_pressed && e->button() == Qt::LeftButton
        && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton)
        m_pressed = false;
    QLabel::mouseReleaseEvent(e);
    if (click)
        emit clicked();
}

void ClickLabel::keyPressEvent(QKeyEvent *e)
{
    // Auto-repeat is ignored so holding the key clicks once; accepting the event keeps it from
    // reaching parent widgets.
    if (m_button && !e->isAutoRepeat()
        && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(e);
}

void ClickLabel::paintEvent(QPaintEvent *e)
{
    QLabel::paintEvent(e);
    if (!hasFocus())
        return;
    // Where the keyboard is, as a button shows it.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Inset one pixel on each side: a 100 by 20 label gets a 98 by 18 rectangle at (1, 1).
    option.rect = rect().adjusted(1, 1, -1, -1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace tw
