#pragma once
// The help window: a fixed page of text about the program and one button
// that hides it again. One instance for the program, made and loaded on the
// first help command; the program never unloads it.

#include <QWidget>

class QLabel;
class QPushButton;

namespace tw {

class Form2 : public QWidget {
    Q_OBJECT
public:
    // The program's help window, made (not loaded, not shown) on first use.
    static Form2 &instance();
    // The instance if it has been made, else nullptr.
    static Form2 *existing();

    // Show without blocking: loads on the first showing and centres the
    // window on the screen; when already open, brings it forward.
    void showHelp();
    bool isLoaded() const { return m_loaded; }

    // Controls, named as their objectName.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QPushButton *Command1 = nullptr;

private:
    Form2();
    void Form_Load();
    void Command1_Click();
    bool m_loaded = false;
};

} // namespace tw
