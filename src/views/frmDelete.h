#pragma once
// The window that shows, as a tree, the records standing in the way of a
// deletion; when nothing stands in the way the record is deleted at once.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace Views {
class DataSource;
class DataGrid;

class frmDelete : public QDialog {
    Q_OBJECT
public:
    explicit frmDelete(QWidget* parent = nullptr);

    // Checks the selection and what points at the grid's selected record of
    // `databaseFile`; shows the blockers modally or deletes the record.
    void DisplayForm(const QString& databaseFile, DataSource& source, DataGrid& grid);

    bool gFormIsInMemory = false;
    bool gDeleteCharacter = false;

    QTreeWidget* tree() const { return m_tree; }
    QLabel* message() const { return m_lblMsg; }
    // Test hook: called instead of exec() when the blockers are shown.
    static void SetShowHook(std::function<void(frmDelete&)> hook);

private:
    QLabel* m_lblControlBar = nullptr;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_lblMsg = nullptr;
    QPushButton* m_cmdExit = nullptr;
    QPushButton* m_cmdHelp = nullptr;
};

// The calling window's Delete / Ctrl+D: runs the deletion window and returns
// true when the key should reach the grid as an ordinary Delete.
bool HandleDeleteKey(const QString& databaseFile, DataSource& source, DataGrid& grid);

} // namespace Views
