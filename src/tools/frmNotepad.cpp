/*
 * Shows the notepad as a modal window: a text box over one file, a toolbar, a calendar and two
 * buttons that append the chosen date. DisplayForm builds the window, openWindow loads the file
 * and runs the modal loop, and the window is deleted once that loop ends. Toolbar clicks and the
 * keys caught by eventFilter lead to the same save, undo, redo, print and help actions. m_changed
 * ties them together: the first edit sets it, loading and a successful save clear it, and done()
 * asks about saving while it is set.
 */
#include "tools/frmNotepad.h"

#include "msgbox/MessageBox.h"
#include "tools/Notepad.h"
#include "widgets/ToolWindow.h"
#include "print/PrintMod.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/MainWindow.h"
#include "grid/ChildWindow.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>

namespace Personal {

namespace {

// The one open window, or nullptr. The constructor sets it, the destructor clears it, and
// DisplayForm refuses a second window by it.
frmNotepad* g_instance = nullptr;
const QString Unmodified = QStringLiteral("  (Unmodified)");

QString name(const char* procedure) { return QStringLiteral("frmNotepad.") + QLatin1String(procedure); }

// Runs the body of an event handler and shows whatever it throws, since an exception must not
// travel out through Qt's event loop. The handler's name goes into the report.
template <typename F>
void handle(const char* handler, F&& body)
{
    try {
        body();
    } catch (...) {
        Views::ShowHandlerError(name(handler));
    }
}

} // namespace

frmNotepad::frmNotepad(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmNotepad"));
    CodeMod::BuildToolWindowFrame(this, lblControlBar, cmdExit);

    tlbNotepad = new QToolBar(this);
    tlbNotepad->setObjectName(QStringLiteral("tlbNotepad"));
    tlbNotepad->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tlbNotepad->setAutoFillBackground(true);
    // The key serves as caption, tool tip, object name and click argument at once. button() finds
    // an action by it and tlbNotepad_ButtonClick compares against it, so a changed key has to be
    // changed there too.
    const struct {
        const char* key;
        const char* theme;
        QStyle::StandardPixmap fallback;
    } buttons[] = {{"Save", "document-save", QStyle::SP_DialogSaveButton},
                   {"Undo", "edit-undo", QStyle::SP_ArrowBack},
                   {"Redo", "edit-redo", QStyle::SP_ArrowForward},
                   {"Print", "document-print", QStyle::SP_FileIcon},
                   {"Help", "help-contents", QStyle::SP_DialogHelpButton}};
    for (const auto& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a = tlbNotepad->addAction(QIcon::fromTheme(QString::fromLatin1(b.theme), style()->standardIcon(b.fallback)), key);
        a->setObjectName(key);
        a->setData(key);
        a->setToolTip(key);
        // The key is captured by value because the loop's variable is gone by the time of a click.
        connect(a, &QAction::triggered, this, [this, key] { tlbNotepad_ButtonClick(key); });
    }

    rtfBox = new QTextEdit(this);
    rtfBox->setObjectName(QStringLiteral("rtfBox"));
    // Plain text only: pasted formatting is dropped.
    rtfBox->setAcceptRichText(false);
    connect(rtfBox, &QTextEdit::textChanged, this, [this] { rtfBox_Change(); });

    calMain = new QCalendarWidget(this);
    calMain->setObjectName(QStringLiteral("calMain"));
    calMain->setGridVisible(true);
    calMain->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calMain->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);

    const QString captions[] = {QStringLiteral("&Day-Date"), QStringLiteral("Da&te")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(captions[i], this);
        b->setObjectName(QStringLiteral("cmdInsertDate(%1)").arg(i));
        // Push buttons in a dialog are auto-default unless told otherwise, and Return pressed in
        // another control could then insert a date.
        b->setAutoDefault(false);
        CodeMod::ApplyCommandButtonDefaults(b);
        cmdInsertDate[size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { cmdInsertDate_Click(i); });
    }

    // The filter sits on the application, so key presses are seen before the text box or the
    // calendar can act on them. eventFilter picks out those meant for this window.
    qApp->installEventFilter(this);
    MakeAdjustmentsToForm();
    // Set last, so that a constructor that throws leaves instance() at nullptr.
    g_instance = this;
}

frmNotepad::~frmNotepad()
{
    qApp->removeEventFilter(this);
    if (g_instance == this)
        g_instance = nullptr;
}

frmNotepad* frmNotepad::instance() { return g_instance; }

QAction* frmNotepad::button(const QString& key) const { return tlbNotepad->findChild<QAction*>(key); }

void frmNotepad::MakeAdjustmentsToForm()
{
    // The layout values hold the height first and the width second, in twips.
    CodeMod::ApplyLayout(this, LayoutValueCount, [this](const QList<double>& v) {
        resize(CodeMod::TwipsToPixelsX(v[1]), CodeMod::TwipsToPixelsY(v[0]));
    });
}

