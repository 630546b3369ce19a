/*
 * Searches the ticked columns of a grid's table by reloading the grid's own data source with a
 * filter, and puts the former contents back on request. DisplayForm is the way in: it notes what
 * the grid showed, offers the visible columns as check boxes, runs the window modally and deletes
 * it afterwards. SearchTheDatabase loads the matches and shows their count at once, or later when
 * the source reports that its keys are complete. A search without a match and the Restore button
 * both end in RestoreOriginalRecordset. The contents to go back to are kept on the data source, so
 * they outlast the window.
 */
#include "views/frmFind.h"

#include "msgbox/MessageBox.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/ToolWindow.h"
#include "grid/DataGrid.h"
#include "grid/DatabaseMod.h"
#include "views/Search.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Views {

namespace {

// The one open search window, or null. The constructor sets it and the destructor clears it, and
// DisplayForm refuses to open a second window while it is set.
frmFind* g_instance = nullptr;

const QColor Grey(128, 128, 128);

QString name(const char* procedure) { return QStringLiteral("frmFind.") + QLatin1String(procedure); }

// What a grid showed before its first search. It stays with the data source,
// so that the search window opened again while the grid still shows search
// results restores the contents from before those results, not the results.
class PreSearchContents : public QObject {
public:
    // The parent is the data source, which therefore owns the object and deletes it. The fixed
    // object name is what of() searches for.
    explicit PreSearchContents(QObject* parent) : QObject(parent) { setObjectName(ObjectName()); }
    static QString ObjectName() { return QStringLiteral("PreSearchContents"); }
    static PreSearchContents* of(DataSource& source)
    {
        // The class has no Q_OBJECT macro, so qobject_cast can't be used. The result is null when
        // nothing has been stored for this source yet.
        return dynamic_cast<PreSearchContents*>(source.findChild<QObject*>(ObjectName(), Qt::FindDirectChildrenOnly));
    }
    Where where;
    QString caption;
};

// The hourglass while the object lives, taken away also when an error passes.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time for a single set, and so take away one that
    // belongs to other code.
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

QPushButton* makeButton(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // Buttons in a QDialog are auto-default at first, and one with the focus would then answer
    // Enter. Switching that off leaves Enter to the Find button, which is made the default
    // explicitly.
    button->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(button);
    return button;
}

} // namespace

