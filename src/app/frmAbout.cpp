/*
 * Shows the modal About window and, on F12, a box with the screen size and data path. DisplayForm
 * creates the single instance, fills in its texts, runs it and deletes it, while g_instance
 * records that one is loaded and blocks a second. The constructor places the controls at fixed
 * pixel positions, and MakeAdjustmentsToForm then applies the layout table's values in twips.
 * LineControl draws the two-tone rule in its parent's coordinates. An event filter on the window
 * and its controls catches F12, and closing goes through done(), which closes the help window
 * first.
 */
#include "app/frmAbout.h"

#include "msgbox/MessageBox.h"
#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "widgets/Layout.h"
#include "base/ProgramState.h"
#include "base/QbxError.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

using namespace CodeMod;

namespace {

// Set as the constructor's last step and cleared by the destructor, so it is null whenever no
// complete window exists.
frmAbout* g_instance = nullptr;

const QColor Grey(128, 128, 128);
const QColor LightYellow(255, 255, 128);
const QColor DarkGrey(64, 64, 64);

// The design rectangle is in pixels and holds until the layout table's values replace it. The
// parent owns the label, so nobody deletes it separately.
QLabel* MakeLabel(QWidget* parent, const QString& name, double points, bool bold, Qt::Alignment align,
                  const QRect& design)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setPointSizeF(points);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(align);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Window, Grey);
    label->setPalette(p);
    label->setGeometry(design);
    return label;
}

} // namespace

LineControl::LineControl(QWidget* parent, const QColor& colour, int penWidth)
    : QWidget(parent), m_colour(colour), m_penWidth(penWidth)
{
    // The widget's rectangle is larger than the line it draws, so mouse events are let through to
    // whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::SetEnds(double x1, double x2, double y1, double y2)
{
    m_ends = QLine(TwipsToPixelsX(x1), TwipsToPixelsY(y1), TwipsToPixelsX(x2), TwipsToPixelsY(y2));
    // The margin leaves room for the pen's thickness around the ends. A horizontal line spans a
    // rectangle 1 pixel high; with pen width 2 the margin is 3, which makes the widget 1 + 3 + 3 =
    // 7 pixels high.
    const int margin = m_penWidth + 1;
    setGeometry(QRect(QPoint(std::min(m_ends.x1(), m_ends.x2()), std::min(m_ends.y1(), m_ends.y2())),
                      QPoint(std::max(m_ends.x1(), m_ends.x2()), std::max(m_ends.y1(), m_ends.y2())))
                    .adjusted(-margin, -margin, margin, margin));
    // Needed because the rectangle can stay the same while the line changes: the two diagonals of
    // one square give equal geometry, and setGeometry alone would then not repaint.
    update();
}

void LineControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(m_colour, m_penWidth, Qt::SolidLine, Qt::FlatCap));
    // The ends are kept in the parent's coordinates, so the widget's own position is taken off.
    // With margin 3, a line starting at (20, 172) sits in a widget at (17, 169) and is drawn from
    // (3, 3).
    painter.drawLine(m_ends.translated(-pos()));
}

// The window has no frame, so the strip, the X button and the dragging set up below stand in for a
// title bar.
frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    QPalette p = palette();
    p.setColor(QPalette::Window, Grey);
    setPalette(p);
    setAutoFillBackground(true);
    // The design at 800 by 600; the layout table normally overrides it.
    setFixedSize(420, 300);

    lblControlBar = new QLabel(this);
    lblControlBar->setObjectName(QStringLiteral("lblControlBar"));
    lblControlBar->setFrameShape(QFrame::Box);
    lblControlBar->setLineWidth(1);
    lblControlBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette strip = lblControlBar->palette();
    strip.setColor(QPalette::WindowText, DarkGrey);
    strip.setColor(QPalette::Window, LightYellow);
    lblControlBar->setPalette(strip);
    lblControlBar->setAutoFillBackground(true);
    lblControlBar->setGeometry(0, 0, 420, 20);

    cmdExit = new QPushButton(QStringLiteral("X"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,255,128); color: rgb(64,64,64);"
                                          " border: 1px solid rgb(64,64,64); }"));
    cmdExit->setGeometry(420 - 21, -1, 21, 21);
    // QDialog::reject ends in done(), so the button takes the same path as Escape and the help
    // window is closed too.
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    lblTitle = MakeLabel(this, QStringLiteral("lblTitle"), 18, true, Qt::AlignCenter, QRect(10, 30, 400, 36));
    lblVersion = MakeLabel(this, QStringLiteral("lblVersion"), 9.75, true, Qt::AlignCenter, QRect(10, 68, 400, 18));
    lblResolution = MakeLabel(this, QStringLiteral("lblResolution"), 8.25, false, Qt::AlignCenter, QRect(10, 88, 400, 16));
    lblResolution->setText(QStringLiteral("Optimized for 800x600  256-colors"));
    lblDescription = MakeLabel(this, QStringLiteral("lblDescription"), 9.75, true, Qt::AlignLeft | Qt::AlignTop,
                               QRect(20, 112, 380, 52));
    lblDisclaimer = MakeLabel(this, QStringLiteral("lblDisclaimer"), 9.75, true, Qt::AlignLeft | Qt::AlignTop,
                              QRect(20, 182, 380, 80));
    lblCopyright = MakeLabel(this, QStringLiteral("lblCopyright"), 8.25, false, Qt::AlignLeft | Qt::AlignTop,
                             QRect(20, 266, 380, 28));
    lblCopyright->setText(LegalNotice());

    // The two-tone rule: a white line with a grey inset line over it.
    Line1[0] = new LineControl(this, Qt::white, 2);
    Line1[0]->setObjectName(QStringLiteral("Line1(0)"));
    // Made after the white line, because later siblings are stacked above earlier ones and both
    // lines get the same ends.
    Line1[1] = new LineControl(this, QColor(96, 96, 96), 1);
    Line1[1]->setObjectName(QStringLiteral("Line1(1)"));
    for (LineControl* line : Line1)
        line->SetEnds(300, 6000, 2580, 2580);

    lblControlBar->raise();
    // Raised after the strip, which spans the full width and would otherwise cover the button.
    cmdExit->raise();

    // The window sees key presses before its controls.
    installEventFilter(this);
    // Only controls that exist by now get the filter. One created after this loop would see F12
    // before the window does.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    InstallTitleStripDrag(this, lblControlBar);

    // Loading: the layout, then the centre of the screen.
    MakeAdjustmentsToForm();
    // Centring depends on the final size, which the layout may just have changed.
    CenterForm(this, 1.0);
    g_instance = this;
}

