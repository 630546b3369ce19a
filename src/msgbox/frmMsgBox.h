#pragma once
// The program's own message box window: a frameless modal window with a
// title strip to drag it by, the message, and one to four buttons. MsgBox
// builds one for each message through Run.
#include "msgbox/MessageBox.h"

#include <QDialog>
#include <array>
#include <functional>

class QLabel;
class QPushButton;

class frmMsgBox : public QDialog {
    Q_OBJECT
public:
    explicit frmMsgBox(QWidget* parent = nullptr);
    ~frmMsgBox() override;

    // Builds, shows (modally) and closes one box; returns the result code of
    // the button pressed, or NoResult when no box could be shown.
    static int Run(const MessageBox::Shown& box);

    // Public fields of the window.
    QString gHelpFilePathname;
    int gHelpContext = 0;
    int gButtonWithFocus = 1; // 1 to 4

    // Sizes the buttons and the message font from the layout table; falls
    // back to fixed sizes, silently, when the table can't be applied.
    void MakeAdjustmentsToForm();
    // Closes the program's help window if it is open.
    void CloseTheHelpWindow();

    QLabel* lblControlBar = nullptr;
    QLabel* lblMsg = nullptr;
    std::array<QPushButton*, 4> cmdButton{};

    // Width and height of the buttons after loading, in twips.
    double buttonWidthTwips() const { return m_buttonWidth; }
    double buttonHeightTwips() const { return m_buttonHeight; }

    // --- for tests ----------------------------------------------------------
    // The number of boxes open at once.
    static int OpenCount();
    // Called, from the box's own modal loop, with each box once it is shown.
    using ShownHook = std::function<void(frmMsgBox*)>;
    static void SetShownHook(ShownHook hook);

public slots:
    // Escape and other ways of rejecting the box do nothing: a button press
    // is the only way to close it.
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void cmdButton_Click(int index);
    void Form_Activate();
    void applyColours(int kind, bool warningColour);
    void arrange(const MessageBox::Shown& box, const QList<double>& buttonLefts);
    int visibleButtonCount() const;

    double m_buttonWidth = 0;
    double m_buttonHeight = 0;
    bool m_unloading = false;
};
