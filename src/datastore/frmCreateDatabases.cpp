/*
 * Replaces the program's databases with empty ones after the user types a confirmation. The
 * button's handler asks, then runs through the schema's list; each database is built in a side
 * file, given its table and indexes, and renamed over the old file. Once the list is done, the
 * outcomes' layout is added to its own database and the form closes. Errors travel upwards as
 * exceptions, and the button's handler or the procedure that shows the form displays them.
 */
#include "datastore/frmCreateDatabases.h"

#include "engine/Engine.h"
#include "datastore/Outcomes.h"
#include "datastore/Schema.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/QbxError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Shared by all instances of the form. While it is empty, cmdCreate_Click falls back on
// askWithInputBox.
frmCreateDatabases::Prompt g_prompt;

std::optional<QString> askWithInputBox(QWidget* parent, const QString& title, const QString& prompt)
{
    bool ok = false;
    const QString reply = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    // Cancel gives no value, while OK on an empty field gives an empty string; the caller creates
    // nothing in either case.
    if (!ok)
        return std::nullopt;
    return reply;
}

// Removes a file if it is there; a file that stays is an error.
void removeIfPresent(const QString& path)
{
    // exists() follows a symbolic link and is false for one whose target is gone, so isSymLink()
    // is asked as well; otherwise such a link would stay in the way of the new file.
    QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink())
        return;
    if (fi.isDir() || !QFile::remove(path))
        throw QbxError(QbxError::FileAccess, QStringLiteral("Path/File access error:  ''") + path
                                                 + QStringLiteral("'' couldn't be removed"));
}

// SQLite appends these suffixes to the whole file name, so "Historic.mdb" has
// "Historic.mdb-journal" beside it.
void removeJournalFiles(const QString& databasePath)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        removeIfPresent(databasePath + QLatin1String(suffix));
}

// Puts the finished new database in the place of the old one in one step.
void replaceDatabaseFile(const QString& newPath, const QString& target)
{
    // The old file's journal belongs to the data being replaced; left
    // behind, the engine would try to roll it into the new file.
    removeJournalFiles(target);
    // On POSIX systems rename() takes the place of an existing target in a single step, whereas
    // QFile::rename refuses when the target exists. Both paths lie in the same folder, so the file
    // isn't moved between file systems.
    if (std::rename(QFile::encodeName(newPath).constData(), QFile::encodeName(target).constData()) != 0)
        throw QbxError(QbxError::FileAccess, QStringLiteral("Path/File access error:  ''") + target
                                                 + QStringLiteral("'' couldn't be replaced (")
                                                 + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'));
}

} // namespace