// The toolbar under the title strip and the text under the toolbar, both
// as wide as the window less the right-hand 3100 twips, which hold the
// calendar and the date buttons.
void frmNotepad::placeControls()
{
    const int right = CodeMod::TwipsToPixelsX(3100);
    const int top = lblControlBar->geometry().bottom() + 1;
    const int toolbarHeight = tlbNotepad->sizeHint().height();
    // The qMax calls here and below keep a very small window from giving a control a negative
    // size.
    tlbNotepad->setGeometry(CodeMod::TwipsToPixelsX(20), top, qMax(0, width() - right), toolbarHeight);
    const int boxTop = tlbNotepad->geometry().bottom() + 1 + CodeMod::TwipsToPixelsY(40);
    const int boxLeft = CodeMod::TwipsToPixelsX(40);
    rtfBox->setGeometry(boxLeft, boxTop, qMax(0, width() - right - boxLeft),
                        qMax(0, height() - boxTop - CodeMod::TwipsToPixelsY(60)));
    const int calendarLeft = width() - right + CodeMod::TwipsToPixelsX(100);
    // The calendar has 100 twips free on either side: 3100 less 200 leaves it 2900 wide.
    const int calendarWidth = right - CodeMod::TwipsToPixelsX(200);
    // The 100 taken off here is in pixels, not twips. It leaves room below the calendar for the
    // date buttons when the window is low.
    const int calendarHeight = qMin(calMain->sizeHint().height(), qMax(0, height() - boxTop - 100));
    calMain->setGeometry(calendarLeft, boxTop, calendarWidth, calendarHeight);
    int y = calMain->geometry().bottom() + CodeMod::TwipsToPixelsY(120);
    for (QPushButton* b : cmdInsertDate) {
        b->setGeometry(calendarLeft, y, calendarWidth, b->height());
        y += b->height() + CodeMod::TwipsToPixelsY(80);
    }
}

void frmNotepad::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The layout starts from the strip's bottom edge, so nothing is placed while the strip has no
    // text yet. openWindow makes the first placement itself.
    if (lblControlBar && !lblControlBar->text().isEmpty())
        placeControls();
}

// ---------------------------------------------------------------- opening

void frmNotepad::DisplayForm()
{
    // Stays nullptr when a notepad is already open, so the clean-up below touches just the window
    // made by this call and leaves the open one alone.
    frmNotepad* form = nullptr;
    try {
        withTrail(name("DisplayForm"), QStringLiteral("The ''Notepad'' can't be shown."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The Notepad is already showing"));
            form = new frmNotepad(MainWindow::instance());
            form->openWindow();
        }, true);
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
        // hide() doesn't pass through done(), so no question about saving follows the error
        // message.
        if (form)
            form->hide();
    }
    delete form;
}

// The strip comes first because placeControls measures from it, and GetDataFromTheFile then
// replaces its text with the path. exec() returns when the window has closed.
void frmNotepad::openWindow()
{
    CodeMod::PlaceLabelControlBar(this, QStringLiteral("Notepad"));
    placeControls();
    GetDataFromTheFile();
    calMain->setSelectedDate(CodeMod::Today());
    CodeMod::CenterForm(this, 1.0);
    rtfBox->setFocus();
    exec();
}

void frmNotepad::GetDataFromTheFile()
{
    withTrail(name("GetDataFromTheFile"), QString(), [this] {
        CodeMod::ConfirmOrCreateFolder(CodeMod::CreateDataFolderPathname(QString()));
        m_path = NotepadFilePath();
        // setPlainText emits textChanged; while this flag is set, rtfBox_Change doesn't take the
        // loaded text for an edit. Without a file the box stays empty and the strip keeps its
        // first text.
        m_loading = true;
        const std::optional<QString> text = ReadNotepadFile(m_path);
        if (text) {
            rtfBox->setPlainText(*text);
            setStrip(m_path + Unmodified);
        }
        m_loading = false;
        PrintMod::SetRTFBoxFont(rtfBox);
        // Cleared after the text and the font are set, so that nothing done while opening makes
        // done() ask about saving.
        rtfBox->document()->setModified(false);
        m_changed = false;
    });
}

// The two leading blanks are for the strip alone; the window title gets the text without them.
void frmNotepad::setStrip(const QString& text)
{
    lblControlBar->setText(QStringLiteral("  ") + text);
    setWindowTitle(text);
}

// ---------------------------------------------------------------- the text

void frmNotepad::rtfBox_Change()
{
    // Only the first edit after loading or saving does anything: it takes the "(Unmodified)" mark
    // off the strip. Undoing that edit doesn't bring the mark back, as undo is a change of the
    // text too.
    if (m_loading || m_changed)
        return;
    setStrip(m_path);
    m_changed = true;
}

bool frmNotepad::SaveDataToTheFile()
{
    return withTrail(name("SaveDataToTheFile"), QStringLiteral("The ''Notepad'' text wasn't saved."), [this] {
        try {
            WriteNotepadFile(m_path, PlainTextOf(*rtfBox->document()));
        } catch (...) {
            // After a failed write the text counts as changed even if nothing was typed, so
            // closing asks about it. The exception goes on to withTrail for the report.
            setStrip(m_path);
            m_changed = true;
            throw;
        }
        setStrip(m_path + Unmodified);
        m_changed = false;
        return true;
    });
}

