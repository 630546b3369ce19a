#include "widgets/Layout.h"

#include "base/Boxes.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"
#include "engine/Engine.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

#include <cmath>

namespace CodeMod {

namespace {

QScreen* screen()
{
    return QGuiApplication::primaryScreen();
}

// The layout table is opened read-only; the window's name is bound, never
// spliced into the query text.
QList<double> readLayoutRows(const QString& path, const QString& windowName)
{
    Engine::Database db(path, Engine::Database::OpenMode::ReadOnly);
    QList<double> values;
    {
        // Names compare and sort without regard to letter case, as the
        // table's rows are written for.
        Engine::Statement st = db.prepare(QStringLiteral(
            "SELECT * FROM [Table] WHERE [Form Name] = ?1 COLLATE NOCASE"
            " ORDER BY [Control Name] COLLATE NOCASE, [Property] COLLATE NOCASE"));
        if (st.columnCount() < 5) // a table without the 800-pixel value field
            throw QbxError(3265, QStringLiteral("Item not found in this collection."));
        st.bind(1, windowName);
        while (st.step())
            values << st.value(4).toDouble(); // the 800-pixel column
    }
    // Every window reads the table as it opens: the connection waits idle
    // for the next one.
    db.release();
    return values;
}

// Keeps a window's title strip as wide as the window and its close button
// as far from the right edge as it was placed, when the window's width
// changes after the strip was laid out (contents filled in later, a layout
// that widens the window to them).
class TitleStripFollower : public QObject {
public:
    explicit TitleStripFollower(QWidget* window) : QObject(window), m_window(window), m_width(window->width())
    {
        setObjectName(QStringLiteral("qbxTitleStripFollower"));
        window->installEventFilter(this);
    }
    void placedAt(int width) { m_width = width; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::Resize)
            return false;
        const int width = m_window->width();
        const int change = width - m_width;
        m_width = width;
        if (change == 0)
            return false;
        if (auto* strip = m_window->findChild<QLabel*>(QStringLiteral("lblControlBar"), Qt::FindDirectChildrenOnly))
            strip->resize(width, strip->height());
        if (auto* exit = m_window->findChild<QPushButton*>(QStringLiteral("cmdExit"), Qt::FindDirectChildrenOnly))
            exit->move(exit->x() + change, exit->y());
        return false;
    }

private:
    QWidget* m_window;
    int m_width;
};

// Drags a window by its title strip when the window system can't.
class TitleStripDrag : public QObject {
public:
    TitleStripDrag(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!m_window)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            m_offset = me->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
            try {
                // When the window system takes over the move, nothing more to do.
                m_manual = !MoveForm(m_window);
            } catch (const QbxError& e) {
                QbxError err(e);
                err.trail(m_window->objectName() + QStringLiteral(".lblControlBar_MouseDown"));
                Boxes::ShowError(err);
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (m_manual && (me->buttons() != Qt::NoButton))
                m_window->move(me->globalPosition().toPoint() - m_offset);
            return false;
        }
        case QEvent::MouseButtonRelease:
            m_manual = false;
            return false;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_window;
    QPoint m_offset;
    bool m_manual = false;
};

} // namespace

void DeterminePresentResolution()
{
    DeterminePresentResolution(ScreenWidthPixels());
}

void DeterminePresentResolution(int widthPixels)
{
    withTrail(QStringLiteral("CodeMod.DeterminePresentResolution"), QString(), [&] {
        const int width = widthPixels;
        state().screenWidthPixels = width;
        if (!ResolutionIsRecognized(width))
            Boxes::ShowNotice(QStringLiteral("       Your monitor's current resolution isn't recognized.  The program will size forms as if it's running at 800x600 resolution."));
        // Every screen width is laid out from the 800-pixel column.
    });
}

QList<double> ProcessResolutionFile(const QString& windowName)
{
    return withTrail(QStringLiteral("CodeMod.ProcessResolutionFile"), QString(), [&] {
        const QString path = state().programFolder() + QStringLiteral("/ResCfg.mdb");
        if (!QFileInfo(path).isFile())
            throw QbxError(QbxError::FileNotFound);
        QList<double> values = readLayoutRows(path, windowName);
        if (values.isEmpty())
            throw QbxError(QbxError::FileNotFound);
        return values;
    });
}

