#pragma once
// The splash window: shown at every start, where its load timer hands over
// to the start-up load, and again from the Help menu, where it waits until
// its "Close Form" bar is clicked.
#include <QDialog>
#include <array>
#include <functional>

class QLabel;
class QTimer;

class frmSplash : public QDialog {
    Q_OBJECT
public:
    // Milliseconds between showing the window and starting the load.
    static constexpr int LoadDelay = 1900;
    // Layout values the window applies (its rows in the layout table).
    static constexpr int LayoutValueCount = 37;

    // Prepares the window and shows it modally. With `startUp` the load timer
    // runs the load procedure; without it the close bar is shown. Failures
    // are shown at once.
    static void DisplayForm(bool startUp);
    // The procedure the load timer calls (the main window's start-up load,
    // which closes the splash window as its first step).
    static void SetLoadProcedure(std::function<void()> loadProcedure);
    // Closes the splash window if it is showing.
    static void CloseSplash();
    // The window while it is loaded, else nullptr.
    static frmSplash* instance();

    // The motto shown in lblMotto.
    static QString MottoText();

    void MakeAdjustmentsToForm();
    void ShowLogo();

    QTimer* tmrLoad = nullptr;
    QLabel* imgLogo800 = nullptr;
    QLabel* lblMotto = nullptr;
    std::array<QLabel*, 2> lblVersion{};
    std::array<QLabel*, 4> lblDisplay{};
    std::array<QLabel*, 3> lblBar{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit frmSplash(QWidget* parent = nullptr);
    ~frmSplash() override;
    void tmrLoad_Timer();
};
