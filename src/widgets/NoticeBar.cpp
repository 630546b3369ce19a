#include "widgets/NoticeBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("NoticeBar"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 244, 196));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);

    lblNotices = new QLabel(this);
    lblNotices->setObjectName(QStringLiteral("lblNotices"));
    lblNotices->setWordWrap(true);
    lblNotices->setTextFormat(Qt::PlainText);
    // The writer may select the text to copy it, with the mouse only: a
    // label that took the keyboard would take it from the writer's typing.
    lblNotices->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblNotices->setFocusPolicy(Qt::NoFocus);

    cmdClose = new QToolButton(this);
    cmdClose->setObjectName(QStringLiteral("cmdCloseNotices"));
    cmdClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    cmdClose->setToolTip(QStringLiteral("Close"));
    cmdClose->setAutoRaise(true);
    cmdClose->setFocusPolicy(Qt::NoFocus);
    connect(cmdClose, &QToolButton::clicked, this, &NoticeBar::closeNotices);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->addWidget(lblNotices, 1);
    layout->addWidget(cmdClose, 0, Qt::AlignTop);
    hide();
}

void NoticeBar::post(const QString& text, const QString& title)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    const QString heading = title.isNull() ? QStringLiteral("Quillbox") : title.trimmed();
    m_notices << heading + QStringLiteral(":  ") + lines.join(QStringLiteral("  "));
    lblNotices->setText(m_notices.join(QLatin1Char('\n')));
    // A child shown in a window takes no focus and activates no window.
    show();
}

void NoticeBar::closeNotices()
{
    m_notices.clear();
    lblNotices->clear();
    hide();
}
