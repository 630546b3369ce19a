#pragma once
// The About window: the program's title, version, description and notices;
// F12 shows the screen resolution and the data folder.
#include <QColor>
#include <QDialog>
#include <QLine>
#include <array>

class QLabel;
class QPushButton;

// A straight line between two points of its parent, given in twips like the
// other layout values.
class LineControl : public QWidget {
    Q_OBJECT
public:
    LineControl(QWidget* parent, const QColor& colour, int penWidth);
    void SetEnds(double x1, double x2, double y1, double y2);
    // The end points in the parent's pixels.
    QLine ends() const { return m_ends; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
    int m_penWidth;
    QLine m_ends;
};

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Layout values the window applies (its rows in the layout table).
    static constexpr int LayoutValueCount = 42;

    // Prepares the window and shows it modally; failures are shown at once.
    static void DisplayForm();
    // The window while it is loaded, else nullptr.
    static frmAbout* instance();

    // The text of the "Program Data" box for a screen of the given size.
    static QString ProgramDataText(int widthPixels, int heightPixels);
    static QString DescriptionText();
    static QString DisclaimerText();

    void MakeAdjustmentsToForm();
    // Shows the "Program Data" box (F12).
    void DisplayData();

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblResolution = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* lblCopyright = nullptr;
    std::array<LineControl*, 2> Line1{};

    // Closing the window by any way closes the help window first.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;
};
