#include "app/frmSplash.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Layout.h"
#include "base/QbxError.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

// The logo lives in the program's resources, linked in from a static library.
static void InitSplashResources()
{
    Q_INIT_RESOURCE(resources);
}

using namespace CodeMod;

namespace {

frmSplash* g_instance = nullptr;
std::function<void()> g_loadProcedure;

const QColor Green(0, 200, 0);
const QColor Cyan(0, 255, 255);

// The four lines of the legal notice under the logo.
QStringList LegalNoticeLines()
{
    return {
        LegalNotice(),
        QStringLiteral("This program and its Instruction Book are protected by copyright law."),
        QStringLiteral("Copying or passing on any part of them without the owners' written consent"),
        QStringLiteral("is not permitted and may be prosecuted."),
    };
}

void SetColours(QLabel* label, const QColor& text, const QColor& background)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, background);
    label->setPalette(p);
    label->setAutoFillBackground(true);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, double points, bool bold, Qt::Alignment align)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(align);
    return label;
}

// Places a widget from twips.
void Place(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(TwipsToPixelsX(left), TwipsToPixelsY(top), TwipsToPixelsX(width), TwipsToPixelsY(height));
}

} // namespace

frmSplash::frmSplash(QWidget* parent)
    // A frameless tool window: no caption, not movable, not in the task bar.
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    InitSplashResources();
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(MessageBox::ApplicationTitle());
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);

    // The design at 800 by 600; the layout table normally overrides it.
    setFixedSize(480, 300);

    tmrLoad = new QTimer(this);
    tmrLoad->setObjectName(QStringLiteral("tmrLoad"));
    tmrLoad->setInterval(LoadDelay);
    tmrLoad->setSingleShot(true);
    connect(tmrLoad, &QTimer::timeout, this, &frmSplash::tmrLoad_Timer);

    imgLogo800 = new QLabel(this);
    imgLogo800->setObjectName(QStringLiteral("imgLogo800"));
    imgLogo800->setScaledContents(true);
    imgLogo800->setGeometry(16, 16, 128, 128);
    ShowLogo();

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    lblMotto = MakeLabel(this, QStringLiteral("lblMotto"), 9.75, true, Qt::AlignRight | Qt::AlignTop);
    lblMotto->setWordWrap(true);
    lblMotto->setGeometry(160, 24, 304, 96);
    SetColours(lblMotto, Green, Qt::black);

    for (int i = 0; i < 2; ++i) {
        lblVersion[i] = MakeLabel(this, QStringLiteral("lblVersion(%1)").arg(i), 9.75, true, right);
        lblVersion[i]->setGeometry(160, 128 + 20 * i, 304, 18);
        SetColours(lblVersion[i], Green, Qt::black);
    }
    // The platform line names this system (docs/decisions.md).
    lblVersion[1]->setText(QStringLiteral("Linux"));

    const QStringList notice = LegalNoticeLines();
    for (int i = 0; i < 4; ++i) {
        lblDisplay[i] = MakeLabel(this, QStringLiteral("lblDisplay(%1)").arg(i), 8.25, true, right);
        lblDisplay[i]->setGeometry(16, 184 + 18 * i, 448, 16);
        lblDisplay[i]->setText(notice[i]);
        SetColours(lblDisplay[i], Green, Qt::black);
    }

    // The close bar: a cyan rule, a black band along the bottom, and the
    // "Close Form" text; hidden until the window is shown for reading.
    for (int i = 0; i < 3; ++i) {
        lblBar[i] = MakeLabel(this, QStringLiteral("lblBar(%1)").arg(i), 9.75, i == 2, Qt::AlignCenter);
        lblBar[i]->hide();
        lblBar[i]->installEventFilter(this);
    }
    SetColours(lblBar[0], Cyan, Cyan);
    lblBar[0]->setGeometry(0, 269, 480, 3);
    SetColours(lblBar[1], Cyan, Qt::black);
    lblBar[1]->setGeometry(0, 272, 480, 28);
    SetColours(lblBar[2], Cyan, Qt::black);
    lblBar[2]->setText(QStringLiteral("Close Form"));
    lblBar[2]->setGeometry(180, 276, 120, 20);
    lblBar[2]->setCursor(Qt::PointingHandCursor);

    // Loading: the layout, then the centre of the screen; a failure of
    // either leaves the window as it is.
    MakeAdjustmentsToForm();
    try {
        CenterForm(this, 1.0);
    } catch (...) {
    }
    g_instance = this;
}

