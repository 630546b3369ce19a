// The program on a HiDPI screen (a scale factor of 2): layouts are made in
// logical pixels as on a 96-dpi screen, the drawn images come at the pixel
// ratio, and no caption is cut off in the main window and the record
// windows.
#include "TestSupport.h"
#include "widgets/Layout.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "grid/DataGrid.h"
#include "views/frmAddressbook.h"
#include "views/frmMarkets.h"
#include "views/frmWorks.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

// Every caption under `top` that doesn't fit its widget, as "name: text".
QStringList cutOffCaptions(QWidget* top)
{
    // Sizes in the list are logical pixels, the unit of width() and height(), so a label reported
    // as 40x16 covers 80x32 device pixels in this test.
    QStringList cut;
    const auto describe = [](QWidget* w, const QString& text) {
        return w->objectName() + QStringLiteral(": ") + text + QStringLiteral(" (") + QString::number(w->width())
             + QLatin1Char('x') + QString::number(w->height()) + QLatin1Char(')');
    };
    for (QLabel* l : top->findChildren<QLabel*>()) {
        // isVisibleTo(top) looks at the hidden flags between the label and `top`, so it works even
        // if `top` itself is off screen. Rich text is skipped because plain font metrics would
        // measure its markup too.
        if (!l->isVisibleTo(top) || l->text().isEmpty() || l->textFormat() == Qt::RichText)
            continue;
        const QRect room = l->contentsRect();
        const QFontMetrics fm(l->font());
        // A wrapping label is laid out at its present width and must fit in height. Any other
        // label must fit its text on one line, with two pixels of slack in height: a 16-pixel font
        // passes in 14 pixels of room.
        const bool fits = l->wordWrap()
                            ? fm.boundingRect(room, Qt::TextWordWrap | int(l->alignment()), l->text()).height() <= room.height()
                            : fm.horizontalAdvance(l->text()) <= room.width() && fm.height() <= room.height() + 2;
        if (!fits)
            cut << describe(l, l->text());
    }
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(top) || b->text().isEmpty())
            continue;
        // The size hint only goes into the report. The test itself is looser: the text without its
        // ampersands and the font height must fit, so a button narrower than its hint can pass.
        const QSize need = b->sizeHint();
        if (QFontMetrics(b->font()).horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) > b->width()
            || QFontMetrics(b->font()).height() > b->height())
            cut << describe(b, b->text()) + QStringLiteral(" needs ") + QString::number(need.width());
    }
    // A grid caption counts as cut off when its column is narrower than the header's own hint for
    // that section. Hidden columns are passed over.
    for (Views::DataGrid* g : top->findChildren<Views::DataGrid*>()) {
        QHeaderView* header = g->view()->horizontalHeader();
        for (int c = 0; c < g->columnCount(); ++c)
            if (g->columnVisible(c) && header->sectionSize(c) < header->sectionSizeHint(c))
                cut << describe(g, g->columnCaption(c));
    }
    return cut;
}

} // namespace

class TestHiDpi : public QObject {
    Q_OBJECT
private slots:
    // Runs before the other slots. If the scale factor did not take effect, the failure here makes
    // Qt Test skip them, since their expected sizes hold only at a ratio of 2.
    void initTestCase()
    {
        initTestFont();
        QVERIFY2(qFuzzyCompare(qApp->devicePixelRatio(), 2.0), "the test runs at a scale factor of 2");
    }

    void layoutsUseLogicalPixels()
    {
        // A twip is 1/1440 inch of a 96-dpi logical screen, whatever the
        // scale: an inch of layout is 96 logical (192 device) pixels.
        QCOMPARE(CodeMod::TwipsToPixelsX(1440), 96);
        QCOMPARE(CodeMod::TwipsToPixelsY(1440), 96);
        // QScreen::geometry() is in logical pixels too: a screen 1600 device pixels wide gives
        // 800.
        QCOMPARE(CodeMod::ScreenWidthPixels(), QGuiApplication::primaryScreen()->geometry().width());
    }

    void imagesComeAtThePixelRatio()
    {
        TestProgram p;
        MsgRecorder boxes;
        CreateMainDatabasesAndDefaults();
        auto main = ShowMainWindow();
        int drawn = 0;
        for (QAction* a : main->toolbarButtons()) {
            // Buttons without an icon are passed over. The count after the loop keeps the test
            // from passing when icons failed to load.
            if (a->icon().isNull())
                continue;
            ++drawn;
            // A 16-pixel icon at ratio 2 needs 32 device pixels. The icon must hold that size
            // itself, or pixmap() would have nothing sharp to deliver.
            QVERIFY2(a->icon().availableSizes().contains(QSize(32, 32)), qPrintable(a->objectName()));
            const QPixmap pm = a->icon().pixmap(QSize(16, 16), 2.0);
            QCOMPARE(pm.devicePixelRatio(), 2.0);
            QCOMPARE(pm.size(), QSize(32, 32));
        }
        QCOMPARE(drawn, 9);

        // The splash logo: the 2x drawing itself, not the 1x one stretched.
        bool checked = false;
        // A failed QVERIFY or QCOMPARE returns from this lambda alone, not from the test, so
        // `checked` is set on its last line and verified after the window has closed.
        const auto check = [&](frmSplash* s) {
            const auto* logo = s->findChild<QLabel*>(QStringLiteral("imgLogo800"));
            QVERIFY(logo);
            const QPixmap pm = logo->pixmap();
            QCOMPARE(pm.devicePixelRatio(), 2.0);
            QCOMPARE(pm.size(), logo->size() * 2);
            // Both images are brought to the same size and format before the comparison, because
            // QImage treats a difference in either as inequality.
            const QImage sharp = QImage(QStringLiteral(":/images/logo@2x.png"))
                                     .scaled(pm.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QCOMPARE(pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), sharp);
            checked = true;
        };
        // Queued before the menu command, because trigger() does not return until the splash is
        // closed. The timer fires inside the splash's own event loop.
        QTimer::singleShot(0, [&] {
            if (frmSplash* s = frmSplash::instance()) {
                check(s);
                s->done(0); // closed whatever the check found
            }
        });
        main->item("mnuHelpDisplaySplashScreen")->trigger();
        QVERIFY(checked);
    }

    void noCaptionIsCutOff()
    {
        TestProgram p;
        MsgRecorder boxes;
        CreateMainDatabasesAndDefaults();
        auto main = ShowMainWindow();
        // Captions from all four windows go into one list, so a single failure names each one that
        // is cut off, one per line.
        QStringList cut = cutOffCaptions(main.get());
        Views::frmCurrent::DisplayForm();
        // Each instance is verified before its use, as cutOffCaptions() dereferences the pointer
        // it gets.
        QVERIFY(Views::frmCurrent::instance());
        cut << cutOffCaptions(Views::frmCurrent::instance());
        Views::frmMarkets::DisplayForm();
        QVERIFY(Views::frmMarkets::instance());
        cut << cutOffCaptions(Views::frmMarkets::instance());
        Views::frmAddressbook::DisplayForm();
        QVERIFY(Views::frmAddressbook::instance());
        cut << cutOffCaptions(Views::frmAddressbook::instance());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("\n"))));
    }
};

// Written out instead of QTEST_MAIN, which would construct the application itself and leave no
// place to set the variable first.
int main(int argc, char** argv)
{
    // Set before the application exists: the scale factor is read once.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
