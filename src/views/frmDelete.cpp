/*
 * Decides what a Delete key press on a grid leads to: a refusal, an ordinary character deletion,
 * the removal of the selected record, or a tree of the records that block it. HandleDeleteKey
 * makes a new dialog for each press, runs DisplayForm on it and turns the two flags left behind
 * into its answer. The dialog becomes visible only when something blocks the deletion; on the
 * other paths it merely carries the flags.
 */
#include "views/frmDelete.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/ToolWindow.h"
#include "grid/DataGrid.h"
#include "views/Deletion.h"
#include "grid/RecordSet.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Views {

namespace {
// Shared by all instances, because HandleDeleteKey creates its dialog itself and a caller has no
// chance to set a hook on it. While it is empty, the dialog runs modally.
std::function<void(frmDelete&)> g_show;

// Adds the node's descendants below parent, level by level through recursion. The node itself
// isn't added, so the caller must have made its item already.
void addNodes(QTreeWidgetItem* parent, const Deletion::Node& node)
{
    for (const Deletion::Node& child : node.children) {
        auto* item = new QTreeWidgetItem(parent, {child.text});
        item->setData(0, Qt::UserRole, child.key);
        addNodes(item, child);
    }
}
} // namespace

void frmDelete::SetShowHook(std::function<void(frmDelete&)> hook) { g_show = std::move(hook); }

frmDelete::frmDelete(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmDelete"));
    // The program's tool-window look: grey, the yellow title strip and its "X".
    CodeMod::BuildToolWindowFrame(this, m_lblControlBar, m_cmdExit);
    auto* layout = new QVBoxLayout(this);
    // The larger top margin keeps the tree clear of the title strip, which lies outside this
    // layout.
    layout->setContentsMargins(12, 32, 12, 12);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("trvBox"));
    m_tree->setHeaderHidden(true);
    m_lblMsg = new QLabel(this);
    m_lblMsg->setObjectName(QStringLiteral("lblMsg"));
    m_lblMsg->setStyleSheet(QStringLiteral("QLabel { color: white; background: grey; font-weight: bold; }"));
    m_lblMsg->setWordWrap(true);
    m_cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    m_cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    layout->addWidget(m_tree);
    layout->addWidget(m_lblMsg);
    layout->addWidget(m_cmdHelp);
    connect(m_cmdHelp, &QPushButton::clicked, this, [] { CodeMod::CallForHelp(state().helpFilePath, 21200); });
}

void frmDelete::DisplayForm(const QString& databaseFile, DataSource& source, DataGrid& grid)
{
    gFormIsInMemory = true;
    // Stays false unless the selection turns out to be empty, so a refusal or a record deletion
    // never sends the key on to the grid.
    gDeleteCharacter = false;
    try {
        if (!grid.allowDelete()) {
            MessageBox::MsgBox(QStringLiteral("A deletion isn't allowed for this grid."), 0, QString(), {}, 0, true, MessageBox::AlignCentre);
            return;
        }
        const QList<int> selected = grid.selectedRows();
        if (selected.isEmpty()) {
            gDeleteCharacter = true; // typing in a cell: the key deletes a character there
            return;
        }
        if (selected.size() > 1) {
            MessageBox::MsgBox(QStringLiteral("         The program will only delete one record at a time and you have selected ")
                                   + QString::number(selected.size()) + QStringLiteral(" records."),
                               0, QStringLiteral("Multiple Records Selected"));
            return;
        }
        RecordSet* rs = source.recordset();
        if (!rs)
            return;
        const int row = selected.first();
        // The check comes before any change, so a blocked record is still complete when its
        // blockers are listed.
        const Deletion::Blockers b = Deletion::CheckBlocking(databaseFile, *rs, row);
        if (!b.blocked()) {
            Deletion::DeleteRecord(databaseFile, source, grid, row);
            return;
        }
        // Removes the tree of an earlier call, as DisplayForm can be run again on the same dialog.
        m_tree->clear();
        auto* root = new QTreeWidgetItem(m_tree, {b.root.text});
        root->setData(0, Qt::UserRole, b.root.key);
        addNodes(root, b.root);
        m_tree->expandAll();
        m_lblMsg->setText(b.message);
        // Centred across, at 1.3 times the centred top offset, at the size
        // its contents give it; the title strip follows that width.
        CodeMod::PlaceLabelControlBar(this, b.title.trimmed());
        m_lblControlBar->setText(b.title); // the title as the deletion words it
        CodeMod::CenterForm(this, 1.3);
        if (g_show)
            g_show(*this);
        else
            exec();
    } catch (...) {
        QbxError e = currentError();
        e.trail(QStringLiteral("frmDelete.DisplayForm"));
        e.sentence(QStringLiteral("The ''Delete'' form can't be displayed."), true);
        MessageBox::DisplayErrorMessage(e);
        // Makes HandleDeleteKey answer false after an error, so the failed command isn't followed
        // by a deletion in the grid.
        gFormIsInMemory = false;
    }
}

// With no row selected both flags are true, and so is the result. With one row selected
// gDeleteCharacter stays false, and the result is false whether the record was deleted or blocked.
bool HandleDeleteKey(const QString& databaseFile, DataSource& source, DataGrid& grid)
{
    frmDelete form;
    form.DisplayForm(databaseFile, source, grid);
    return form.gFormIsInMemory && form.gDeleteCharacter;
}

} // namespace Views
