#pragma once
// A label with a Click: the left button pressed and released over it. The
// main window's label menu and lamps and the About box's link use it.

#include <QLabel>

namespace tw {

// A label (or a lamp picture) with a Click: the left button pressed and
// released over it.
//
// A label that acts as a button (setActsAsButton) is shown to assistive
// technology as a button with a press action, named by its caption (or by
// the caption of the label set with setNamedBy, for a lamp beside its
// label); with the keyboard focus, Space and Enter click it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);
    void setActsAsButton(bool button);
    bool actsAsButton() const { return m_button; }
    // The label whose caption names this one (a lamp beside its label).
    void setNamedBy(QLabel *label);
    // The name assistive technology reads: the accessible name when one is
    // set, else the caption of setNamedBy's label or this one's.
    QString spokenName() const;
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
private:
    bool m_pressed = false;
    bool m_button = false;
    QLabel *m_namedBy = nullptr;
};

} // namespace tw
