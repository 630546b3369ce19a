#pragma once
// View > Out Now: every submission without an answer, with its days out
// (the program's today minus the date sent), the longest out first.
#include <QDialog>

class QLabel;
class QTableWidget;

namespace Assoc {

class frmOutNow : public QDialog {
    Q_OBJECT
public:
    // Opens the window (or brings the open one up, read afresh).
    static void DisplayForm();
    static frmOutNow* instance();

    QTableWidget* table() const { return m_table; }
    QLabel* countLabel() const { return m_count; }
    // Reads the submissions again.
    void Reload();

private:
    explicit frmOutNow(QWidget* parent);
    ~frmOutNow() override;

    QTableWidget* m_table = nullptr;
    QLabel* m_count = nullptr;
};

} // namespace Assoc