frmAbout::~frmAbout()
{
    if (g_instance == this)
        g_instance = nullptr;
}

frmAbout* frmAbout::instance() { return g_instance; }

QString frmAbout::DescriptionText()
{
    return QStringLiteral("       The Quillbox program provides the working-writer with an elegant method for tracking and organizing submitted works.");
}

QString frmAbout::DisclaimerText()
{
    return QStringLiteral("       Warning: this program is protected by copyright law.  Copying it in whole or in part, "
                          "or passing copies on to others without the owners' written permission, is not allowed "
                          "and may be prosecuted.");
}

QString frmAbout::ProgramDataText(int widthPixels, int heightPixels)
{
    return QStringLiteral("Current Resolution:  ") + QString::number(widthPixels) + QLatin1Char('x')
           + QString::number(heightPixels) + QStringLiteral("\n\nData Path:  ") + state().dataHome()
           + QLatin1Char('/') + QString::fromLatin1(DataFolderName) + QLatin1Char('/');
}

void frmAbout::MakeAdjustmentsToForm()
{
    // The 42 values are the window's height and width (0 and 1), six values for each of six labels
    // (2 to 37) and the rule's ends (38 to 41).
    ApplyLayout(this, LayoutValueCount, [this](const QList<double>& v) {
        setFixedSize(TwipsToPixelsX(v[1]), TwipsToPixelsY(v[0]));
        // The order of this array is the order of the label rows in the layout values, so it can't
        // be rearranged on its own.
        const std::array<QLabel*, 6> labels{lblCopyright, lblDescription, lblDisclaimer,
                                            lblResolution, lblTitle, lblVersion};
        for (int i = 0; i < 6; ++i) {
            // For i = 2, the disclaimer, at is 14: bold is v[14], font size v[15], height v[16],
            // left v[17], top v[18] and width v[19]. Height comes before the position, hence the
            // uneven indexes in setGeometry.
            const int at = 2 + 6 * i;
            SetFontBold(labels[i], v[at]);
            SetFontSize(labels[i], v[at + 1]);
            labels[i]->setGeometry(TwipsToPixelsX(v[at + 3]), TwipsToPixelsY(v[at + 4]), TwipsToPixelsX(v[at + 5]),
                                   TwipsToPixelsY(v[at + 2]));
        }
        for (LineControl* line : Line1)
            line->SetEnds(v[38], v[39], v[40], v[41]);
    });
}

void frmAbout::DisplayForm()
{
    frmAbout* form = nullptr;
    try {
        withTrail(QStringLiteral("frmAbout.DisplayForm"), QStringLiteral("Can't display the ''About Quillbox'' form."), [&] {
            // When a window is already loaded, form is still null here, so the delete at the end
            // does nothing and the window that is showing stays untouched.
            if (g_instance)
                throw QbxError(QbxError::InvalidProcedureCall, QStringLiteral("The About window is already showing"));
            form = new frmAbout;
            PlaceLabelControlBar(form, QStringLiteral("About"));
            form->lblTitle->setText(MessageBox::ApplicationTitle());
            form->lblVersion->setText(VersionLine());
            form->lblDisclaimer->setText(DisclaimerText());
            form->lblDescription->setText(DescriptionText());
            form->exec();
        }, true);
    } catch (const QbxError& e) {
        MessageBox::DisplayErrorMessage(e);
    }
    // Runs after success and failure alike. The destructor clears g_instance, without which the
    // next call would be refused.
    delete form;
}

void frmAbout::DisplayData()
{
    try {
        withTrail(QStringLiteral("frmAbout.DisplayData"), QString(), [] {
            MessageBox::MsgBox(ProgramDataText(ScreenWidthPixels(), ScreenHeightPixels()), 0,
                               QStringLiteral("Program Data"), QString(), 0, true, MessageBox::AlignLeft,
                               MessageBox::Ordinary);
        });
    } catch (const QbxError& e) {
        MessageBox::DisplayErrorMessage(e);
    }
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first because the cast to QKeyEvent is valid only for key events.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12) {
        try {
            withTrail(QStringLiteral("frmAbout.Form_Keydown"), QString(), [this] { DisplayData(); });
        } catch (const QbxError& e) {
            MessageBox::DisplayErrorMessage(e);
        }
        return true; // the key goes no further
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::done(int result)
{
    // A failure to close the help window is shown but doesn't hold this window open, since
    // QDialog::done runs after the catch.
    try {
        withTrail(QStringLiteral("frmAbout.Form_QueryUnload"), QString(), [] { CloseTheHelpWindow(); });
    } catch (const QbxError& e) {
        MessageBox::DisplayErrorMessage(e);
    }
    QDialog::done(result);
}