void GetControlDefaults()
{
    try {
        const QList<double> v = ProcessResolutionFile(QStringLiteral("_StandardValue"));
        if (v.size() != 8)
            throw QbxError(QbxError::BadRecordLength);
        for (int i = 0; i < 8; ++i)
            state().controlDefaults[i + 1] = v[i];
    } catch (...) {
        QbxError e = currentError();
        Boxes::ShowSystemMessage(e.description() + (e.number() == QbxError::FileNotFound ? QStringLiteral(": ResCfg.mdb") : QStringLiteral(".")));
        state().controlDefaults = {0, 0, 9.75, 350, 1, 9.75, 320, 315, 300};
        e.trail(QStringLiteral("CodeMod.GetControlDefaults"));
        throw e;
    }
}

double ControlDefault(int n)
{
    return state().controlDefaults.at(n);
}

bool ApplyLayout(QWidget* window, int expectedCount, const std::function<void(const QList<double>&)>& apply)
{
    try {
        const QList<double> values = ProcessResolutionFile(window->objectName());
        if (values.size() != expectedCount)
            throw QbxError(QbxError::BadRecordLength);
        apply(values);
        return true;
    } catch (...) {
        QbxError e = currentError();
        if (state().developmentMode) {
            e.trail(window->objectName() + QStringLiteral(".MakeAdjustmentsToForm"));
            Boxes::ShowError(e);
        }
        return false;
    }
}

void SetFontBold(QWidget* w, double flag)
{
    QFont f = w->font();
    f.setBold(flag != 0.0);
    w->setFont(f);
}

void SetFontSize(QWidget* w, double points)
{
    if (points <= 0)
        return;
    QFont f = w->font();
    f.setPointSizeF(points);
    w->setFont(f);
}

QFont DataFont()
{
    QFont f = QGuiApplication::font();
    const QString family = state().cfg(Cfg::DataFont, 0).trimmed();
    if (!family.isEmpty())
        f.setFamily(family);
    f.setItalic(state().cfgFlag(Cfg::DataFont, 1));
    f.setBold(state().cfgFlag(Cfg::DataFont, 2));
    bool ok = false;
    const double size = state().cfg(Cfg::DataFont, 3).trimmed().toDouble(&ok);
    if (ok && size > 0)
        f.setPointSizeF(size);
    return f;
}

void ApplyCommandButtonDefaults(QPushButton* button)
{
    SetFontBold(button, ControlDefault(1));
    SetFontSize(button, ControlDefault(2));
    button->setFixedHeight(TwipsToPixelsY(ControlDefault(3)));
}

namespace {

// The frame the window system will put around a window with a caption that
// is not shown yet (it is known only once a window is shown): the frame of
// a shown window that has one, the main window's as a rule; none when no
// such window is shown (or the system draws no frames).
QMargins FrameToCome()
{
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (!shown->isVisible() || (shown->windowFlags() & Qt::FramelessWindowHint) || !shown->windowHandle())
            continue;
        const QMargins frame = shown->windowHandle()->frameMargins();
        if (!frame.isNull())
            return frame;
    }
    return QMargins();
}

// The top-left corner that centres a frame of `size` on the screen.
QPoint CentredCorner(const QSize& size, double verticalFactor)
{
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 800, 600);
    const int top = int(verticalFactor * (screenRect.height() - size.height()) / 2.0);
    const int left = (screenRect.width() - size.width()) / 2;
    return QPoint(screenRect.left() + left, screenRect.top() + top);
}

// Once a window with a caption has been shown and activated, its frame is
// known: when it isn't the frame it was centred with, the window is centred
// again with the real one (once).
class FrameCorrection : public QObject {
public:
    FrameCorrection(QWidget* window, double verticalFactor, QSize centredWith)
        : QObject(window), m_window(window), m_factor(verticalFactor), m_size(centredWith)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate) {
            m_window->removeEventFilter(this);
            const QSize size = m_window->frameGeometry().size();
            if (size != m_size)
                m_window->move(CentredCorner(size, m_factor));
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    double m_factor;
    QSize m_size;
};

} // namespace

