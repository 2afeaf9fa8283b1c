#pragma once
// A label with a Click: the left button pressed and released over it. The
// main window's label menu and lamps and the About box's link use it.

#include <QLabel>

namespace tw {

// A label (or a lamp picture) with a Click: the left button pressed and
// released over it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget *parent = nullptr);
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
private:
    bool m_pressed = false;
};

} // namespace tw
