// No Alt combination types a character: an Alt+letter that no command of
// the window takes does nothing in any text of the program (the comments
// pad, the notepad, the support message and its boxes, the reminders'
// boxes, a cell editor), while the characters a layout puts on AltGr still
// type. Access keys that a command takes keep working (the associations
// test presses them from inside the pad).
#include "../tools/PersonalFixture.h"
#include "assoc/frmAssociations.h"
#include "engine/Engine.h"
#include "app/frmMain.h"
#include "support/frmSupport.h"
#include "tools/frmNotepad.h"
#include "tools/frmReminders.h"
#include "grid/DataGrid.h"
#include "views/frmWorks.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

namespace {

QString textOf(QWidget* w)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    if (auto* text = qobject_cast<QTextEdit*>(w))
        return text->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->toPlainText();
    return QStringLiteral("<not a text box>");
}

// Types "ab", then Alt combinations that no command of the window takes
// (Alt+V too where the View menu is disabled or out of reach), then "c", and
// an AltGr character ("@" as a German layout types it); returns the box's
// text.
QString typeWithAlt(QWidget* box, bool altV = true)
{
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(box, "ab");
    if (altV)
        QTest::keyClick(box, 'v', Qt::AltModifier);
    QTest::keyClick(box, 'j', Qt::AltModifier);
    QTest::keyClick(box, 'J', Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(box, '7', Qt::AltModifier);
    QTest::keyClicks(box, "c");
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_At, QStringLiteral("@"), Qt::GroupSwitchModifier);
    return textOf(box);
}

// Runs `body` inside the modal window opened by the main window's item.
template <typename Window>
bool inModalWindow(PersonalFixture& f, const char* item, const std::function<void(Window&)>& body)
{
    WhenOpen<Window> when(body, [&f](Window& w) {
        f.boxes.answer(MessageBox::vbNo); // don't save what was typed
        w.cmdExit->click();
    });
    f.main->item(QString::fromLatin1(item))->trigger();
    return when.ran();
}

} // namespace

using Personal::frmNotepad;
using Personal::frmReminders;
using Support::frmSupport;

class TestTextKeys : public QObject {
    Q_OBJECT
private slots:
    void altNeverTypes_data()
    {
        QTest::addColumn<QString>("where");
        for (const char* w : {"associations pad", "cell editor", "notepad", "reminders title", "support message",
                              "support name"})
            QTest::newRow(w) << QString(w);
    }
    void altNeverTypes()
    {
        QFETCH(QString, where);
        PersonalFixture f;
        QString typed;
        if (where == "associations pad" || where == "cell editor") {
            {
                Engine::Database db(f.p.dataPath("Current.mdb"), Engine::Database::OpenMode::ReadWrite);
                db.exec("INSERT INTO [Current] ([Date ], [Title], [Subject]) VALUES ('2001-07-04', 'Ode', 's')");
            }
            Views::frmCurrent::DisplayForm();
            Views::DataGrid* g = Views::frmCurrent::instance()->grid();
            if (where == "cell editor") {
                TypeIntoCell(g, 0, "Subject", "a", Qt::Key_unknown);
                QLineEdit* editor = CellEditor(g);
                QVERIFY(editor);
                editor->clear();
                typed = typeWithAlt(editor, false); // Alt+V opens the View menu here
            } else {
                g->setCurrentCell(0, 1);
                g->dblClick();
                Assoc::frmAssociations* a = Assoc::frmAssociations::instance();
                QVERIFY(a);
                QTRY_VERIFY(a->updateCommentsButton()->isEnabled());
                a->commentsPad()->clear();
                typed = typeWithAlt(a->commentsPad(), false); // Alt+V opens the View menu (Out Now) here too
            }
        } else if (where == "notepad") {
            QVERIFY(inModalWindow<frmNotepad>(f, "mnuEditNotepad", [&](frmNotepad& w) { typed = typeWithAlt(w.rtfBox); }));
        } else if (where == "reminders title") {
            QVERIFY(inModalWindow<frmReminders>(f, "mnuEditReminders", [&](frmReminders& w) { typed = typeWithAlt(w.rtfTitle); }));
        } else {
            QVERIFY(inModalWindow<frmSupport>(f, "mnuHelpSupportOptionsPreEmail", [&](frmSupport& w) {
                typed = typeWithAlt(where == "support name" ? static_cast<QWidget*>(w.txtUsersName) : w.rtfBox);
            }));
        }
        QCOMPARE(typed, QString("abc@"));
    }
};

QTEST_MAIN(TestTextKeys)
#include "tst_textkeys.moc"