void frmNotepad::PrintData()
{
    withTrail(name("PrintData"), QStringLiteral("The ''Notepad'' couldn't be printed."), [this] { PrintMod::PrintRTF(rtfBox); });
}

void frmNotepad::HelpForThisForm()
{
    withTrail(name("HelpForThisForm"), QStringLiteral("The Instruction Book for this form can't be displayed."),
              [] { CodeMod::CallForHelp(state().helpFilePath, 22100); });
}

void frmNotepad::tlbNotepad_ButtonClick(const QString& key)
{
    handle("tlbNotepad_ButtonClick", [this, &key] {
        if (key == QLatin1String("Save"))
            SaveDataToTheFile();
        else if (key == QLatin1String("Undo"))
            rtfBox->undo();
        else if (key == QLatin1String("Redo"))
            rtfBox->redo();
        else if (key == QLatin1String("Print"))
            PrintData();
        else if (key == QLatin1String("Help"))
            HelpForThisForm();
    });
    returnToTheText();
}

void frmNotepad::cmdInsertDate_Click(int index)
{
    handle("cmdInsertDate_Click", [this, index] {
        // Button 0 adds the weekday, button 1 doesn't. With 8 January 2001 selected they append "
        // Monday, Jan 08, 2001" and " Jan 08, 2001".
        const QString date = NotepadDateText(calMain->selectedDate(), index == 0);
        // At the end of the text, wherever the cursor stands.
        QTextCursor end(rtfBox->document());
        end.movePosition(QTextCursor::End);
        // One edit, undone in one step.
        end.beginEditBlock();
        end.insertText(date);
        end.endEditBlock();
        // Moves the visible caret to the end as well, so returnToTheText scrolls to the new date.
        rtfBox->setTextCursor(end);
    });
    returnToTheText();
}

// After any of the window's buttons the keyboard is back in the text, at its
// caret: a button that kept it would take the next key typed (a space
// presses a push button again).
void frmNotepad::returnToTheText()
{
    rtfBox->setFocus(Qt::OtherFocusReason);
    rtfBox->ensureCursorVisible();
}

// ---------------------------------------------------------------- keys, closing

bool frmNotepad::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Other modifier bits, such as the keypad's, are dropped before comparing. Shift or Alt
    // together with Ctrl matches nothing, so Ctrl+Shift+S isn't a save.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_F1 && mods == Qt::NoModifier) {
        handle("Form_KeyDown", [this] { HelpForThisForm(); });
        return true;
    }
    if (mods != Qt::ControlModifier)
        return false;
    switch (key) {
    case Qt::Key_P:
        handle("Form_KeyDown", [this] {
            // Blanks and empty lines count as text here; the notice comes only when the box holds
            // no character at all.
            if (PlainTextOf(*rtfBox->document()).isEmpty())
                MessageBox::MsgBox(QStringLiteral("There is nothing to print."), MessageBox::vbOKOnly, QString());
            else
                PrintData();
        });
        return true;
    case Qt::Key_U:
        rtfBox->undo();
        return true;
    case Qt::Key_R:
        rtfBox->redo();
        return true;
    case Qt::Key_S:
        handle("Form_KeyDown", [this] { SaveDataToTheFile(); });
        return true;
    default:
        return false;
    }
}

bool frmNotepad::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* target = qobject_cast<QWidget*>(watched);
        // isAncestorOf is true only within the same window, so keys typed in a message box opened
        // over the notepad pass through untouched.
        if (target && (target == this || isAncestorOf(target))) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (handleKey(key->key(), key->modifiers()))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Escape and the window's close request both arrive here through QDialog::reject, so the question
// about saving covers them too. Returning without calling QDialog::done keeps the window open.
void frmNotepad::done(int result)
{
    // A second request to close while the question is still showing is ignored, so it can't be
    // asked twice.
    if (m_closing)
        return;
    if (m_changed) {
        m_closing = true;
        // Starts as Cancel, the answer that loses nothing; the box's third button, Cancel, is its
        // default for the same result.
        int answer = MessageBox::vbCancel;
        try {
            answer = MessageBox::MsgBox(QStringLiteral("Text changed.  Save file?"), MessageBox::vbYesNoCancel | MessageBox::vbDefaultButton3,
                                        QStringLiteral("Notepad"));
            // A text that couldn't be saved keeps the window open with it.
            if (answer == MessageBox::vbYes && !SaveDataToTheFile())
                answer = MessageBox::vbCancel;
        } catch (...) {
            Views::ShowHandlerError(name("Form_QueryUnload"));
            answer = MessageBox::vbCancel;
        }
        m_closing = false;
        // Yes gets past this only after a successful save; No goes on and drops the changes.
        if (answer != MessageBox::vbYes && answer != MessageBox::vbNo)
            return;
    }
    try {
        CodeMod::CloseTheHelpWindow();
    } catch (...) {
        // A help window that can't be closed is reported but doesn't stop the notepad from
        // closing.
        Views::ShowHandlerError(name("Form_Unload"));
    }
    // Override cursors are stacked for the whole application, so each one is taken off until none
    // is left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::done(result);
}

} // namespace Personal
