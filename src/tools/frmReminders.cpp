/*
 * Shows a modal two-page window that lists, adds, changes and deletes dated reminders, with a
 * ReminderBook behind it for all reading and writing. Opening a row moves from the list page to
 * the date page; a successful save rebuilds the list and returns there. Calendar, boxes and list
 * are tied together by m_current, the key of the reminder in hand, and by m_adding, which makes a
 * save either add or change. The flag m_loading marks fills made by the program, so that m_changed
 * records only the user's typing. The book must exist before the list or the boxes are filled.
 */
#include "tools/frmReminders.h"

#include "msgbox/MessageBox.h"
#include "tools/Reminders.h"
#include "widgets/ToolWindow.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/MainWindow.h"
#include "grid/ChildWindow.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Personal {

namespace {

// Set at the end of the constructor and cleared in the destructor; DisplayForm reads it to refuse
// a second window.
frmReminders* g_instance = nullptr;

constexpr int PositionRole = Qt::UserRole;
// Rows carry the reminder's key because positions in the book can shift with each requery or
// deletion, while the key still finds the same reminder.
constexpr int KeyRole = Qt::UserRole + 1;
const QString AddNewText = QStringLiteral("[AddNew]");

// Builds the procedure name for the error trail: "cmdAccept_Click" becomes
// "frmReminders.cmdAccept_Click".
QString name(const char* procedure) { return QStringLiteral("frmReminders.") + QLatin1String(procedure); }

QString displayDate(const QDate& day) { return CodeMod::ShownDate(day); }

QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    // Buttons in a QDialog are auto-default unless told otherwise, and would then take over Enter
    // as the focus moves. Turning it off leaves Accept as the only button marked default.
    b->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(b);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* objectName, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(objectName));
    return l;
}

// Runs an event handler: a failure is shown with the handler's trail and
// the window stays as it is.
template <typename F>
void handle(const char* handler, F&& body)
{
    // Event handlers are called from Qt's event loop, and an exception must not travel through it,
    // so all of them end here.
    try {
        body();
    } catch (...) {
        Views::ShowHandlerError(name(handler));
    }
}

} // namespace

