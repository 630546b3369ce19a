#pragma once
// The labels window: a return address and the mailing address of each
// selected record, their sizes and placing, and the printing of one set or
// all of them, so many sets to a page. The label margins replace the
// printer margins while the window is open.
#include "print/Labels.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace Views {
class DataGrid;
class DataSource;
} // namespace Views

namespace Printing {

class frmLabels : public QDialog {
    Q_OBJECT
public:
    static constexpr int LayoutValueCount = 2;

    // Opens the window modally over the grid's selected rows (record type
    // 2, 4 or 5). No selected row: a message, no window.
    static void DisplayForm(Views::DataSource& dataControl, Views::DataGrid& grid, int typeOfRecords);
    static frmLabels* instance();

    void MakeAdjustmentsToForm();
    // Prints the chosen address as one set, or every listed address.
    void PrintLabels(bool all);
    // The mailing address of list entry `index`, placed as it prints.
    QString placedAddress(int index);

    void done(int result) override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;
    QTextEdit* rtfFromAddress = nullptr;
    QCheckBox* chkIncludeFromAddress = nullptr;
    QListWidget* lstAddresses = nullptr;
    QTextEdit* rtfToAddress = nullptr;
    std::array<QRadioButton*, 2> optFromFont{};
    std::array<QRadioButton*, 3> optToFont{};
    std::array<QCheckBox*, 2> chkBold{};
    std::array<QRadioButton*, 9> optHorizontal{};
    std::array<QRadioButton*, 7> optVertical{};
    QComboBox* cboSets = nullptr;
    QFrame* picSheet = nullptr;
    QLabel* lblFromSample = nullptr;
    QLabel* lblToSample = nullptr;
    std::array<QPushButton*, 2> cmdPrint{};
    QPushButton* cmdMargins = nullptr;
    QPushButton* cmdHelp = nullptr;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    frmLabels();
    ~frmLabels() override;
    void load(Views::DataSource& dataControl, Views::DataGrid& grid, int typeOfRecords);
    void chooseAddress(int index);
    void includeFromAddress(bool on);
    void moveSample();
    int stepsAcross() const;
    int stepsDown() const;
    LabelSettings currentSettings() const;
    void setBoxSize(QTextEdit* box, double points);

    QPointer<Views::DataSource> m_source;
    int m_type = 0;
    QList<qint64> m_bookmarks;
    QStringList m_savedMargins;
    bool m_loading = false;
    bool m_closing = false;
};

// The window that sets the four label margins (0.1 to 1 inch).
class frmLabelMargins : public QDialog {
    Q_OBJECT
public:
    static void DisplayForm(QWidget* parent);
    static frmLabelMargins* instance();
    std::array<QComboBox*, 4> cboMargins{};
    QPushButton* cmdHelp = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit frmLabelMargins(QWidget* parent);
    ~frmLabelMargins() override;
    void store();
    bool m_loading = false;
};

} // namespace Printing
