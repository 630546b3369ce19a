/*
 * Runs a pick-and-accept window modally and adds one association row to the record set it was
 * given. Run builds the window, reads the records of its first list, fills that list and blocks in
 * exec until the window closes. Meanwhile ChoosePick ties a list entry to a record by its Record
 * Number, and AddTheAssociation turns the finished picks into a row. Derived windows supply the
 * lists, the row and the hooks before and after storing. Run's result comes from m_added, which is
 * set only once the row is in.
 */
#include "assoc/CreateAssocWindow.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "base/Hourglass.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace Assoc {

using Views::RecordSet;

// The Kind is kept by reference, so it must outlive the window. The target and the grid are held
// by QPointer and turn null when the associations window destroys them.
CreateAssocWindow::CreateAssocWindow(const Kind& kind, Views::DataSource& target, Views::DataGrid& grid, const QString& workKey)
    : AssocToolWindow(kind.window, kind.helpContext, kind.helpSentence),
      m_kind(kind), m_target(&target), m_grid(&grid), m_workKey(workKey)
{
}

bool CreateAssocWindow::Run(const Kind& kind, bool alreadyOpen, const std::function<CreateAssocWindow*()>& make)
{
    // Declared outside the try so that the catch can hide a window that failed half way and the
    // end can delete it on every path.
    CreateAssocWindow* form = nullptr;
    try {
        withTrail(kind.window + QStringLiteral(".DisplayForm"), QStringLiteral("Can't display the ''create-association'' form."), [&] {
            // Thrown inside the trail so that it is reported like any other failure; `form` is
            // still null then and the result is false.
            if (alreadyOpen)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The window is already showing"));
            form = make();
            form->PlaceTitleAndCentre(kind.title);
            Hourglass hourglass;
            Views::DataSource& first = form->firstSource();
            DatabaseMod::LoadRecordSet(first, kind.database, kind.table, state().cfg(kind.cfg, 0));
            if (first.recordset()->isEmpty()) {
                // The normal pointer comes back before the message waits for the user. The return
                // below leaves only the lambda, so the window is still deleted at the end.
                hourglass.restore();
                MessageBox::MsgBox(kind.emptyText, 0, kind.emptyCaption, QString(), 0, true, MessageBox::AlignLeft,
                                   MessageBox::Ordinary);
                return;
            }
            form->FillFirstList();
            hourglass.restore();
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    // Read before the delete, since the flag lives in the window.
    const bool added = form && form->m_added;
    delete form;
    return added;
}

QHBoxLayout* CreateAssocWindow::makeCommandButtons()
{
    cmdAccept = makeButton(QStringLiteral("cmdAccept"), QStringLiteral("&Accept"));
    cmdAccept->setEnabled(false);
    cmdHelp = makeButton(QStringLiteral("cmdHelp"), QStringLiteral("&Help"));
    cmdHelp->setDefault(true); // Enter opens help
    connect(cmdAccept, &QPushButton::clicked, this, [this] { cmdAccept_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { HelpForThisForm(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdAccept);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);
    return buttons;
}

void CreateAssocWindow::FillPickList(Pick& pick, const char* name,
                                     const std::function<QString(const RecordSet&, int)>& textOf)
{
    withTrail(procedure(name), QString(), [&] {
        pick.list->clear();
        pick.keys.clear();
        pick.row = -1;
        // The keys are gathered in the same loop as the texts, so entry i and keys[i] stay in
        // step. ChoosePick depends on that.
        const RecordSet* rs = pick.source->recordset();
        if (!rs)
            throw QbxError::objectNotSet(pick.source->objectName());
        QStringList texts;
        for (int r = 0; r < rs->recordCount(); ++r) {
            texts << textOf(*rs, r);
            pick.keys << FieldText(*rs, r, QStringLiteral("Record Number"));
        }
        const QSignalBlocker block(pick.list);
        pick.list->addItems(texts);
    });
}

bool CreateAssocWindow::ChoosePick(Pick& pick, int index)
{
    // Covers -1, which a combo box reports when it has no current entry, as well as an index past
    // the keys.
    if (index < 0 || index >= pick.keys.size())
        return false;
    {
        // On show without running the pick again.
        const QSignalBlocker block(pick.list);
        pick.list->setCurrentIndex(index);
        pick.list->setEditText(pick.list->itemText(index));
    }
    // Everything that rests on the old pick is dropped before the search, so a record that can't
    // be found leaves no earlier row to be accepted by mistake.
    cmdAccept->setEnabled(false);
    pick.row = -1;
    if (pick.next)
        pick.next->row = -1;
    int row = -1;
    // The record is searched for by its key rather than by the list index, because it may have
    // been deleted or moved since the list was filled.
    if (!DatabaseMod::LocateFirstRecord(*pick.source, pick.keys.at(index), QStringLiteral("Record Number"), &row)) {
        pick.display->clear();
        MessageBox::MsgBox(pick.notFound, 0, QString(), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
        return false;
    }
    pick.row = row;
    pick.display->setText(pick.details(*pick.source->recordset(), row));
    return true;
}

void CreateAssocWindow::RunHandler(const char* name, const std::function<void()>& body)
{
    // Handlers are called from Qt's event loop, which exceptions must not pass through, so the
    // error ends here as a message.
    try {
        withTrail(procedure(name), QString(), body);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void CreateAssocWindow::cmdAccept_Click()
{
    RunHandler("cmdAccept_Click", [this] { AddTheAssociation(); });
}

void CreateAssocWindow::AddTheAssociation()
{
    if (!picksComplete())
        return;
    // Both pointers are tested when the row is about to be added, because either object may have
    // been destroyed since the window opened.
    if (!m_target || !m_target->recordset())
        throw QbxError::objectNotSet(m_kind.targetName);
    if (!m_grid)
        throw QbxError::objectNotSet(m_kind.gridName);
    RecordSet* rs = m_target->recordset();
    const NamedValues row = associationRow();
    if (!goOnWith(row))
        return;
    rs->addNew(ValuesByPosition(*rs, row));
    // Set directly after addNew: if the refresh or the layout below throws, Run still reports that
    // a row was added.
    m_added = true;
    m_target->refresh();
    DatabaseMod::ApplyGridColumns(*m_grid, m_kind.targetCfg, m_kind.dataFieldCount);
    accept();
    // Called last, with the row stored and the dialog already told to close. An error in it is
    // shown by RunHandler and doesn't take the row back.
    added(row);
}

} // namespace Assoc
