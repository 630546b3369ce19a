/*
 * Shows the snapshots of the data folder in a tree, one top-level row for each with its files
 * beneath, and restores the one the user picks. DisplayForm waits for the background worker, opens
 * one modal window at a time and deletes it when it closes. Fill loads m_list and the tree in the
 * same order, so a top-level row's position is also its index in m_list; selectedSnapshot and
 * cmdRestore_Click rely on that, and sorting the tree alone would restore the wrong snapshot.
 */
#include "snapshot/frmSnapshots.h"

#include "datastore/frmCfg.h"
#include "settings/DateOrderSetting.h"
#include "maint/CompactRepair.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "snapshot/SnapshotService.h"

#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>

namespace Snapshots {

namespace {

// The window now showing, or null. The constructor sets it and the destructor clears it, and
// DisplayForm refuses to open a second window while it is set.
frmSnapshots* g_instance = nullptr;

QString name(const char* procedure) { return QStringLiteral("frmSnapshots.") + QLatin1String(procedure); }

QString dataFolder() { return QDir::cleanPath(CodeMod::CreateDataFolderPathname(QString())); }

QString rowsText(qint64 rows) { return Maintenance::GroupedNumber(rows) + (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows")); }

QString bytesText(qint64 bytes) { return Maintenance::GroupedNumber(bytes) + QStringLiteral(" bytes"); }

} // namespace

// Day and time both come from the one local value, so they agree across midnight: 23:30 UTC on the
// 4th is shown as 01:30 on the 5th where local time is two hours ahead.
QString DisplayDate(const QDateTime& taken)
{
    // The day in the writer's date order (four-digit year), the time as the
    // locale writes it.
    const QDateTime local = taken.toLocalTime();
    return CodeMod::ShownDate(local.date()) + QLatin1Char(' ') + QLocale().toString(local.time(), QLocale::ShortFormat);
}

// List gives the newest first, so the first match is the newest. The result is empty when no
// snapshot holds the file.
QString NewestSnapshotHolding(const QString& databaseFile)
{
    for (const Snapshot& s : List(dataFolder()))
        for (const FileEntry& f : s.manifest.files)
            if (f.file == databaseFile)
                return DisplayDate(s.manifest.taken);
    return QString();
}

frmSnapshots::frmSnapshots() : MaintenanceWindow(QStringLiteral("frmSnapshots"), 23100)
{
    g_instance = this;
    cmdRestore = addButton(QStringLiteral("cmdRestore"), QStringLiteral("&Restore"));
    // Enter starts a restore, but the caution box that follows has No as its default.
    cmdRestore->setDefault(true);
    connect(cmdRestore, &QPushButton::clicked, this, [this] { cmdRestore_Click(); });
    lvwBox->setRootIsDecorated(true);
    resize(CodeMod::TwipsToPixelsX(9000), CodeMod::TwipsToPixelsY(6000));
}

frmSnapshots::~frmSnapshots()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmSnapshots* frmSnapshots::instance() { return g_instance; }

void frmSnapshots::DisplayForm()
{
    // Declared outside the try so that the window can be deleted on both paths. When a second
    // window is refused it is still null, and the one already showing is left alone.
    frmSnapshots* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The ''Snapshots'' form can't be displayed."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Snapshots window is already showing"));
            // A snapshot being taken at start-up is finished first, so the
            // list holds it.
            WaitForBackground();
            form = new frmSnapshots;
            CodeMod::PlaceLabelControlBar(form, QStringLiteral("Snapshots"));
            form->Fill();
            CodeMod::CenterForm(form, 1.0);
            form->exec();
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    delete form;
}

void frmSnapshots::Fill()
{
    // Read before the tree is cleared: if List raises, m_list and the rows still match.
    m_list = List(dataFolder());
    lvwBox->clear();
    lvwBox->setColumnCount(3);
    lvwBox->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Size"), QStringLiteral("Tables And Rows")});
    for (const Snapshot& s : m_list) {
        // The writer's tables; the engine's own (sqlite_sequence) are
        // verified as well but not shown.
        auto own = [](const Engine::TableRows& t) { return !t.table.startsWith(QLatin1String("sqlite_")); };
        // Totals over all databases of the snapshot: tables of 1 and 4 rows beside a
        // sqlite_sequence of 2 give "2 tables, 5 rows".
        int tables = 0;
        qint64 rows = 0;
        for (const FileEntry& f : s.manifest.files)
            for (const Engine::TableRows& t : f.tables)
                if (own(t)) {
                    ++tables;
                    rows += t.rows;
                }
        auto* item = new QTreeWidgetItem(lvwBox, {DisplayDate(s.manifest.taken), bytesText(s.manifest.totalBytes()),
                                                  QStringLiteral("%1 tables, %2").arg(tables).arg(rowsText(rows))});
        for (const FileEntry& f : s.manifest.files) {
            QStringList counts;
            for (const Engine::TableRows& t : f.tables)
                if (own(t))
                    counts << t.table + QStringLiteral(": ") + rowsText(t.rows);
            // A file that isn't a database has no tables, so its last column stays empty.
            new QTreeWidgetItem(item, {f.file, bytesText(f.bytes), counts.join(QStringLiteral(", "))});
        }
    }
    for (int c = 0; c < 3; ++c)
        lvwBox->resizeColumnToContents(c);
    if (lvwBox->topLevelItemCount() > 0)
        lvwBox->setCurrentItem(lvwBox->topLevelItem(0));
    cmdRestore->setEnabled(!m_list.isEmpty());
}

// A file's row counts as its snapshot: with a file under the second snapshot current, the climb to
// the top-level row gives 1. Without a current row the result is -1.
int frmSnapshots::selectedSnapshot() const
{
    QTreeWidgetItem* item = lvwBox->currentItem();
    if (!item)
        return -1;
    while (item->parent())
        item = item->parent();
    return lvwBox->indexOfTopLevelItem(item);
}

void frmSnapshots::cmdRestore_Click()
{
    const int row = selectedSnapshot();
    if (row < 0 || row >= m_list.size())
        return;
    const Snapshot chosen = m_list[row];
    const QString date = DisplayDate(chosen.manifest.taken);
    try {
        const int answer = MessageBox::MsgBox(
            QStringLiteral("       Every data file held by the snapshot of ") + date
                + QStringLiteral(" will replace the file in your data folder, and whatever was changed since then will be gone from it.  A "
                                 "snapshot of your present files is taken first, so that you can return to them.\n"
                                 "       Restore the snapshot?"),
            MessageBox::vbYesNo + MessageBox::vbDefaultButton2, QStringLiteral("Caution"), QString(), 0, true, MessageBox::AlignLeft,
            MessageBox::Warning);
        if (answer != MessageBox::vbYes)
            return;
        // No database is replaced while a window of the program holds it.
        if (!Maintenance::CloseRecordWindows())
            return;
        // The chosen snapshot is passed as the spare one, because the new snapshot's retention
        // could otherwise remove it: with three kept, the third newest becomes the fourth.
        if (!TakeBefore(QStringLiteral("restore"), chosen.name))
            return;
        Restore(dataFolder(), chosen);
        // The program's settings are those of the restored files now.
        for (int c = 0; c < CfgCount; ++c)
            frmCfg::ReadCfgFile(static_cast<Cfg>(c));
        // Loaded before Fill, which writes its dates in this order.
        Settings::LoadDateOrder();
        Fill();
        MessageBox::MsgBox(QStringLiteral("Your data files were restored from the snapshot of ") + date + QLatin1Char('.'), MessageBox::vbOKOnly,
                           QStringLiteral("Snapshots"), QString(), 0, true, MessageBox::AlignCentre);
    } catch (...) {
        showError(name("cmdRestore_Click"),
                  QStringLiteral("The restore couldn't be completed.  Every data file is whole; if the restore had begun replacing them, "
                                 "the program finishes it at its next start."));
        // The list may have changed before the failure, so it is read again. A second error is
        // dropped, as the first has been shown and no exception may leave a Qt slot.
        try {
            Fill();
        } catch (...) {
        }
    }
}

} // namespace Snapshots
