/*
 * Writes the date sent into a current work's Submitted field and shows the change in an open works
 * window. Bad input and changes that would show the same text are turned away first;
 * SubmittedField::Mark then decides whether the field may be written. The write uses the
 * connection of the works window when it has a record set, else one opened just for this call.
 */
#include "assoc/WorkSubmitted.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/SubmittedField.h"
#include "engine/Engine.h"
#include "grid/DataGrid.h"
#include "grid/RecordSet.h"
#include "views/frmWorks.h"

#include <QTableView>

#include <memory>

namespace Assoc {

bool MarkWorkSubmitted(const QString& workKey, const QDate& sent, const QDate& replacing)
{
    return withTrail(QStringLiteral("frmAssociations.MarkWorkSubmitted"),
                     QStringLiteral("The work's ''Submitted'' field couldn't be given the date sent."), [&] {
                         bool ok = false;
                         const qint64 key = workKey.trimmed().toLongLong(&ok);
                         // A key that is no whole number or a date that isn't valid ends the call
                         // before any database is opened.
                         if (!ok || !sent.isValid())
                             return false;
                         // The field holds the date as shown, so two dates that show alike would
                         // only write the same text again.
                         if (replacing.isValid() && CodeMod::ShownDate(sent) == CodeMod::ShownDate(replacing))
                             return false;
                         // Through the open works window's own connection when there is
                         // one (its key list read first, so no read of it holds the file).
                         Views::frmCurrent* works = Views::frmCurrent::instance();
                         Views::RecordSet* rs = works && works->dataSource() ? works->dataSource()->recordset() : nullptr;
                         // Owns the connection opened below and closes it when the lambda ends.
                         // `db` merely points at whichever connection is in use, so the works
                         // window's own is never deleted here.
                         std::unique_ptr<Engine::Database> own;
                         Engine::Database* db = nullptr;
                         if (rs) {
                             rs->waitForKeys();
                             db = &rs->database();
                         } else {
                             own = std::make_unique<Engine::Database>(CodeMod::CreateDataFolderPathname(QStringLiteral("Current.mdb")),
                                                                      Engine::Database::OpenMode::ReadWrite);
                             db = own.get();
                         }
                         const bool changed = SubmittedField::Mark(*db, QStringLiteral("[Current]"), key, sent, replacing);
                         // The record set still holds the old row after the write, so that one row
                         // is read again and the view repainted. `rs` is set only when `works` is,
                         // which makes the call on its grid valid.
                         if (changed && rs) {
                             rs->reread(key);
                             works->grid()->view()->viewport()->update();
                         }
                         return changed;
                     });
}

} // namespace Assoc
