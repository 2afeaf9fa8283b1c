#pragma once
// Small widgets the main window is built from (besides ClickLabel, for its
// labels and lamp pictures): the hidden pattern box, the plain coloured lines and the
// backdrop that carries the background picture.

#include "click_label.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

namespace tw {

// The pattern box: every typed character passes through keyMap before the
// box takes it; losing the focus raises lostFocus.
class PatternBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PatternBox(QWidget *parent = nullptr);
    std::function<QString(const QString &)> keyMap;
signals:
    void lostFocus();
protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

// A straight line one pixel thick, drawn as a filled strip.
class LineWidget : public QWidget {
    Q_OBJECT
public:
    LineWidget(const QColor &colour, QWidget *parent = nullptr);
protected:
    void paintEvent(QPaintEvent *e) override;
private:
    QColor m_colour;
};

// The client area: white, with the background picture drawn from the
// top-left corner. The controls sit on it at fixed places.
class Backdrop : public QWidget {
    Q_OBJECT
public:
    explicit Backdrop(QWidget *parent = nullptr);
    void setPicture(const QPixmap &picture);
protected:
    void paintEvent(QPaintEvent *e) override;
private:
    QPixmap m_picture;
};

} // namespace tw
