#pragma once
// The Links window: the maker's home, FAQ and download pages and the support
// mailbox as clickable links. Pages open in the browser chosen in the
// Defaults window (Misc.dat element 10), started with the address as its one
// argument; the mailbox opens through the system's "mailto:" handler once an
// e-mail program has been chosen (element 11).
#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QUrl;

namespace Support {

class frmLinks : public QDialog {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 2;
    static constexpr int HelpContext = 21800;

    static void DisplayForm();
    static frmLinks* instance();

    // Tests: what opens a "mailto:" address in place of the system's
    // handler (true when it was opened); nullptr for the real one.
    static void SetUrlOpenerForTesting(std::function<bool(const QUrl&)> opener);

    void MakeAdjustmentsToForm();
    // Opens what the clicked link label shows.
    void OpenTheLink(QLabel* link);

    void done(int result) override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdHelp = nullptr;
    QGroupBox* fraContact = nullptr;
    QLabel* lblHomePageURL = nullptr;
    QLabel* lblFAQURL = nullptr;
    QLabel* lblDownloadURL = nullptr;
    QLabel* lblEmailAddress = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmLinks(QWidget* parent = nullptr);
    ~frmLinks() override;
    void FillTheLinks();
};

} // namespace Support