void GiveWindowItsShownSize(QWidget* window)
{
    window->ensurePolished();
    // Contents changed while the window was hidden leave the measures its
    // layouts keep stale until it shows: they are measured afresh.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (!child->isWindow())
            child->updateGeometry();
    for (QLayout* layout : window->findChildren<QLayout*>())
        layout->invalidate();
    if (QLayout* layout = window->layout())
        layout->activate();
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
}

void CenterForm(QWidget* window, double verticalFactor)
{
    withTrail(QStringLiteral("CodeMod.CenterForm"), QString(), [&] {
        GiveWindowItsShownSize(window);
        QSize size = window->frameGeometry().size();
        if (!window->isVisible() && !(window->windowFlags() & Qt::FramelessWindowHint)) {
            size = size.grownBy(FrameToCome());
            new FrameCorrection(window, verticalFactor, size);
        }
        window->move(CentredCorner(size, verticalFactor));
    });
}

void PlaceLabelControlBar(QWidget* window, const QString& title)
{
    withTrail(QStringLiteral("CodeMod.PlaceLabelControlBar"), QString(), [&] {
        window->setWindowTitle(title);
        if (auto* strip = window->findChild<QLabel*>(QStringLiteral("lblControlBar"))) {
            strip->setText(QStringLiteral("  ") + title);
            SetFontBold(strip, ControlDefault(4));
            SetFontSize(strip, ControlDefault(5));
            strip->setGeometry(0, 0, window->width(), TwipsToPixelsY(ControlDefault(8)));
        }
        if (auto* exit = window->findChild<QPushButton*>(QStringLiteral("cmdExit"))) {
            SetFontBold(exit, ControlDefault(4));
            SetFontSize(exit, ControlDefault(5));
            // The button goes to the right end by its present width, then takes
            // its width from the defaults. A button never sized by its window
            // has no meaningful present width: it counts at the default width.
            const int width = TwipsToPixelsX(ControlDefault(7));
            const int present = exit->testAttribute(Qt::WA_Resized) ? exit->width() : width;
            exit->setGeometry(window->width() - present, TwipsToPixelsY(-10), width, TwipsToPixelsY(ControlDefault(6)));
            exit->raise();
        }
        auto* follower = window->findChild<TitleStripFollower*>(QStringLiteral("qbxTitleStripFollower"), Qt::FindDirectChildrenOnly);
        if (!follower)
            follower = new TitleStripFollower(window);
        follower->placedAt(window->width());
    });
}

bool MoveForm(QWidget* window)
{
    return withTrail(QStringLiteral("CodeMod.MoveForm"), QString(), [&] {
        QWindow* handle = window->windowHandle();
        return handle && handle->startSystemMove();
    });
}

void InstallTitleStripDrag(QWidget* window, QLabel* strip)
{
    strip->installEventFilter(new TitleStripDrag(window, strip));
}

void AddColumnsToViewBox(QTreeWidget* listView, const QVariantList& titlesAndWidths)
{
    withTrail(QStringLiteral("CodeMod.AddColumnsToViewBox"), QString(), [&] {
        listView->clear();
        listView->setRootIsDecorated(false);
        if (titlesAndWidths.size() % 2 != 0)
            Boxes::ShowNotice(QStringLiteral("Input-parameter count is incorrect.  You must specify an equal number of titles and widths."),
                              QStringLiteral("Prameter-Count Error"));
        const double usable = PixelsToTwipsX(listView->width()) - 80.0;
        const int pairs = int(titlesAndWidths.size() / 2);
        QStringList titles;
        for (int i = 0; i < pairs; ++i)
            titles << titlesAndWidths[2 * i].toString();
        listView->header()->setStretchLastSection(false);
        listView->setColumnCount(pairs);
        listView->setHeaderLabels(titles);
        for (int i = 0; i < pairs; ++i)
            listView->setColumnWidth(i, TwipsToPixelsX(usable * titlesAndWidths[2 * i + 1].toDouble() / 100.0));
        QFont f = listView->font();
        f.setPointSizeF(10);
        listView->setFont(f);
    });
}

} // namespace CodeMod
