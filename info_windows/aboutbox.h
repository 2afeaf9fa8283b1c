#pragma once
// The About box: the maker's card and a link to the maker's web site. Made
// afresh by each about command, shown modal while the main window is hidden.

#include "click_label.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

class QPushButton;

namespace tw {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` is shown again by OK.
    explicit AboutBox(QWidget *mainWindow);

    // The text of Label5 for a site address.
    static QString linkText(const QString &address);
    // The custom pointer over Label5 (hot spot at the finger tip).
    static QCursor linkPointer();

    QLabel *Image1 = nullptr;
    ClickLabel *Label5 = nullptr;
    QPushButton *btn_OK = nullptr;
    QLabel *lbl_Info = nullptr;
    QLabel *lbl_InfoValues = nullptr;

    // True once OK has been pressed (the box then showed the main window).
    bool okPressed() const { return m_ok; }

private:
    void Label5_Click();
    void btn_OK_Click();
    QPointer<QWidget> m_mainWindow;
    bool m_ok = false;
};

} // namespace tw
