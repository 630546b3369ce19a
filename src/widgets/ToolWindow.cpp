/*
 * Gives modal dialogs a common frame, a size taken from the layout table, and a length limit for
 * text boxes. The three functions are independent of each other and keep no state; the frame and
 * the limit go on working through signal connections that end with the widgets they belong to.
 */
#include "widgets/ToolWindow.h"

#include "base/CodeMod.h"
#include "widgets/Layout.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace CodeMod {

void BuildToolWindowFrame(QDialog* window, QLabel*& strip, QPushButton*& exit)
{
    window->setModal(true);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    p.setColor(QPalette::WindowText, Qt::white);
    window->setPalette(p);
    window->setAutoFillBackground(true);

    strip = new QLabel(window);
    strip->setObjectName(QStringLiteral("lblControlBar"));
    strip->setFrameShape(QFrame::Box);
    strip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette sp = strip->palette();
    sp.setColor(QPalette::WindowText, QColor(64, 64, 64));
    sp.setColor(QPalette::Window, QColor(255, 255, 128));
    strip->setPalette(sp);
    // A label paints no background by itself; without this the strip's yellow wouldn't show.
    strip->setAutoFillBackground(true);

    exit = new QPushButton(QStringLiteral("X"), window);
    exit->setObjectName(QStringLiteral("cmdExit"));
    // Push buttons in a dialog are auto-default, so Enter could otherwise press the "X" and reject
    // the dialog.
    exit->setAutoDefault(false);
    exit->setFocusPolicy(Qt::NoFocus);
    exit->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,255,128); color: rgb(64,64,64);"
                                       " border: 1px solid rgb(64,64,64); }"));
    QObject::connect(exit, &QPushButton::clicked, window, &QDialog::reject);
    CodeMod::InstallTitleStripDrag(window, strip);
}

void SizeFromLayout(QWidget* window)
{
    ApplyLayout(window, 2, [window](const QList<double>& v) {
        const QSize wanted(TwipsToPixelsX(v[1]), TwipsToPixelsY(v[0]));
        // The larger value wins in each direction: 200 x 100 wanted with a minimum of 240 x 80
        // gives 240 x 100.
        window->resize(wanted.expandedTo(window->minimumSizeHint()));
    });
}

void LimitTextLength(QTextEdit* box, int characters)
{
    QPointer<QTextEdit> guard(box);
    QObject::connect(box, &QTextEdit::textChanged, box, [guard, characters] {
        QTextEdit* b = guard.data();
        if (!b)
            return;
        // With a limit of 5, pasting "XYZ" after "ab" in "abcd" gives "abXYZcd", an excess of 2;
        // "Z" and "Y" go and "abXcd" stays.
        int excess = CodeMod::CharacterCount(b->toPlainText()) - characters;
        if (excess <= 0)
            return;
        // The characters just added end at the cursor: take the excess back
        // from there (from the end when the cursor stands at the start).
        QTextCursor c = b->textCursor();
        if (c.position() == 0)
            c.movePosition(QTextCursor::End);
        // One edit block makes the deletions a single undo step. The change signal they cause runs
        // this handler again, which returns once nothing is in excess.
        c.beginEditBlock();
        while (excess > 0 && c.position() > 0) {
            c.deletePreviousChar();
            // Counted anew instead of lowered by one, since one deletion need not equal one
            // counted character.
            excess = CodeMod::CharacterCount(b->toPlainText()) - characters;
        }
        c.endEditBlock();
        b->setTextCursor(c);
    });
}

} // namespace CodeMod