frmReminders::frmReminders(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmReminders"));
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));

    // The list page.
    fraListView = new QFrame(pages);
    fraListView->setObjectName(QStringLiteral("fraListView"));
    auto* listColumn = new QVBoxLayout(fraListView);
    listColumn->setContentsMargins(0, 0, 0, 0);
    lvwBox = new QTreeWidget(fraListView);
    lvwBox->setObjectName(QStringLiteral("lvwBox"));
    lvwBox->setRootIsDecorated(false);
    lvwBox->setAllColumnsShowFocus(true);
    lvwBox->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listColumn->addWidget(lvwBox);
    connect(lvwBox, &QTreeWidget::itemDoubleClicked, this, [this] { lvwBox_DblClick(); });
    pages->addWidget(fraListView);

    // The date page.
    fraCalendar = new QFrame(pages);
    fraCalendar->setObjectName(QStringLiteral("fraCalendar"));
    auto* grid = new QGridLayout(fraCalendar);
    grid->setContentsMargins(0, 0, 0, 0);
    calMain = new QCalendarWidget(fraCalendar);
    calMain->setObjectName(QStringLiteral("calMain"));
    calMain->setGridVisible(true);
    calMain->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The calendar fills column 0 over all four rows; labels stand in column 1, boxes in column 2,
    // and the buttons share row 3 under both.
    grid->addWidget(calMain, 0, 0, 4, 1);
    grid->addWidget(makeLabel(fraCalendar, "lblDate", QStringLiteral("Date")), 0, 1);
    txtReminderDate = new QLineEdit(fraCalendar);
    txtReminderDate->setObjectName(QStringLiteral("txtReminderDate"));
    // The date box only mirrors the calendar: it takes neither typing nor focus, so the calendar's
    // selected day is the one source of the date that SaveReminder stores.
    txtReminderDate->setReadOnly(true);
    txtReminderDate->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(txtReminderDate, 0, 2);
    grid->addWidget(makeLabel(fraCalendar, "lblTitle", QStringLiteral("Title")), 1, 1, Qt::AlignTop);
    rtfTitle = new QTextEdit(fraCalendar);
    rtfTitle->setObjectName(QStringLiteral("rtfTitle"));
    rtfTitle->setAcceptRichText(false);
    // Tab moves on to the next control instead of putting a tab character into the text.
    rtfTitle->setTabChangesFocus(true);
    // Limits the title to the height of about three lines: with a line spacing of 16 pixels the
    // box grows to 48 at most.
    rtfTitle->setMaximumHeight(rtfTitle->fontMetrics().lineSpacing() * 3);
    grid->addWidget(rtfTitle, 1, 2);
    grid->addWidget(makeLabel(fraCalendar, "lblSubject", QStringLiteral("Subject")), 2, 1, Qt::AlignTop);
    rtfSubject = new QTextEdit(fraCalendar);
    rtfSubject->setObjectName(QStringLiteral("rtfSubject"));
    rtfSubject->setAcceptRichText(false);
    rtfSubject->setTabChangesFocus(true);
    grid->addWidget(rtfSubject, 2, 2);
    auto* buttons = new QHBoxLayout;
    cmdAccept = makeButton(fraCalendar, "cmdAccept", QStringLiteral("&Accept"));
    cmdAccept->setDefault(true);
    cmdCancel = makeButton(fraCalendar, "cmdCancel", QStringLiteral("&Cancel"));
    cmdReset = makeButton(fraCalendar, "cmdReset", QStringLiteral("&Reset Date"));
    buttons->addWidget(cmdAccept);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdReset);
    grid->addLayout(buttons, 3, 1, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    pages->addWidget(fraCalendar);

    cmdHelp = makeButton(this, "cmdHelp", QStringLiteral("&Help"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdHelp);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(12, 32, 12, 12);
    body->addWidget(pages, 1);
    body->addLayout(bottom);

    connect(cmdAccept, &QPushButton::clicked, this, [this] { cmdAccept_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    // A day chosen by keyboard or mouse moves the date; a mouse click on a
    // day may also choose that day's reminder.
    connect(calMain, &QCalendarWidget::selectionChanged, this, [this] {
        if (!m_loading)
            calMain_AfterUpdate();
    });
    connect(calMain, &QCalendarWidget::clicked, this, [this] { calMain_Click(); });
    for (QTextEdit* box : {rtfTitle, rtfSubject})
        connect(box, &QTextEdit::textChanged, this, [this] {
            // Only edits to the two texts count as a change. Moving the date alone does not set
            // the flag, so Cancel then asks nothing.
            if (!m_loading)
                m_changed = true;
        });

    // The window sees keys before its controls.
    qApp->installEventFilter(this);
    MakeAdjustmentsToForm();
    g_instance = this;
}

// Defined here and not in the header because the unique_ptr member needs the complete ReminderBook
// type to delete it.
frmReminders::~frmReminders()
{
    qApp->removeEventFilter(this);
    // Clearing the pointer is what lets the next DisplayForm pass its check for a window already
    // showing.
    if (g_instance == this)
        g_instance = nullptr;
}

frmReminders* frmReminders::instance() { return g_instance; }

void frmReminders::MakeAdjustmentsToForm()
{
    CodeMod::SizeFromLayout(this);
}

// ---------------------------------------------------------------- opening

void frmReminders::DisplayForm()
{
    // Stays nullptr when the window is already open, since the check throws before anything is
    // built. The catch block and the delete then leave the open window alone.
    frmReminders* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The ''Reminders'' form can't be displayed."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Reminders window is already showing"));
            form = new frmReminders(MainWindow::instance());
            form->openWindow();
        }, true);
    } catch (...) {
        // The message comes up while the half-opened window may still be visible; the window is
        // hidden next and deleted below, on the same path as a normal close.
        MessageBox::DisplayErrorMessage(currentError());
        if (form)
            form->hide();
    }
    delete form;
}

