#pragma once
// View > Out Now: every submission without an answer, with its days out
// (the program's today minus the date sent), the longest out first.
//
// The list is read a piece at a time: what arrives within the first moment
// is shown at once, the rest follows in short pieces between the user's
// keys and clicks.
#include <QDialog>

#include <memory>

class QLabel;
class QTableView;
class QTimer;

namespace Outcomes {
class OutNowReader;
}

namespace Assoc {

class OutNowModel;

class frmOutNow : public QDialog {
    Q_OBJECT
public:
    // Opens the window (or brings the open one up, read afresh).
    static void DisplayForm();
    static frmOutNow* instance();

    QTableView* table() const { return m_table; }
    QLabel* countLabel() const { return m_count; }
    // True while rows are still arriving.
    bool reading() const;
    // Reads the submissions again.
    void Reload();

private:
    explicit frmOutNow(QWidget* parent);
    ~frmOutNow() override;
    // Reads on for about `budgetMs`; the count shows what has arrived.
    void readOn(int budgetMs);
    void showCount();

    QTableView* m_table = nullptr;
    OutNowModel* m_model = nullptr;
    QLabel* m_count = nullptr;
    QTimer* m_more = nullptr;
    std::unique_ptr<Outcomes::OutNowReader> m_reader;
};

} // namespace Assoc
