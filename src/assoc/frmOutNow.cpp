#include "assoc/frmOutNow.h"

#include "base/CodeMod.h"
#include "base/QbxError.h"
#include "datastore/Outcomes.h"
#include "grid/RecordSet.h"
#include "msgbox/MessageBox.h"
#include "widgets/MainWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Assoc {

namespace {
frmOutNow* g_instance = nullptr;
}

frmOutNow::frmOutNow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOutNow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Out Now"));
    g_instance = this;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("tblOutNow"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Days Out"), QStringLiteral("Title"), QStringLiteral("Market"), QStringLiteral("Sent")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_table, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(640, 420);
}

frmOutNow::~frmOutNow()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmOutNow* frmOutNow::instance() { return g_instance; }

void frmOutNow::DisplayForm()
{
    frmOutNow* w = g_instance;
    try {
        if (!w)
            w = new frmOutNow(MainWindow::instance());
        w->Reload();
        w->show();
        w->raise();
        w->activateWindow();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmOutNow.DisplayForm")).sentence(QStringLiteral("The submissions out now can't be shown."), true);
        MessageBox::DisplayErrorMessage(e);
        if (w)
            w->close();
    }
}

void frmOutNow::Reload()
{
    const QList<Outcomes::OutRow> rows = Outcomes::OutNow(CodeMod::CreateDataFolderPathname(QString()), CodeMod::Today());
    m_table->setRowCount(0);
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const Outcomes::OutRow& o = rows[r];
        auto* days = new QTableWidgetItem(o.daysOut >= 0 ? QString::number(o.daysOut) : QString());
        days->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(r, 0, days);
        m_table->setItem(r, 1, new QTableWidgetItem(o.title));
        m_table->setItem(r, 2, new QTableWidgetItem(o.market));
        m_table->setItem(r, 3, new QTableWidgetItem(Views::RecordSet::displayText(o.submission.sent, dbDate)));
    }
    m_table->resizeColumnsToContents();
    m_count->setText(rows.size() == 1 ? QStringLiteral("1 submission without an answer")
                                      : QStringLiteral("%1 submissions without an answer").arg(rows.size()));
}

} // namespace Assoc
