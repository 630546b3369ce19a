#include "maint/frmDatabaseStats.h"

#include "datastore/Schema.h"
#include "maint/CompactRepair.h"
#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/DatabaseMod.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QTreeWidget>

namespace Maintenance {

namespace {

frmDatabaseStats* g_instance = nullptr;

QString name(const char* procedure) { return QStringLiteral("frmDatabaseStats.") + QLatin1String(procedure); }

// The configuration array whose element 0 is each file's sort field.
const Cfg SortCfg[] = {Cfg::Current, Cfg::Historic, Cfg::Resource, Cfg::Markets, Cfg::Contacts, Cfg::MktAssoc, Cfg::ResAssoc};

} // namespace

QString MarkerDateText(const QString& markerPath)
{
    const QFileInfo info(markerPath);
    if (!info.exists())
        return QStringLiteral("     Date Unknown");
    const QDateTime stamp = info.lastModified();
    if (!stamp.isValid())
        return QStringLiteral("   File-Read Error");
    return QLocale::system().toString(stamp, QLocale::ShortFormat);
}

frmDatabaseStats::frmDatabaseStats() : MaintenanceWindow(QStringLiteral("frmDatabaseStats"), 21000)
{
    datData = new Views::DataSource(QStringLiteral("datData"), this);
    tmrReporFileStatus = new QTimer(this);
    tmrReporFileStatus->setObjectName(QStringLiteral("tmrReporFileStatus"));
    tmrReporFileStatus->setInterval(350);
    connect(tmrReporFileStatus, &QTimer::timeout, this, [this] { tmrReporFileStatus_Timer(); });
    MakeAdjustmentsToForm();
    g_instance = this;
}

frmDatabaseStats::~frmDatabaseStats()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmDatabaseStats* frmDatabaseStats::instance() { return g_instance; }

void frmDatabaseStats::DisplayForm()
{
    frmDatabaseStats* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The database-statistics can't be shown."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Database Statistics window is already showing"));
            form = new frmDatabaseStats;
            CodeMod::PlaceLabelControlBar(form, QStringLiteral("Database Statistics"));
            form->setColumns({QStringLiteral("    Databases"), 22, QStringLiteral("  Record Count  "), 22,
                              QStringLiteral("           Part I Process"), 28, QStringLiteral("          Part II Process"), 28});
            const QStringList files = Schema::DatabaseList();
            form->setRows(files);
            // The counts line up at the column's right edge (blanks in
            // front of them would push them past it).
            for (int i = 0; i < form->lvwBox->topLevelItemCount(); ++i)
                form->lvwBox->topLevelItem(i)->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            try {
                for (int i = 0; i < files.size(); ++i) {
                    const bool present = QFileInfo(CodeMod::CreateDataFolderPathname(files[i])).isFile();
                    form->m_present << present;
                    if (!present)
                        form->lvwBox->topLevelItem(i)->setText(1, QStringLiteral("File Not Found"));
                }
            } catch (...) {
                showError(name("DisplayForm"), QString());
            }
            for (int i = 0; i < form->m_present.size(); ++i) {
                if (!form->m_present[i])
                    continue;
                const QString sort = i < 7 ? state().cfg(SortCfg[i], 0) : QStringLiteral("IndexDate");
                form->ShowStats(files[i], Schema::TableNameFor(files[i]), sort, i);
            }
            form->ShowDates(QStringLiteral(".rep"), 2);
            form->ShowDates(QStringLiteral(".cmp"), 3);
            CodeMod::CenterForm(form, 1.0);
            form->tmrReporFileStatus->start();
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    delete form;
}

void frmDatabaseStats::ShowStats(const QString& file, const QString& table, const QString& sortField, int row)
{
    QTreeWidgetItem* item = lvwBox->topLevelItem(row);
    try {
        DatabaseMod::LoadRecordSet(*datData, file, table, sortField);
        const int count = datData->recordset() ? datData->recordset()->recordCount() : 0;
        item->setText(1, GroupedNumber(count));
    } catch (...) {
        item->setText(1, QStringLiteral("Error"));
    }
}

void frmDatabaseStats::ShowDates(const QString& extension, int column)
{
    try {
        const QStringList files = Schema::DatabaseList();
        for (int i = 0; i < files.size() && i < m_present.size(); ++i) {
            if (!m_present[i])
                continue;
            const QString marker = files[i].left(files[i].size() - 4) + extension;
            lvwBox->topLevelItem(i)->setText(column, MarkerDateText(CodeMod::CreateDataFolderPathname(marker)));
        }
    } catch (...) {
        showError(name("ShowDates"), QString());
    }
}

void frmDatabaseStats::tmrReporFileStatus_Timer()
{
    tmrReporFileStatus->stop();
    try {
        if (m_present.contains(false))
            MessageBox::MsgBox(QStringLiteral("     Please note that one or more files were not found!"),
                               MessageBox::vbOKOnly + MessageBox::vbMsgBoxHelpButton + MessageBox::vbDefaultButton2,
                               QStringLiteral("File Not Found!"), state().helpFilePath, 11200, true, MessageBox::AlignLeft,
                               MessageBox::Warning);
        lvwBox->setFocus();
    } catch (...) {
        showError(name("tmrReporFileStatus_Timer"), QString());
    }
}

} // namespace Maintenance
