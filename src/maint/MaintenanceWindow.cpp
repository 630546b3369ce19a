/*
 * Builds the common frame of the maintenance dialogs and closes the program's record windows
 * before work on the data files. The constructor makes the title strip, the list and the button
 * row; a derived window adds its buttons, has the form sized, and only then sets the columns,
 * whose widths need the list's real size. Closing with the X button goes through done, which
 * closes the help window and clears the waiting pointer. Apart from the dialog, one process-wide
 * hook can stop a change to the data files before it begins.
 */
#include "maint/MaintenanceWindow.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "widgets/MainWindow.h"
#include "grid/ChildWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Maintenance {

MaintenanceWindow::MaintenanceWindow(const QString& objectName, int helpTopic)
    : QDialog(MainWindow::instance(), Qt::Dialog | Qt::FramelessWindowHint), m_helpTopic(helpTopic)
{
    setObjectName(objectName);
    setModal(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);

    lblControlBar = new QLabel(this);
    lblControlBar->setObjectName(QStringLiteral("lblControlBar"));
    lblControlBar->setFrameShape(QFrame::Box);
    QPalette strip = lblControlBar->palette();
    strip.setColor(QPalette::WindowText, QColor(64, 64, 64));
    strip.setColor(QPalette::Window, QColor(255, 255, 128));
    lblControlBar->setPalette(strip);
    lblControlBar->setAutoFillBackground(true);

    cmdExit = new QPushButton(QStringLiteral("X"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Push buttons in a dialog are auto-default unless told otherwise; with this off, Enter
    // doesn't press the button that closes the window.
    cmdExit->setAutoDefault(false);
    cmdExit->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,255,128); color: rgb(64,64,64);"
                                          " border: 1px solid rgb(64,64,64); }"));
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    lvwBox = new QTreeWidget(this);
    lvwBox->setObjectName(QStringLiteral("lvwBox"));
    lvwBox->setRootIsDecorated(false);
    lvwBox->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwBox->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_body = new QVBoxLayout(this);
    // The strip and the X button are children of the dialog but not items of this layout, so the
    // top margin of 34 leaves room for them above the list.
    m_body->setContentsMargins(12, 34, 12, 12);
    m_body->setSpacing(8);
    m_body->addWidget(lvwBox, 1);
    m_buttons = new QHBoxLayout;
    m_body->addLayout(m_buttons);

    cmdHelp = new QPushButton(QStringLiteral("&Help"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(cmdHelp);
    m_buttons->addStretch(1);
    m_buttons->addWidget(cmdHelp);
    // The help path is read at the click, so a path changed after the window was built still
    // counts.
    connect(cmdHelp, &QPushButton::clicked, this, [this] { CodeMod::CallForHelp(state().helpFilePath, m_helpTopic); });

    CodeMod::InstallTitleStripDrag(this, lblControlBar);
}

void MaintenanceWindow::MakeAdjustmentsToForm()
{
    // The height comes first and the width second, both in twips. The minimum size hint wins over
    // smaller values, so the layout's contents aren't squeezed.
    CodeMod::ApplyLayout(this, 2, [this](const QList<double>& v) {
        const QSize wanted(CodeMod::TwipsToPixelsX(v[1]), CodeMod::TwipsToPixelsY(v[0]));
        resize(wanted.expandedTo(minimumSizeHint()));
    });
    // Lays the form out now and not at the next event, so that the list has its size when
    // setColumns follows.
    if (QLayout* l = layout())
        l->activate();
}

QPushButton* MaintenanceWindow::addButton(const QString& objectName, const QString& caption)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    CodeMod::ApplyCommandButtonDefaults(button);
    // The stretch and Help are the last two items: with only those, count() - 2 is 0, and after
    // one added button it is 1, which keeps the call order.
    m_buttons->insertWidget(m_buttons->count() - 2, button);
    return button;
}

// Only the first column's text is carried over; texts of further columns must be set after this
// call.
void MaintenanceWindow::setColumns(const QVariantList& titlesAndWidths)
{
    // The list keeps its rows; only the columns change.
    QList<QStringList> rows;
    for (int i = 0; i < lvwBox->topLevelItemCount(); ++i)
        rows << QStringList{lvwBox->topLevelItem(i)->text(0)};
    CodeMod::AddColumnsToViewBox(lvwBox, titlesAndWidths);
    for (const QStringList& r : rows)
        new QTreeWidgetItem(lvwBox, r);
    if (lvwBox->topLevelItemCount() > 0)
        lvwBox->setCurrentItem(lvwBox->topLevelItem(0));
}

void MaintenanceWindow::setRows(const QStringList& names)
{
    lvwBox->clear();
    for (const QString& n : names)
        new QTreeWidgetItem(lvwBox, QStringList{n});
    if (lvwBox->topLevelItemCount() > 0)
        lvwBox->setCurrentItem(lvwBox->topLevelItem(0));
}

// Meant for a catch block, as in done: the error is taken from the exception being handled and
// isn't passed in.
void MaintenanceWindow::showError(const QString& procedure, const QString& sentence, bool afterLineBreak)
{
    QbxError e = currentError();
    e.trail(procedure);
    if (!sentence.isEmpty())
        e.sentence(sentence, afterLineBreak);
    MessageBox::DisplayErrorMessage(e);
}

// Both accept and reject end here. An error while closing the help is shown, and the window closes
// all the same.
void MaintenanceWindow::done(int result)
{
    try {
        CodeMod::CloseTheHelpWindow();
    } catch (...) {
        showError(objectName() + QStringLiteral(".Form_Unload"), QString());
    }
    // Override pointers are stacked, so a single restore would not be enough after two settings.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::done(result);
}

// Stops at the first window that refuses; those closed before it stay closed.
bool CloseRecordWindows()
{
    MainWindow* main = MainWindow::instance();
    if (!main)
        return true;
    const QList<QMdiSubWindow*> open = main->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    // The topmost first: a window opened over another (the associations
    // over its works window) goes before the one under it.
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        QMdiSubWindow* sub = *it;
        QWidget* window = sub->widget();
        if (!(window ? Views::CloseChildWindow(window) : sub->close()))
            return false;
    }
    // The windows go (and release their databases) at once, not later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Asked anew, since the list above is a copy taken before the closing.
    return main->mdiArea()->subWindowList().isEmpty();
}

namespace {
BeforeChangeHook& beforeChangeHook()
{
    static BeforeChangeHook hook;
    return hook;
}
} // namespace

void SetBeforeChangeHook(BeforeChangeHook hook) { beforeChangeHook() = std::move(hook); }

// With no hook set, the change may go ahead.
bool BeforeChangingDataFiles(const QString& what) { return !beforeChangeHook() || beforeChangeHook()(what); }

} // namespace Maintenance