frmCreateDatabases::frmCreateDatabases(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmCreateDatabases"));
    setWindowTitle(QStringLiteral("Create Empty Databases"));
    // ShowCreateDatabasesForm holds the form as a local variable; deleting it on close would free
    // an object that was never allocated with new.
    setAttribute(Qt::WA_DeleteOnClose, false);

    lblNote = new QLabel(NoteText(), this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setAlignment(Qt::AlignCenter);
    QFont bold = lblNote->font();
    bold.setBold(true);
    lblNote->setFont(bold);

    cmdCreate = new QPushButton(QStringLiteral("Create"), this);
    cmdCreate->setObjectName(QStringLiteral("cmdCreate"));
    cmdCreate->setDefault(true);
    connect(cmdCreate, &QPushButton::clicked, this, &frmCreateDatabases::cmdCreate_Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblNote, 1);
    layout->addWidget(cmdCreate, 0, Qt::AlignHCenter);
}

frmCreateDatabases::~frmCreateDatabases() = default;

QString frmCreateDatabases::NoteText()
{
    return QStringLiteral("When this creates new databases, it always writes over any data that might have been in the "
                          "databases.  It never creates just one database; They are created as a set.");
}

QString frmCreateDatabases::PromptText()
{
    return QStringLiteral("     If you continue, any data contained in the databases you have selected for creation will be "
                          "permanently destroyed.\n     If you want to continue, type ''yes'' in the input-field.");
}

void frmCreateDatabases::SetPrompt(Prompt prompt) { g_prompt = std::move(prompt); }

void frmCreateDatabases::MakeAdjustmentsToForm()
{
    withTrail(QStringLiteral("frmCreateDatabases.MakeAdjustmentsToForm"), QString(), [&] {
        // At 15 twips to the pixel this is 307 by 177 pixels. The size is set before CenterForm,
        // which needs the final size to place the form.
        setFixedSize(CodeMod::TwipsToPixelsX(4605), CodeMod::TwipsToPixelsY(2655));
        CodeMod::ApplyCommandButtonDefaults(cmdCreate);
        CodeMod::CenterForm(this);
    });
}

// `path` is the file to build and `databaseFile` only the name for the error message; the two
// differ because CreateADatabase passes its side file. Leftovers of an earlier attempt go first,
// so the engine starts from no file and no old journal.
void frmCreateDatabases::CreateDatabaseShell(const QString& path, const QString& databaseFile)
{
    withTrail(QStringLiteral("frmCreateDatabases.CreateDatabaseShell"),
              QStringLiteral("The shell for the ") + databaseFile + QStringLiteral(" couldn't be created."), [&] {
                  removeIfPresent(path);
                  removeJournalFiles(path);
                  Engine::Database db(path, Engine::Database::OpenMode::Create);
                  // UTF-8 text; the program's case-blind ordering is applied
                  // by its queries, never stored in the file.
                  db.exec(QStringLiteral("PRAGMA encoding = 'UTF-8'"));
                  db.close();
              });
}

// Opens the shell again by `path`, but looks up the layout by `databaseFile`, since the side
// file's name isn't in the schema's list. The table comes before its indexes, which refer to it,
// and one transaction covers both.
void frmCreateDatabases::CreateTableAppendFields(const QString& path, const QString& databaseFile)
{
    withTrail(QStringLiteral("frmCreateDatabases.CreateTableAppendFields"),
              QStringLiteral("The table and data-fields couldn't be created for the database: ") + databaseFile, [&] {
                  const QString table = Schema::TableNameFor(databaseFile);
                  const QList<FieldDef> fields = Schema::FieldsFor(databaseFile);
                  Engine::Database db(path, Engine::Database::OpenMode::ReadWrite);
                  Engine::Transaction t(db);
                  db.exec(Schema::CreateTableStatement(table, fields));
                  Schema::CreateIndexes(db, QStringLiteral("main"), databaseFile);
                  t.commit();
                  db.close();
              });
}

void frmCreateDatabases::CreateADatabase(const QString& databaseFile)
{
    withTrail(QStringLiteral("frmCreateDatabases.CreateADatabase"),
              QStringLiteral("The database wasn't created:  ") + databaseFile, [&] {
                  Schema::TableNameFor(databaseFile); // refuses a name that isn't in the list
                  const QString target = CodeMod::CreateDataFolderPathname(databaseFile);
                  // "Historic.mdb" is built as "Historic.mdb.creating" in the same folder. The old
                  // database stays untouched until the new one is complete, so a failure while
                  // building loses no data.
                  const QString building = target + QStringLiteral(".creating");
                  try {
                      CreateDatabaseShell(building, databaseFile);
                      CreateTableAppendFields(building, databaseFile);
                      replaceDatabaseFile(building, target);
                  } catch (...) {
                      // The clean-up uses QFile::remove, which reports failure by its result
                      // instead of throwing, so the error that led here is the one passed on. Only
                      // a plain file is removed.
                      QFileInfo leftover(building);
                      if (leftover.isFile())
                          QFile::remove(building);
                      QFile::remove(building + QStringLiteral("-journal"));
                      throw;
                  }
                  // The message appears once for each database, and only while the form is on
                  // screen; a caller that never shows the form gets none.
                  if (isVisible())
                      DatabaseCreatedMsg(databaseFile);
              });
}

void frmCreateDatabases::closeEvent(QCloseEvent* event)
{
    if (isVisible()) {
        CodeMod::CloseTheHelpWindow();
        // Override cursors form a stack and each restore takes off one, so the loop runs until the
        // normal cursor is back.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    QDialog::closeEvent(event);
}

void frmCreateDatabases::DatabaseCreatedMsg(const QString& databaseFile)
{
    withTrail(QStringLiteral("frmCreateDatabases.DatabaseCreatedMsg"), QString(), [&] {
        // Drops the four characters of ".mdb": "Historic.mdb" is reported as "Historic".
        MessageBox::MsgBox(QStringLiteral("The ") + databaseFile.left(databaseFile.size() - 4)
                               + QStringLiteral(" database was created."),
                           0, QString(), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
    });
}

// Returns true or throws; it never returns false. The databases are replaced one at a time, so an
// error ends the loop with the earlier ones already new and the later ones as they were.
bool frmCreateDatabases::CreateAllDatabases()
{
    return withTrail(QStringLiteral("frmCreateDatabases.CreateAllDatabases"),
                     QStringLiteral("All of the databases weren't created."), [&] {
                         CodeMod::ConfirmOrCreateFolder(QString::fromLatin1(CodeMod::DataFolderName));
                         for (const QString& name : Schema::DatabaseList())
                             CreateADatabase(name);
                         // A new data folder has the outcomes' layout from the
                         // start (no upgrade to wait for on the next start).
                         {
                             // This has to follow the loop, which would otherwise replace the file
                             // and the layout with it. The inner block ends the transaction and
                             // the connection before the form closes.
                             Engine::Database db(CodeMod::CreateDataFolderPathname(QString::fromLatin1(Outcomes::DatabaseFile)),
                                                 Engine::Database::OpenMode::ReadWrite);
                             Engine::Transaction t(db);
                             Outcomes::CreateLayout(db);
                             t.commit();
                         }
                         // Ends the exec() in ShowCreateDatabasesForm when the form is being shown
                         // modally.
                         close();
                         return true;
                     });
}

void frmCreateDatabases::cmdCreate_Click()
{
    try {
        const Prompt ask = g_prompt ? g_prompt : Prompt(&askWithInputBox);
        const std::optional<QString> reply = ask(this, QStringLiteral("WARNING!"), PromptText());
        // Case doesn't matter but the word must stand alone: "Yes" is accepted, "yes " with a
        // trailing space isn't. Any other reply leaves the databases alone and the form open.
        if (reply && reply->toUpper() == QLatin1String("YES"))
            CreateAllDatabases();
    } catch (...) {
        // Nothing may leave this handler, because Qt doesn't support exceptions thrown out of a
        // slot through its event loop. The error is therefore shown here, and the form stays open
        // for another try.
        QbxError e = currentError();
        e.trail(QStringLiteral("frmCreateDatabase.cmdCreate_Click"));
        e.sentence(QStringLiteral("All of the databases haven't been created."), true);
        MessageBox::DisplayErrorMessage(e);
    }
}

void frmCreateDatabases::ShowCreateDatabasesForm(QWidget* parent)
{
    frmCreateDatabases form(parent);
    try {
        form.MakeAdjustmentsToForm();
        form.setModal(true);
        // Blocks until the form is closed. Errors of the creation itself are dealt with in
        // cmdCreate_Click, so the handler below is for failures in preparing or showing the form.
        form.exec();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmCreateDatabases.ShowCreateDatabasesForm"));
        e.sentence(QStringLiteral("The ''Create Databases'' form can't be displayed until the problem is resolved."), true);
        form.close();
        MessageBox::DisplayErrorMessage(e);
    }
}