// Prepares the window and then blocks in exec() until done() closes it. The book is created before
// SetFontAndLinkRTFBoxes and UpdateViewBox, which both use it without a check.
void frmReminders::openWindow()
{
    CodeMod::PlaceLabelControlBar(this, QStringLiteral("Reminders"));
    m_book = std::make_unique<ReminderBook>();
    SetCalendarTodaysDate();
    SetFontAndLinkRTFBoxes();
    CodeMod::CenterForm(this, 1.0);
    // Shown first, so that the list has its width when its columns are
    // sized from it.
    show();
    CodeMod::AddColumnsToViewBox(lvwBox, {QStringLiteral("Date"), 20, QStringLiteral("Title"), 80});
    UpdateViewBox(1);
    lvwBox->setFocus();
    exec();
}

void frmReminders::CheckForDueReminders()
{
    bool due = false;
    try {
        withTrail(name("CheckForDueReminders"), QStringLiteral("The status of the ''reminders'' could not be verified."),
                  [&] { due = ReminderIsDueOn(CodeMod::Today()); }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        // When the check itself fails, the window is not opened. DisplayForm is called outside the
        // try block because it catches and shows its own failures.
        return;
    }
    if (due)
        DisplayForm();
}

void frmReminders::SetFontAndLinkRTFBoxes()
{
    withTrail(name("SetFontAndLinkRTFBoxes"), QString(), [this] {
        // The boxes take no more text than the database fields are sized for, so the limits are
        // read from the book and not written here.
        CodeMod::LimitTextLength(rtfTitle, m_book->fieldSize("TitleField"));
        CodeMod::LimitTextLength(rtfSubject, m_book->fieldSize("SubjectField"));
        const int position = m_book->positionOf(m_current);
        if (position >= 0)
            showBoxes(m_book->title(position), m_book->subject(position));
        m_changed = false;
    });
}

// ---------------------------------------------------------------- the list

void frmReminders::UpdateViewBox(int rowToSelect)
{
    withTrail(name("UpdateViewBox"), QString(), [&] {
        m_book->requery();
        const int count = m_book->count();
        lvwBox->clear();
        for (int i = 0; i < count; ++i) {
            auto* item = new QTreeWidgetItem(lvwBox);
            item->setText(0, displayDate(m_book->date(i)).trimmed());
            item->setText(1, m_book->title(i).trimmed());
            item->setData(0, PositionRole, i);
            item->setData(0, KeyRole, m_book->key(i));
        }
        // Opening and deleting recognise this row by its being last, not by its text. Nothing may
        // be appended after it, and the list must not be sorted by the widget.
        auto* addNew = new QTreeWidgetItem(lvwBox);
        addNew->setText(0, AddNewText);
        addNew->setText(1, AddNewText);
        addNew->setData(0, PositionRole, count);
        addNew->setData(0, KeyRole, qint64(0));
        // With 3 reminders the valid rows are 1 to 4: a request for 0 selects index 0, and one for
        // 9 selects index 3, the "[AddNew]" row. The list is never empty, so an item is always
        // found.
        QTreeWidgetItem* selected = lvwBox->topLevelItem(qBound(1, rowToSelect, count + 1) - 1);
        lvwBox->setCurrentItem(selected);
        lvwBox->scrollToItem(selected);
        showListPage();
    });
}

// Opens the current row on the date page; a double click and Enter in the list both come here. The
// last row starts a new reminder on today's date with empty boxes, any other row loads its
// reminder.
void frmReminders::lvwBox_DblClick()
{
    handle("lvwBox_DblClick", [this] {
        QTreeWidgetItem* item = lvwBox->currentItem();
        if (!item || lvwBox->topLevelItemCount() == 0)
            return;
        const bool last = lvwBox->indexOfTopLevelItem(item) == lvwBox->topLevelItemCount() - 1;
        if (last) {
            m_adding = true;
            m_current = 0;
            SetCalendarTodaysDate();
            ShowCalendarDate();
            showBoxes(QString(), QString());
        } else {
            m_adding = false;
            // The list may be older than the data, so the key is looked up afresh. A reminder no
            // longer found raises an error before showDatePage, and the list page stays in front.
            m_book->requery();
            const qint64 key = item->data(0, KeyRole).toLongLong();
            const int position = m_book->positionOf(key);
            if (position < 0)
                throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
            m_current = key;
            PresetCalendar(m_book->date(position));
            ShowCalendarDate();
            showBoxes(m_book->title(position), m_book->subject(position));
        }
        showDatePage();
        calMain->setFocus();
        // Cancelling or closing the date page can leave the flag set from an abandoned edit; each
        // opened row must start unchanged, or calendar clicks would ask about changes nobody made.
        m_changed = false;
    });
}

// ---------------------------------------------------------------- the date page

void frmReminders::SetCalendarTodaysDate() { PresetCalendar(CodeMod::Today()); }

// Selects a day without setting off the load that a user's choice causes: setSelectedDate emits
// selectionChanged at once, and the handler stays idle while m_loading is set. The date box is not
// updated, so callers that need it follow with ShowCalendarDate. An invalid day becomes today.
void frmReminders::PresetCalendar(const QDate& day)
{
    m_loading = true;
    calMain->setSelectedDate(day.isValid() ? day : CodeMod::Today());
    m_loading = false;
}

void frmReminders::ShowCalendarDate() { txtReminderDate->setText(displayDate(calMain->selectedDate())); }

// setPlainText emits textChanged just as typing does; the flag around both calls keeps a fill from
// counting as the user's change.
void frmReminders::showBoxes(const QString& title, const QString& subject)
{
    m_loading = true;
    rtfTitle->setPlainText(title);
    rtfSubject->setPlainText(subject);
    m_loading = false;
}

// The rule for typed text: a calendar step never loads a reminder over
// texts the user has changed. Keys (and any change of the selected day)
// only move the date being edited then; a mouse click on a day that holds
// another reminder asks the window's "Data changed" question first.
void frmReminders::calMain_AfterUpdate()
{
    handle("calMain_Click", [this] {
        ShowCalendarDate();
        if (!m_changed)
            loadFirstReminderOn(calMain->selectedDate());
    });
}

// Runs after the calendar has already moved, so selectedDate is the day clicked. Example: a
// changed reminder of the 5th is open and the 12th, which holds another, is clicked. Yes sets the
// calendar back to the 5th and saves there; No drops the typed text and loads the reminder of the
// 12th.
void frmReminders::calMain_Click()
{
    handle("calMain_Click", [this] {
        ShowCalendarDate();
        const QDate day = calMain->selectedDate();
        if (!m_changed) {
            loadFirstReminderOn(day);
            return;
        }
        m_book->requery();
        // No question is needed when the day has no reminder or its first one is already in hand:
        // nothing would be loaded over the text, and the click merely moves the date.
        const int position = m_book->firstOn(day);
        if (position < 0 || m_book->key(position) == m_current)
            return;
        const int answer = MessageBox::MsgBox(QStringLiteral("       Data changed. ''Accept'' the changes?"), MessageBox::vbYesNo,
                                              QStringLiteral("Reminders"));
        if (answer == MessageBox::vbYes) {
            // The changes are saved on the day they had before the click.
            PresetCalendar(m_dateBeforeClick.isValid() ? m_dateBeforeClick : day);
            ShowCalendarDate();
            SaveReminder();
            // Returns whether or not the save went through. If the boxes fail their check, the
            // date page stays with the typed text and the earlier date.
            return;
        }
        loadFirstReminderOn(day);
        m_changed = false;
    });
}

void frmReminders::loadFirstReminderOn(const QDate& day)
{
    m_book->requery();
    const int position = m_book->firstOn(day);
    // A day without a reminder leaves the reminder being worked on and the
    // boxes as they are: Accept then gives it the day chosen.
    if (position < 0)
        return;
    m_current = m_book->key(position);
    showBoxes(m_book->title(position), m_book->subject(position));
}

// An empty message from BoxCheckMessage means that both texts are acceptable; otherwise the
// message is shown and the caller must not save.
bool frmReminders::BoxesAreFilled()
{
    const QString message = BoxCheckMessage(rtfTitle->toPlainText(), rtfSubject->toPlainText());
    if (message.isEmpty())
        return true;
    MessageBox::MsgBox(message, MessageBox::vbOKOnly | MessageBox::vbMsgBoxHelpButton, QStringLiteral("Reminders Data"),
                       state().helpFilePath, 8210);
    return false;
}

// Saves the boxes under the calendar's selected day and returns to the list page through
// UpdateViewBox. False means the boxes failed their check and nothing was written. A database
// failure is thrown to the calling handler, and m_changed stays set because it is cleared last.
bool frmReminders::SaveReminder()
{
    if (!BoxesAreFilled())
        return false;
    const QDate day = calMain->selectedDate();
    const QString title = rtfTitle->toPlainText();
    const QString subject = rtfSubject->toPlainText();
    qint64 saved = 0;
    if (m_adding) {
        m_book->requery();
        saved = m_book->add(day, title, subject);
    } else {
        // Key 0 stands for no reminder, so there is nothing to change.
        if (m_current == 0)
            throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
        m_book->change(m_current, day, title, subject);
        saved = m_current;
    }
    // UpdateViewBox requeries too, but its argument is worked out before it runs, so positionOf
    // needs fresh data here. A reminder at position 4 gives row 5; a negative position ends up at
    // row 1.
    m_book->requery();
    // The row of the reminder just saved, wherever its day puts it.
    UpdateViewBox(m_book->positionOf(saved) + 1);
    m_changed = false;
    return true;
}

void frmReminders::cmdAccept_Click()
{
    handle("cmdAccept_Click", [this] { SaveReminder(); });
}

void frmReminders::cmdCancel_Click()
{
    handle("cmdCancel_Click", [this] {
        // The question comes only when there is text to lose: if both boxes have been emptied,
        // Cancel goes straight back to the list.
        if (m_changed && (!rtfTitle->toPlainText().isEmpty() || !rtfSubject->toPlainText().isEmpty())) {
            const int answer = MessageBox::MsgBox(QStringLiteral("       Data changed. ''Accept'' the changes?"), MessageBox::vbYesNo,
                                                  QStringLiteral("Reminders"));
            if (answer == MessageBox::vbYes) {
                SaveReminder();
                // The list page is not forced here: a successful save has shown it already, and a
                // failed box check must leave the user on the date page.
                return;
            }
        }
        showListPage();
    });
}

void frmReminders::cmdReset_Click()
{
    handle("cmdReset_Click", [this] {
        SetCalendarTodaysDate();
        ShowCalendarDate();
        calMain->setFocus();
    });
}

void frmReminders::cmdHelp_Click()
{
    handle("cmdHelp_Click", [this] { HelpForThisForm(); });
}

void frmReminders::HelpForThisForm()
{
    withTrail(name("HelpForThisForm"), QStringLiteral("The Instruction Book for this form can't be displayed."),
              [this] { CodeMod::CallForHelp(state().helpFilePath, datePageShowing() ? 8210 : 22300); });
}

// ---------------------------------------------------------------- deleting

void frmReminders::DeleteReminder()
{
    handle("DeleteReminder", [this] {
        QTreeWidgetItem* item = lvwBox->currentItem();
        if (!item)
            return;
        // Taken before the deletion, since the row number is needed afterwards to remove the item
        // and to choose its neighbour.
        const int row = lvwBox->indexOfTopLevelItem(item);
        if (row == lvwBox->topLevelItemCount() - 1) {
            MessageBox::MsgBox(QStringLiteral("       Can't delete the ''AddNew'' row."), MessageBox::vbOKOnly | MessageBox::vbMsgBoxHelpButton,
                               QStringLiteral("Reminders"), state().helpFilePath, 8220);
            return;
        }
        const int answer = MessageBox::MsgBox(QStringLiteral("       Do you want to permanently delete this reminder?"),
                                              MessageBox::vbYesNo | MessageBox::vbDefaultButton2 | MessageBox::vbMsgBoxHelpButton,
                                              QStringLiteral("Caution"), state().helpFilePath, 22300);
        if (answer != MessageBox::vbYes)
            return;
        // The reminder goes first: a row leaves the list only when its
        // reminder has left the database.
        m_book->remove(item->data(0, KeyRole).toLongLong());
        // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
        delete lvwBox->takeTopLevelItem(row);
        // The row that moved up is selected. Deleting index 2 of 4 rows leaves 3, and index 2 is
        // now the "[AddNew]" row.
        lvwBox->setCurrentItem(lvwBox->topLevelItem(qMin(row, lvwBox->topLevelItemCount() - 1)));
    });
}

// ---------------------------------------------------------------- pages, keys, closing

bool frmReminders::datePageShowing() const { return pages->currentWidget() == fraCalendar; }

void frmReminders::showListPage()
{
    pages->setCurrentWidget(fraListView);
    cmdAccept->setDefault(false);
    lvwBox->setFocus();
}

void frmReminders::showDatePage()
{
    pages->setCurrentWidget(fraCalendar);
    cmdAccept->setDefault(true);
}

// Returns true when the key has been used up, which makes eventFilter withhold it from the
// control. F1 works on both pages, the other keys depend on the page and the target.
bool frmReminders::handleKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers)
{
    // Drops modifiers such as the keypad's: Enter on the number pad carries KeypadModifier and
    // would otherwise fail the NoModifier tests below.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_F1) {
        cmdHelp_Click();
        return true;
    }
    // The key may be addressed to the tree or to a widget inside it, so both count as the list.
    const bool inList = target == lvwBox || lvwBox->isAncestorOf(target);
    if (inList && !datePageShowing()) {
        if ((key == Qt::Key_Delete && mods == Qt::NoModifier) || (key == Qt::Key_D && mods == Qt::ControlModifier)) {
            DeleteReminder();
            return true;
        }
        // The keyboard's way to open a row.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
            lvwBox_DblClick();
            return true;
        }
    }
    // Enter on the date page is the default button's, unless another
    // button has the focus.
    if (datePageShowing() && (key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier
        && !qobject_cast<QPushButton*>(target)) {
        // This includes the title and subject boxes, where plain Enter saves instead of starting a
        // new line. Enter with Shift, Ctrl or Alt is passed on.
        cmdAccept_Click();
        return true;
    }
    return false;
}

