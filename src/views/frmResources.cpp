/*
 * Supplies what the shared record window needs to run over Resource.mdb and carries edits of a
 * resource on to its associations. UpdateCopies turns the edited column into its caption, and only
 * a caption that names a copied field leads on to an UPDATE in ResAssoc.mdb. The class adds no
 * state of its own: the grid comes from LinkedRecordsWindow, set up from the kResources record.
 */
#include "views/frmResources.h"

#include "engine/Engine.h"
#include "base/CodeMod.h"
#include "views/MenuMod.h"
#include "grid/CellEditing.h"
#include "grid/ChildWindow.h"
#include "grid/DatabaseMod.h"

#include <QAction>

namespace Views {

namespace {

const LinkedWindowInfo kResources{"frmResources", "dbgResources", "datResources", "Resource.mdb", "Resources", Cfg::Resource, 5,
                                  "Resources Database -- Sorted By ", "Resources Database", "Resources", 22400, 6};

} // namespace

bool IsCopiedResourceField(const QString& field)
{
    return field == QLatin1String("Major") || field == QLatin1String("Minor") || field == QLatin1String("Reference");
}

int UpdateCopiesOfResource(qint64 recordNumber, const QString& field, const QString& text)
{
    return withTrail(QStringLiteral("frmResources.UpdateCopiesOfResource"), QString(), [&] {
        // The field name becomes part of the SQL text, where a placeholder can't stand, so any
        // name but the three copied ones ends here with 0, before the database is opened.
        if (!IsCopiedResourceField(field))
            return 0;
        // A null string is swapped for an empty one that isn't null, so clearing a field binds
        // empty text.
        const QVariant value = text.isNull() ? QString(QLatin1String("")) : text;
        const Where where = DatabaseMod::CreateWHEREClause(QStringLiteral("LinkToResourcesDb"), QString::number(recordNumber));
        Engine::Database db(CodeMod::CreateDataFolderPathname(QStringLiteral("ResAssoc.mdb")), Engine::Database::OpenMode::ReadWrite);
        // The new text goes first because its placeholder, in SET, comes before those of the WHERE
        // clause.
        QVariantList values{value};
        values += where.values;
        Engine::Transaction transaction(db);
        const int changed = db.exec(QStringLiteral("UPDATE [ResAssoc] SET ") + Engine::quoteIdentifier(field)
                                        + QStringLiteral(" = ?") + where.sql,
                                    values);
        transaction.commit();
        return changed;
    });
}

frmResources::frmResources(QWidget* parent) : LinkedRecordsWindow(kResources, parent)
{
    grid()->error = [this](int number) { DatabaseMod::ReportGridError(objectName(), *grid(), number); };
}

void frmResources::DisplayForm()
{
    OpenChildWindow<frmResources>();
}

frmResources* frmResources::instance()
{
    return FindChildWindow<frmResources>();
}

void frmResources::SetMenuOptions()
{
    MenuMod::SetResourcesMenuOptions();
    // Resources have no labels: the command stays off rather than fail.
    if (MainWindow* main = MainWindow::instance())
        if (QAction* labels = main->item(QStringLiteral("mnuFilePrintLabels")))
            labels->setEnabled(false);
}

void frmResources::UpdateCopies(qint64 recordNumber, int column, const QString& text)
{
    // The caption serves as the field name, so the test doesn't depend on the column's position.
    const QString field = grid()->columnCaption(column);
    if (!IsCopiedResourceField(field))
        return;
    UpdateCopiesOfResource(recordNumber, field, text);
}

} // namespace Views
