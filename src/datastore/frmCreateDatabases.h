#pragma once
// The "Create Empty Databases" window of the Maintenance menu, and the
// creation component behind it. Loaded without being shown (constructed and
// never shown) it creates databases silently, as start-up does; shown, it
// tells the user about each database it has created.
//
// A database is always built under a temporary name beside its file and then
// put in the file's place, so a failure half-way never leaves a half-built
// database under the real name: the old file stays as it was.
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

class frmCreateDatabases : public QDialog {
    Q_OBJECT
public:
    explicit frmCreateDatabases(QWidget* parent = nullptr);
    ~frmCreateDatabases() override;

    // Sizes (2655 twips high, 4605 wide) and centres the window.
    void MakeAdjustmentsToForm();

    // Creates or re-creates one database of the list in the data folder,
    // with its table and fields; when the window is visible it then says so.
    void CreateADatabase(const QString& databaseFile);
    // Makes sure the data folder exists, creates all eight databases in list
    // order, closes the window and returns true.
    bool CreateAllDatabases();

    // Shows the window modally (the Maintenance menu's command). Errors are
    // shown at once and the window is closed.
    static void ShowCreateDatabasesForm(QWidget* parent = nullptr);

    // Builds a new database for `databaseFile`'s layout at `path`, which
    // must not exist yet: the empty file, then its table. Used by the
    // creation above; also usable for any fresh copy of a database.
    static void CreateDatabaseShell(const QString& path, const QString& databaseFile);
    static void CreateTableAppendFields(const QString& path, const QString& databaseFile);

    // The question of the Create button goes through this function: it gets
    // the parent, the title and the prompt and returns the reply, or nothing
    // when the user cancels. Tests install their own; nullptr restores the
    // system's text-input box.
    using Prompt = std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& prompt)>;
    static void SetPrompt(Prompt prompt);

    static QString NoteText();
    static QString PromptText();

    QLabel* lblNote = nullptr;
    QPushButton* cmdCreate = nullptr;

public slots:
    void cmdCreate_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DatabaseCreatedMsg(const QString& databaseFile);
};
