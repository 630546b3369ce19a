#pragma once
// The small modal window that asks for the mail login's password while a
// send waits on a server that wants a login and none was typed or kept:
// the program's grey window with its title strip, a masked box, OK and
// Cancel. What is typed is handed back once and never shown or kept.
#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Support {

class frmPasswordPrompt : public QDialog {
    Q_OBJECT
public:
    // Asks for the password of `login` on `host`; nullopt when the user
    // cancelled (Cancel, "X" or Escape).
    static std::optional<QString> Ask(QWidget* parent, const QString& login, const QString& host);

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* lblPrompt = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Tests: called, from the window's own modal loop, each time it shows.
    using ShownHook = std::function<void(frmPasswordPrompt*)>;
    static void SetShownHook(ShownHook hook);

protected:
    void showEvent(QShowEvent* event) override;

private:
    frmPasswordPrompt(QWidget* parent, const QString& login, const QString& host);
};

} // namespace Support