frmSplash::~frmSplash()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmSplash* frmSplash::instance() { return g_instance; }

void frmSplash::SetLoadProcedure(std::function<void()> loadProcedure) { g_loadProcedure = std::move(loadProcedure); }

QString frmSplash::MottoText()
{
    return QStringLiteral("           The Quillbox program provides the working-writer with an elegant method for tracking and organizing submitted-works.");
}

// The logo at the label's size, drawn for the screen's pixel ratio: the
// resources hold it at 1x, 2x and 3x, and the icon picks the nearest.
void frmSplash::ShowLogo()
{
    const QIcon logo(QStringLiteral(":/images/logo.png"));
    imgLogo800->setPixmap(logo.pixmap(imgLogo800->size(), devicePixelRatioF()));
}

void frmSplash::MakeAdjustmentsToForm()
{
    ApplyLayout(this, LayoutValueCount, [this](const QList<double>& v) {
        setFixedSize(TwipsToPixelsX(v[1]), TwipsToPixelsY(v[0]));
        Place(imgLogo800, v[3], v[4], v[5], v[2]);
        ShowLogo();
        for (int i = 0; i < 3; ++i) {
            const int at = 6 + 4 * i;
            Place(lblBar[i], v[at + 1], v[at + 2], v[at + 3], v[at]);
        }
        for (int i = 0; i < 4; ++i) {
            SetFontBold(lblDisplay[i], v[18]);
            SetFontSize(lblDisplay[i], v[19]);
            // The width stays as designed.
            lblDisplay[i]->setGeometry(TwipsToPixelsX(v[21]), TwipsToPixelsY(v[22 + i]), lblDisplay[i]->width(),
                                       TwipsToPixelsY(v[20]));
        }
        for (QLabel* label : {lblMotto, lblVersion[0], lblVersion[1]}) {
            SetFontBold(label, v[26]);
            SetFontSize(label, v[27]);
        }
        Place(lblMotto, v[29], v[30], v[31], v[28]);
        for (int i = 0; i < 2; ++i)
            Place(lblVersion[i], v[33], v[35 + i], v[34], v[32]);
    });
}

void frmSplash::DisplayForm(bool startUp)
{
    frmSplash* form = nullptr;
    try {
        withTrail(QStringLiteral("frmSplash.DisplayForm"), QStringLiteral("Can't show the ''splash'' form."), [&] {
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The splash window is already showing"));
            form = new frmSplash;
            form->lblMotto->setText(MottoText());
            // At the first start this is where the data folder comes into
            // being. One that can't be made is reported by the load
            // procedure, which ends the start-up in its failed state.
            try {
                ConfirmOrCreateFolder(QString::fromLatin1(DataFolderName));
            } catch (...) {
                if (!startUp)
                    throw;
            }
            form->lblVersion[0]->setText(VersionLine());
            if (startUp) {
                form->tmrLoad->start();
            } else {
                for (QLabel* bar : form->lblBar)
                    bar->show();
            }
            form->exec();
        }, true);
    } catch (const QbxError& e) {
        MessageBox::DisplayErrorMessage(e);
    }
    delete form;
}

void frmSplash::CloseSplash()
{
    if (g_instance && g_instance->isVisible())
        g_instance->done(QDialog::Accepted);
}

void frmSplash::tmrLoad_Timer()
{
    tmrLoad->stop();
    try {
        withTrail(QStringLiteral("frmSplash.tmrLoad_Timer"),
                  QStringLiteral("The ''splash'' form failed to start the program and no reason has been given by the program."),
                  [] {
                      if (!g_loadProcedure)
                          throw QbxError(QbxError::Internal, QStringLiteral("No load procedure was given to the splash window"));
                      g_loadProcedure();
                  },
                  true);
    } catch (const QbxError& e) {
        MessageBox::DisplayErrorMessage(e);
        // Without a close bar the window could not be closed otherwise.
        CloseSplash();
    }
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (QLabel* bar : lblBar) {
            if (watched == bar && bar->isVisible()) {
                try {
                    done(QDialog::Accepted);
                } catch (...) {
                }
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSplash::keyPressEvent(QKeyEvent* event)
{
    // The splash window is not closed from the keyboard: at start-up it
    // closes when the load begins, otherwise by its close bar.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmSplash::closeEvent(QCloseEvent* event)
{
    // A close request while the load is still to come would lose the start-up.
    if (tmrLoad->isActive()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
