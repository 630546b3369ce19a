/*
 * Holds the one registered main window and routes messages from static calls to it. The
 * constructor registers the window, and setCentralArea then builds the notice bar that PostNotice
 * and PostError write to. Until both have happened, those two fall back to message boxes. The
 * printer-font question goes through a replaceable function before the real dialog is used.
 */
#include "widgets/MainWindow.h"

#include "widgets/ChildCommands.h"
#include "widgets/NoticeBar.h"
#include "base/Boxes.h"
#include "base/QbxError.h"

#include <QDebug>
#include <QVBoxLayout>

#include <QFontDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

MainWindow* g_instance = nullptr;

MainWindow::FontChooser& fontChooser()
{
    // Built on first call and then shared, so what SetFontChooser stores is what ChoosePrinterFont
    // later reads.
    static MainWindow::FontChooser chooser;
    return chooser;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    g_instance = this;
}

MainWindow::~MainWindow()
{
    // If a second window has registered since, its pointer must survive the destruction of this
    // one.
    if (g_instance == this)
        g_instance = nullptr;
}

MainWindow* MainWindow::instance() { return g_instance; }

void MainWindow::setCentralArea(QMdiArea* mdi)
{
    m_mdi = mdi;
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("centralArea"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_noticeBar = new NoticeBar(area);
    layout->addWidget(m_noticeBar);
    // Stretch 1 gives the MDI area all spare height. The bar starts hidden and takes no room until
    // a notice is posted.
    layout->addWidget(mdi, 1);
    setCentralWidget(area);
}

void MainWindow::PostNotice(const QString& text, const QString& title)
{
    if (g_instance && g_instance->m_noticeBar)
        g_instance->m_noticeBar->post(text, title);
    else
        Boxes::ShowNotice(text, title);
}

void MainWindow::PostError(const QbxError& error)
{
    if (!g_instance || !g_instance->m_noticeBar) {
        Boxes::ShowError(error);
        return;
    }
    // The number fills %1 first; detail and source then go in together, so a "%3" inside the
    // detail text stays as it is.
    qWarning().noquote() << QStringLiteral("Quillbox error %1: %2\n%3").arg(error.number()).arg(error.detail().isEmpty() ? error.description() : error.detail(), error.source());
    g_instance->m_noticeBar->post(error.description(), QStringLiteral("Error"));
}

QAction* MainWindow::item(const QString& name) const { return m_items.value(name, nullptr); }

ChildCommands* MainWindow::activeChild() const
{
    QMdiSubWindow* sub = m_mdi->activeSubWindow();
    if (!sub)
        return nullptr;
    // Null also when the active window's widget doesn't implement ChildCommands, so callers must
    // check.
    return dynamic_cast<ChildCommands*>(sub->widget());
}

void MainWindow::SetFontChooser(FontChooser chooser) { fontChooser() = std::move(chooser); }

std::optional<QFont> MainWindow::ChoosePrinterFont(const QFont& preset, QWidget* parent)
{
    // A stored chooser replaces the dialog entirely: preset and parent are ignored. Storing an
    // empty function brings the dialog back.
    if (fontChooser())
        return fontChooser()();
    // On cancel getFont still returns a font, the preset, so only this flag tells cancelling from
    // choosing.
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, preset, parent, QStringLiteral("Printer Font"));
    if (!ok)
        return std::nullopt;
    return f;
}

QString MainWindow::PrinterNotInstalledText(bool atStartup)
{
    // Lines 2 and 4 tell how to add a printer on this system.
    return QStringLiteral("     The previous error message, ''There are no fonts. . ..'' is in error.  Obviously, you do have fonts or you couldn't have read the message.\n"
                          "     Quillbox was asking that you select a ''printer'' font and the system should have said that ''you don't have a printer installed.''\n")
        + (atStartup ? QStringLiteral("     The situation will generate a series of error messages.  When you arrive at a place where you can stop the program, do so and install a printer.\n")
                     : QStringLiteral("     It's not necessary to stop the program to install a printer.  After installing a printer, you may retry this process.\n"))
        + QStringLiteral("     To install a printer, open the system's ''Settings,'' go to ''Printers,'' and choose ''Add Printer.''  If you don't have a printer attached to the computer, select any printer from the list and install it.");
}
