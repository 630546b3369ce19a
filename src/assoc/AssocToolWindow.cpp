/*
 * Base for modal, frameless association windows. The constructor builds the title strip and exit
 * button; a derived window then adds its controls through the make functions, sizes itself with
 * MakeAdjustmentsToForm and finishes with PlaceTitleAndCentre. The exit button goes through reject
 * to done, where the help window is closed and the pointer restored before the dialog ends. Errors
 * from help and from closing are shown here and not passed on to Qt's event handling.
 */
#include "assoc/AssocToolWindow.h"

#include "msgbox/MessageBox.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "grid/DatabaseMod.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>

namespace Assoc {

namespace {
const QColor Grey(128, 128, 128);
const QColor LightYellow(255, 255, 128);
const QColor DarkGrey(64, 64, 64);
} // namespace

AssocToolWindow::AssocToolWindow(const QString& objectName, int helpContext, const QString& helpSentence, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_helpContext(helpContext), m_helpSentence(helpSentence)
{
    setObjectName(objectName);
    setModal(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Grey);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);

    lblControlBar = new QLabel(this);
    lblControlBar->setObjectName(QStringLiteral("lblControlBar"));
    lblControlBar->setFrameShape(QFrame::Box);
    lblControlBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette strip = lblControlBar->palette();
    strip.setColor(QPalette::WindowText, DarkGrey);
    strip.setColor(QPalette::Window, LightYellow);
    lblControlBar->setPalette(strip);
    lblControlBar->setAutoFillBackground(true);

    cmdExit = new QPushButton(QStringLiteral("X"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Without auto-default, and with no focus, the button is neither pressed by Enter nor reached
    // by Tab.
    cmdExit->setAutoDefault(false);
    cmdExit->setFocusPolicy(Qt::NoFocus);
    cmdExit->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,255,128); color: rgb(64,64,64);"
                                          " border: 1px solid rgb(64,64,64); }"));
    // QDialog::reject calls the virtual done, so the clean-up there also runs for this button.
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    CodeMod::InstallTitleStripDrag(this, lblControlBar);
}

QString AssocToolWindow::procedure(const char* name) const
{
    return objectName() + QLatin1Char('.') + QLatin1String(name);
}

void AssocToolWindow::MakeAdjustmentsToForm(int valueCount, const std::function<void(const QList<double>&)>& apply)
{
    CodeMod::ApplyLayout(this, valueCount, [&](const QList<double>& v) {
        // The height comes first in the layout rows, the width second. The callback receives the
        // whole list, not a shortened one, so its own values start at index 2. It may be empty
        // when only the size matters.
        setFixedSize(CodeMod::TwipsToPixelsX(v[1]), CodeMod::TwipsToPixelsY(v[0]));
        if (apply)
            apply(v);
    });
}

void AssocToolWindow::PlaceTitleAndCentre(const QString& title)
{
    // Centring depends on the window's size, so MakeAdjustmentsToForm has to run before this.
    CodeMod::PlaceLabelControlBar(this, title);
    CodeMod::CenterForm(this, 1.0);
}

int AssocToolWindow::RowOfRecordNumber(Views::DataSource& source, const QString& recordNumber)
{
    int row = -1;
    // The -1 set above never reaches the caller as a "not found" mark, because a failed search
    // throws instead.
    if (!DatabaseMod::LocateFirstRecord(source, recordNumber, QStringLiteral("Record Number"), &row))
        throw QbxError(QbxError::NoCurrentRecord, QbxError::standardDescription(QbxError::NoCurrentRecord));
    return row;
}

QPushButton* AssocToolWindow::makeButton(const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(button);
    return button;
}

QLabel* AssocToolWindow::makeCaption(const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(objectName);
    CodeMod::SetFontBold(label, 1);
    return label;
}

QComboBox* AssocToolWindow::makePickList(const QString& objectName)
{
    auto* list = new QComboBox(this);
    list->setObjectName(objectName);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    // Qt gives an editable combo box a completer by default; removing it stops typed letters from
    // being completed to an entry.
    list->setCompleter(nullptr);
    connect(list->lineEdit(), &QLineEdit::textEdited, list, [list] {
        // textEdited fires for the user's typing but not for text set by code, so putting the text
        // back doesn't call this again. The blocker also keeps the list from signalling the
        // correction. With "Poetry" chosen, typing an "x" brings back "Poetry"; with nothing
        // chosen (index -1) the box is emptied.
        const QSignalBlocker block(list);
        list->setEditText(list->currentIndex() >= 0 ? list->itemText(list->currentIndex()) : QString());
    });
    return list;
}

QLabel* AssocToolWindow::makeDisplay(const QString& objectName, QWidget* buddy)
{
    auto* label = new QLabel(this);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps Qt from reading record text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMargin(4);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; }"));
    // A label with a buddy reads "&&" as one ampersand; the detail texts
    // have every ampersand doubled, so none of them becomes a shortcut.
    label->setBuddy(buddy ? buddy : cmdExit);
    return label;
}

void AssocToolWindow::HelpForThisForm()
{
    try {
        // withTrail gets this window's procedure name and the help sentence for the error; the
        // handler then shows the result, so a key press never lets an exception out into Qt.
        withTrail(procedure("HelpForThisForm"), m_helpSentence,
                  [this] { CodeMod::CallForHelp(state().helpFilePath, m_helpContext); });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
}

void AssocToolWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        HelpForThisForm();
        event->accept();
        return;
    }
    // Other keys keep QDialog's handling, including Escape, which rejects the dialog and so also
    // ends in done.
    QDialog::keyPressEvent(event);
}

void AssocToolWindow::done(int result)
{
    // A failure in this step is reported, but closing still goes on; otherwise a help problem
    // could keep the modal window open.
    try {
        withTrail(procedure("Form_QueryUnload"), QString(), [this] {
            lower();
            CodeMod::CloseTheHelpWindow();
        });
    } catch (...) {
        MessageBox::DisplayErrorMessage(currentError());
    }
    // Qt stacks override cursors, and this removes one level only. The check leaves the pointer
    // alone when no override is set.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // Comes last because it hides the dialog and ends a running exec with this result.
    QDialog::done(result);
}

} // namespace Assoc