frmFind::frmFind(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmFind"));
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);
    // The design at 800 by 600; the layout table normally overrides it.
    setFixedSize(360, 320);

    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(12);
    for (int i = 0; i < FieldBoxCount; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("chkFieldName(%1)").arg(i));
        QPalette bp = box->palette();
        bp.setColor(QPalette::WindowText, Qt::white);
        bp.setColor(QPalette::Window, Grey);
        box->setPalette(bp);
        CodeMod::SetFontBold(box, 1);
        // A box stays hidden until DisplayForm gives it a column, and SearchTheDatabase passes
        // over hidden boxes for that reason.
        box->hide();
        chkFieldName[size_t(i)] = box;
        // The boxes run down in columns of five: box 7 goes to row 7 % 5 = 2, column 7 / 5 = 1.
        boxes->addWidget(box, i % 5, i / 5);
    }

    lblSearchFor = new QLabel(QStringLiteral("Search for:"), this);
    lblSearchFor->setObjectName(QStringLiteral("lblSearchFor"));
    CodeMod::SetFontBold(lblSearchFor, 1);
    txtInput = new QLineEdit(this);
    txtInput->setObjectName(QStringLiteral("txtInput"));
    lblRecordsFound = new QLabel(QStringLiteral("Records Found:"), this);
    lblRecordsFound->setObjectName(QStringLiteral("lblRecordsFound"));
    CodeMod::SetFontBold(lblRecordsFound, 1);

    cmdFind = makeButton(this, QStringLiteral("cmdFind"), QStringLiteral("&Find"));
    cmdFind->setDefault(true); // Enter runs the search
    cmdRestore = makeButton(this, QStringLiteral("cmdRestore"), QStringLiteral("&Restore"));
    cmdHelp = makeButton(this, QStringLiteral("cmdHelp"), QStringLiteral("&Help"));
    connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(cmdRestore, &QPushButton::clicked, this, [this] { cmdRestore_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { HelpForThisForm(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdFind);
    buttons->addWidget(cmdRestore);
    buttons->addWidget(cmdHelp);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 32, 14, 12);
    column->addLayout(boxes);
    column->addStretch(1);
    column->addWidget(lblSearchFor);
    column->addWidget(txtInput);
    column->addWidget(lblRecordsFound);
    column->addLayout(buttons);

    // Must follow the creation of the boxes and the input line, because the layout values are
    // applied to them.
    MakeAdjustmentsToForm();
    g_instance = this;
}

frmFind::~frmFind()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmFind* frmFind::instance() { return g_instance; }

void frmFind::MakeAdjustmentsToForm()
{
    // The order of the values matters: v[0] is the font size of the boxes, v[1] the height and
    // v[2] the width of the window in twips, and v[3] the font size of the input line.
    CodeMod::ApplyLayout(this, LayoutValueCount, [this](const QList<double>& v) {
        for (QCheckBox* box : chkFieldName)
            CodeMod::SetFontSize(box, v[0]);
        setFixedSize(CodeMod::TwipsToPixelsX(v[2]), CodeMod::TwipsToPixelsY(v[1]));
        CodeMod::SetFontSize(txtInput, v[3]);
    });
}

// The pointer is null until DisplayForm sets it. Going through this function turns a use before
// that into a reported error instead of a null access.
DataSource& frmFind::source() const
{
    if (!m_dataControl)
        throw QbxError::objectNotSet(QStringLiteral("DataControl"));
    return *m_dataControl;
}

DataGrid& frmFind::grid() const
{
    if (!m_grid)
        throw QbxError::objectNotSet(QStringLiteral("Grid"));
    return *m_grid;
}

void frmFind::DisplayForm(const QString& Databasename, const QString& TableName, DataSource& DataControl, DataGrid& Grid,
                          const QString& OrderByField, const QString& NameOfDatabaseInUse, Cfg ConfigurationArray,
                          int DataFieldCount, QLabel* SearchResultsLabel)
{
    // Declared outside the try block so that the catch block can hide the window and the last line
    // can delete it, whichever way the function ends.
    frmFind* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The ''Find'' form can't be displayed."), [&] {
            // Thrown before a new window is made, so the one already open isn't affected.
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Find window is already showing"));
            RecordSet* rs = DataControl.recordset();
            if (!rs || rs->isEmpty()) {
                MessageBox::MsgBox(QStringLiteral("     There are no records in the active database that may be searched."), 0,
                                   QStringLiteral("No Records To Search"), QString(), 0, true, MessageBox::AlignLeft,
                                   MessageBox::Ordinary);
                return;
            }
            form = new frmFind;
            form->m_databaseName = Databasename;
            form->m_tableName = TableName;
            form->m_dataControl = &DataControl;
            form->m_grid = &Grid;
            form->m_orderByField = OrderByField;
            form->m_cfg = ConfigurationArray;
            form->m_dataFieldCount = DataFieldCount;
            form->m_searchResultsLabel = SearchResultsLabel;

            // A grid that still shows the results of an earlier search goes
            // back to what it showed before that search.
            PreSearchContents* before = PreSearchContents::of(DataControl);
            // The label doubles as the sign that search results are showing: a search with matches
            // shows it and a restore hides it. Reopened between the two, the window keeps the
            // stored contents; otherwise it stores the present ones. Without a label, each opening
            // stores what the grid shows at that moment. The test uses isHidden because a label
            // not hidden itself still counts when its parent isn't on the screen.
            const bool showingResults = SearchResultsLabel && !SearchResultsLabel->isHidden();
            if (!(showingResults && before)) {
                if (!before)
                    before = new PreSearchContents(&DataControl);
                before->where = DataControl.where();
                before->caption = Grid.caption();
            }
            form->m_originalWhere = before->where;
            form->m_originalCaption = before->caption;

            int box = 0;
            // The box number advances only for visible columns. With column 1 of four hidden,
            // boxes 0, 1 and 2 stand for columns 0, 2 and 3. Visible columns beyond the last box
            // aren't offered.
            for (int c = 0; c < Grid.columnCount() && box < FieldBoxCount; ++c) {
                if (!Grid.columnVisible(c))
                    continue;
                QCheckBox* check = form->chkFieldName[size_t(box++)];
                // The caption is more than a label: SearchTheDatabase looks the field up by this
                // text.
                check->setText(Grid.columnCaption(c));
                check->setChecked(false);
                check->show();
            }

            CodeMod::PlaceLabelControlBar(form, QStringLiteral("Find for the ") + NameOfDatabaseInUse);
            CodeMod::CenterForm(form, 1.0);
            form->txtInput->setFocus();
            // Returns only when the window is closed, so the references to the source and the grid
            // given by the caller are used only while this call lasts.
            form->exec();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    // Reached after an early return from the lambda and after an error too; deleting a null
    // pointer does nothing.
    delete form;
}

void frmFind::cmdFind_Click()
{
    // Errors are shown here and go no further, since an exception must not travel from a slot into
    // Qt's event loop.
    try {
        withTrail(name("cmdFind_Click"), QStringLiteral("The ''search'' process failed."), [this] { SearchTheDatabase(); }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmFind::SearchTheDatabase()
{
    const QString text = txtInput->text();
    // Only a completely empty box is refused; the text isn't trimmed, so a single space counts as
    // something to search for.
    if (text.isEmpty()) {
        MessageBox::MsgBox(QStringLiteral("Please enter text in the search-for box."), 0, MessageBox::ApplicationTitle(), QString(),
                           0, true, MessageBox::AlignCentre, MessageBox::Ordinary);
        return;
    }
    // The next typing replaces the text.
    txtInput->selectAll();
    txtInput->setFocus();

    QStringList ticked;
    for (QCheckBox* box : chkFieldName)
        if (!box->isHidden() && box->isChecked())
            ticked << box->text();
    if (ticked.isEmpty()) {
        MessageBox::MsgBox(QStringLiteral("At least one column-name box must be checked."), 0, MessageBox::ApplicationTitle(),
                           QString(), 0, true, MessageBox::AlignCentre, MessageBox::Ordinary);
        return;
    }

    // Each search starts again from the whole table.
    QList<FieldInfo> columns;
    const RecordSet* rs = source().recordset();
    for (const QString& caption : ticked) {
        // Takes each field's description, with its type, from the present set before the load
        // below. A caption that matches no field is treated as a text field of that name. The set
        // is fetched afresh after the load, and rs isn't used again.
        const int index = rs ? rs->fieldIndex(caption) : -1;
        columns << (index >= 0 ? rs->field(index) : FieldInfo{caption, dbText, 0});
    }
    // Kept outside the inner block so that the hourglass ends there, before the message about a
    // search without matches.
    bool found = false;
    {
        Hourglass hourglass;
        // The set opens with its first screen; the rest of its keys arrive
        // from its worker, and the count with them.
        DatabaseMod::LoadRecordSet(source(), m_databaseName, m_tableName, m_orderByField, CreateSearchWhere(columns, text));
        // Drops the connection of an earlier search whose count hadn't arrived, so one completion
        // doesn't call ShowCount through two connections.
        ForgetPendingCount();
        LayTheGridOut();
        const RecordSet* foundSet = source().recordset();
        found = foundSet && !foundSet->isEmpty();
        // A set with all its keys can be counted now. Otherwise the heading goes back to having no
        // number, so the last search's count doesn't stand beside the new results.
        if (!foundSet || foundSet->keysComplete()) {
            ShowCount();
        } else {
            lblRecordsFound->setText(QStringLiteral("Records Found:"));
            // Having this window as its context, the connection ends with the window if the keys
            // arrive after it has closed.
            m_countPending = connect(&source(), &DataSource::keysCompleted, this, [this] { ShowCount(); });
        }
    }

    if (found) {
        grid().setCaption(QStringLiteral("These Records Contain:  ") + text);
        if (m_searchResultsLabel)
            m_searchResultsLabel->show();
        return;
    }
    MessageBox::MsgBox(QStringLiteral("        No records containing that search criteria were found."), 0,
                       QStringLiteral("Find Results"), QString(), 0, true, MessageBox::AlignLeft, MessageBox::Ordinary);
    // Goes back to the contents from before the first search, not to the matches of the search
    // before this one.
    RestoreOriginalRecordset();
}

// Disconnects first, so it runs once for each search that had to wait, and then reads the count
// from the source's present set. Without a set it shows 0.
void frmFind::ShowCount()
{
    ForgetPendingCount();
    const RecordSet* rs = source().recordset();
    lblRecordsFound->setText(QStringLiteral("Records Found:  ") + QString::number(rs ? rs->recordCount() : 0));
}

void frmFind::ForgetPendingCount()
{
    if (m_countPending)
        disconnect(m_countPending);
    // Clearing the handle makes a plain test of it mean that a count is still awaited.
    m_countPending = {};
}

void frmFind::cmdRestore_Click()
{
    try {
        withTrail(name("cmdRestore_Click"), QString(), [this] { RestoreOriginalRecordset(); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void frmFind::RestoreOriginalRecordset()
{
    withTrail(name("RestoreOriginalRecordset"), QString(), [this] {
        Hourglass hourglass;
        // The search's count is shown before its set goes.
        if (m_countPending)
            ShowCount();
        // Same table and order as a search, with the stored filter in place of the search
        // condition.
        DatabaseMod::LoadRecordSet(source(), m_databaseName, m_tableName, m_orderByField, m_originalWhere);
        LayTheGridOut();
        grid().setCaption(m_originalCaption);
        if (m_searchResultsLabel)
            m_searchResultsLabel->hide();
    });
}

// Runs after every load, for results and restored contents alike, so both appear with the same
// hidden columns and widths.
void frmFind::LayTheGridOut()
{
    if (!state().gShowMaintColumns)
        DatabaseMod::HideMaintColumns(grid(), m_dataFieldCount);
    DatabaseMod::SetGridCellWidths(grid(), m_cfg);
}

void frmFind::HelpForThisForm()
{
    try {
        withTrail(name("cmdHelp_Click"), QString(), [] { CodeMod::CallForHelp(state().helpFilePath, 21400); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

// QDialog's accept and reject both end here, so Escape and the close command get the same clean-up
// as any other way out.
void frmFind::done(int result)
{
    try {
        withTrail(name("Form_QueryUnload"), QString(), [this] {
            lower();
            CodeMod::CloseTheHelpWindow();
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // Stands after the catch block so that a failure while closing the help window is reported but
    // can't keep the modal window open.
    QDialog::done(result);
}

} // namespace Views