bool frmReminders::eventFilter(QObject* watched, QEvent* event)
{
    // The day selected when a mouse button goes down on the calendar: the
    // day a click's "Data changed" question saves the changes on.
    if (event->type() == QEvent::MouseButtonPress) {
        // The filter runs before the calendar handles the press, so selectedDate is still the old
        // day here; by the time clicked arrives it would be too late to read it.
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && calMain->isAncestorOf(target))
            m_dateBeforeClick = calMain->selectedDate();
    }
    if (event->type() == QEvent::KeyPress) {
        auto* target = qobject_cast<QWidget*>(watched);
        // Being installed on the application, the filter sees events for every object. Keys for
        // other windows, such as a message box, and for objects that are not widgets are passed
        // over.
        if (target && (target == this || isAncestorOf(target))) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (handleKey(target, key->key(), key->modifiers()))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Escape and closing the window both reach this through QDialog::reject, so on the date page the
// first one only goes back and a second one closes. Typed changes are not asked about on this way.
void frmReminders::done(int result)
{
    // Closing from the date page returns to the list page.
    if (datePageShowing()) {
        showListPage();
        return;
    }
    try {
        CodeMod::CloseTheHelpWindow();
    } catch (...) {
        // A failure to close the help window is shown but does not keep this window open.
        Views::ShowHandlerError(name("Form_Unload"));
    }
    // Override cursors are stacked, so one restore may not be enough; the loop runs until none is
    // left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::done(result);
}

} // namespace Personal
