// The Notepad window driven as a user drives it: the title strip's three
// states, the file read whole and saved whole (bytes checked), the two
// date buttons, the keys, the closing question's three answers, printing,
// a save that fails, a huge file, and the start-up option.
#include "PersonalFixture.h"
#include "tools/frmNotepad.h"
#include "print/PrintMod.h"
#include "../print/PdfText.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QMimeData>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <cerrno>

using Personal::frmNotepad;

namespace {

// An unopenable file and an empty one both give an empty array, so only a comparison with real
// content shows that the file is there. It is opened without text mode, so line ends come back as
// the bytes on disk.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The checks return from this function only: a failure here marks the test as failed, but the
// caller goes on. The file is closed when f goes out of scope, so the bytes are on disk before a
// window is opened.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Closes with the X button, saying No to the question if it comes.
std::function<void(frmNotepad&)> closer(PersonalFixture& f)
{
    return [&f](frmNotepad& w) {
        // The answer has to be in place before the click, because the question is asked while
        // click() is still running. It is given only for changed text, since otherwise no question
        // comes.
        if (w.changed())
            f.boxes.answer(MessageBox::vbNo);
        w.cmdExit->click();
    };
}

// The trigger returns only after the window's modal loop has ended, so the waiting timer must be
// set up first and the body runs in the middle of trigger(). A failed check in the body leaves
// just the body; the window is still closed afterwards. True means that the body ran and that the
// window is gone.
bool withWindow(PersonalFixture& f, const std::function<void(frmNotepad&)>& body)
{
    WhenOpen<frmNotepad> when(body, closer(f));
    f.main->item("mnuEditNotepad")->trigger();
    return when.ran() && !frmNotepad::instance();
}

// Keys go in at the caret as it stands, so tests that add to an existing file move the caret to
// the end first.
void type(frmNotepad& w, const QString& text)
{
    w.rtfBox->setFocus();
    TypeText(w.rtfBox, text);
}

} // namespace

class TestNotepad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initTestFont(); }
    // Runs after every test and data row, failed ones too, so that neither hook reaches the next
    // test. The PDF hook holds a reference to a local of printing() and must not be called once
    // that test has returned.
    void cleanup()
    {
        CodeMod::SetWriteFaultForTesting(nullptr);
        PrintMod::SetPdfTargetForTesting(nullptr);
    }

    void titleStripAndTheFileSavedWhole()
    {
        PersonalFixture f;
        const QString path = f.p.dataPath("Notepad.txt");
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            // With no file yet and nothing typed, the strip shows just the name. Typing changes it
            // to the path, and saving adds "(Unmodified)" to that.
            QCOMPARE(w.lblControlBar->text(), QString("  Notepad"));
            QCOMPARE(w.rtfBox->toPlainText(), QString());
            QCOMPARE(w.rtfBox->font().family(), f.p.st().cfg(Cfg::Printer, PrinterCfg::FontName));
            QCOMPARE(w.calMain->selectedDate(), QDate(2001, 1, 8));
            type(w, "Grüße");
            QVERIFY(w.changed());
            QCOMPARE(w.lblControlBar->text(), "  " + path);
            QTest::keyClick(w.rtfBox, Qt::Key_S, Qt::ControlModifier);
            QVERIFY(!w.changed());
            QCOMPARE(w.lblControlBar->text(), "  " + path + "  (Unmodified)");
            // The five characters become seven bytes, since ü and ß take two each in UTF-8. A byte
            // order mark or an added line end would fail this comparison.
            QCOMPARE(readBytes(path), QString("Grüße").toUtf8());
            // Lines, a no-break space and a tab reach the file as typed.
            QTest::keyClick(w.rtfBox, Qt::Key_Return);
            type(w, QString("a") + QChar(0xA0) + "b\tc");
            w.button("Save")->trigger();
            QCOMPARE(w.lblControlBar->text(), "  " + path + "  (Unmodified)");
        }));
        QCOMPARE(readBytes(path), QString("Grüße\na\u00A0b\tc").toUtf8());
        QCOMPARE(f.boxes.shown.size(), 0);

        // Opened again: the file's text, unmodified, in the printer font.
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            QCOMPARE(w.lblControlBar->text(), "  " + path + "  (Unmodified)");
            // toPlainText() gives an ordinary space for a no-break space, so the text looks
            // different from what was typed. The byte check above is what shows that saving keeps
            // the real character.
            QCOMPARE(w.rtfBox->toPlainText(), QString("Grüße\na b\tc"));
            QVERIFY(!w.changed());
        }));
        QCOMPARE(f.boxes.shown.size(), 0);
    }

    void windows1252FileAndPastedFormatting()
    {
        PersonalFixture f;
        const QString path = f.p.dataPath("Notepad.txt");
        // The byte E9 followed by a carriage return is not valid UTF-8, so the file can be read
        // correctly only as Windows-1252, where E9 is é.
        writeBytes(path, "Caf\xe9\r\nnext line\r\n");
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            QCOMPARE(w.rtfBox->toPlainText(), QString("Café\nnext line\n"));
            // Reading in another encoding and joining the two-byte line ends must not count as a
            // change by the user.
            QVERIFY(!w.changed());
            auto* mime = new QMimeData;
            mime->setHtml("<b>bold</b> <span style='font-family:Courier'>paste</span>");
            mime->setText("bold paste");
            // The clipboard takes ownership of the object, so it isn't deleted here. It offers
            // both HTML and plain text, so a box that preferred the HTML would show up below.
            QGuiApplication::clipboard()->setMimeData(mime);
            w.rtfBox->moveCursor(QTextCursor::End);
            QTest::keyClick(w.rtfBox, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(w.rtfBox->toPlainText(), QString("Café\nnext line\nbold paste"));
            // toHtml() writes bold text as font-weight:700, so its absence shows that the paste
            // lost its formatting.
            QVERIFY(!w.rtfBox->toHtml().contains("font-weight:700"));
            w.SaveDataToTheFile();
        }));
        // Saving turns the whole file into UTF-8 with single line feeds, also the lines that were
        // not edited.
        QCOMPARE(readBytes(path), QByteArray("Café\nnext line\nbold paste"));
    }

    void datesAppendAtTheEnd_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("appended");
        // An invalid date means that the calendar is left on the fixture's day, which is a Monday.
        QTest::newRow("Day-Date, today") << 0 << QDate() << " Monday, Jan 08, 2001";
        QTest::newRow("Date, today") << 1 << QDate() << " Jan 08, 2001";
        QTest::newRow("Day-Date, a day chosen") << 0 << QDate(2002, 11, 30) << " Saturday, Nov 30, 2002";
    }
    void datesAppendAtTheEnd()
    {
        QFETCH(int, button);
        QFETCH(QDate, day);
        QFETCH(QString, appended);
        PersonalFixture f;
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            type(w, "Start middle end");
            QTextCursor c = w.rtfBox->textCursor();
            // The caret is put after "Start", so a date inserted at the caret instead of at the
            // end would split the text.
            c.setPosition(5);
            w.rtfBox->setTextCursor(c);
            if (day.isValid())
                w.calMain->setSelectedDate(day);
            w.cmdInsertDate[size_t(button)]->click();
            QCOMPARE(w.rtfBox->toPlainText(), "Start middle end" + appended);
            // Ctrl+U takes the date back, Ctrl+R puts it again.
            QTest::keyClick(w.rtfBox, Qt::Key_U, Qt::ControlModifier);
            // One undo takes back the whole date and none of the typing, so the insertion has to
            // be a single undo step of its own.
            QCOMPARE(w.rtfBox->toPlainText(), QString("Start middle end"));
            QTest::keyClick(w.rtfBox, Qt::Key_R, Qt::ControlModifier);
            QCOMPARE(w.rtfBox->toPlainText(), "Start middle end" + appended);
        }));
    }

    // A button clicked with the mouse hands the keyboard back to the text at
    // its caret: the next keys typed go into the text, whatever was pressed
    // and wherever the keyboard was before (the calendar, after a day chosen).
    void theKeyboardGoesBackToTheText_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("fromCalendar");
        QTest::addColumn<QString>("text");
        QTest::newRow("Day-Date") << "cmdInsertDate(0)" << false << "Notes Monday, Jan 08, 2001 more";
        QTest::newRow("Date, a day chosen first") << "cmdInsertDate(1)" << true << "Notes Jan 08, 2001 more";
        QTest::newRow("toolbar Save, a day chosen first") << "Save" << true << "Notes more";
        // The typing of "Notes" is one undo step, so the click empties the box and only the keys
        // typed afterwards remain.
        QTest::newRow("toolbar Undo, the typing undone") << "Undo" << false << " more";
    }
    void theKeyboardGoesBackToTheText()
    {
        QFETCH(QString, button);
        QFETCH(bool, fromCalendar);
        QFETCH(QString, text);
        PersonalFixture f;
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            type(w, "Notes");
            if (fromCalendar)
                w.calMain->setFocus();
            // The data row's text is tried as the object name of a push button first. Toolbar
            // names find none, and the widget is then taken from the toolbar's action.
            QWidget* target = w.findChild<QPushButton*>(button);
            if (!target)
                target = w.tlbNotepad->widgetForAction(w.button(button));
            QVERIFY(target);
            // A real mouse press can move the focus to the button, which click() doesn't do, so
            // the return of the focus is tested only this way.
            QTest::mouseClick(target, Qt::LeftButton);
            QCOMPARE(w.focusWidget(), w.rtfBox);
            TypeText(w.focusWidget(), " more");
            QCOMPARE(w.rtfBox->toPlainText(), text);
            QCOMPARE(w.rtfBox->textCursor().position(), text.size());
        }));
    }

    void closingQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("stays");
        QTest::newRow("Yes saves and closes") << int(MessageBox::vbYes) << true << false;
        QTest::newRow("No closes") << int(MessageBox::vbNo) << false << false;
        QTest::newRow("Cancel keeps the window") << int(MessageBox::vbCancel) << false << true;
    }
    void closingQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(bool, stays);
        PersonalFixture f;
        const QString path = f.p.dataPath("Notepad.txt");
        writeBytes(path, "old");
        bool stayed = false;
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            w.rtfBox->moveCursor(QTextCursor::End);
            type(w, " new");
            f.boxes.answer(answer);
            w.cmdExit->click();
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message, QString("Text changed.  Save file?"));
            QCOMPARE(f.boxes.shown[0].title, QString("Notepad"));
            QCOMPARE(f.boxes.shown[0].buttons, 3 + 512);
            // Whether the window stayed must be noted here, because it is closed after the body in
            // every row. instance() is asked first so that w isn't used once the window is gone.
            stayed = frmNotepad::instance() && w.isVisible();
            if (stayed)
                QCOMPARE(w.rtfBox->toPlainText(), QString("old new"));
        }));
        QCOMPARE(stayed, stays);
        QCOMPARE(readBytes(path), saved ? QByteArray("old new") : QByteArray("old"));
    }

    void printing()
    {
        PersonalFixture f;
        QTemporaryDir out;
        QString pdf = out.filePath("notes.pdf");
        // The path is captured by reference, so assigning pdf later sends the next print to
        // another file.
        PrintMod::SetPdfTargetForTesting([&] { return pdf; });
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            QTest::keyClick(w.rtfBox, Qt::Key_P, Qt::ControlModifier);
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].message, QString("There is nothing to print."));
            QCOMPARE(f.boxes.shown[0].title, QString("Quillbox"));
            QCOMPARE(f.boxes.shown[0].buttons, 0);
            QVERIFY(!QFile::exists(pdf));
            type(w, "Notes for Tuesday");
            QTest::keyClick(w.rtfBox, Qt::Key_P, Qt::ControlModifier);
            QVERIFY(QFile::exists(pdf));
            QVERIFY(PdfText::text(pdf).contains("Notes for Tuesday"));
            // The toolbar's Print prints also an empty box.
            w.rtfBox->clear();
            pdf = out.filePath("empty.pdf");
            w.button("Print")->trigger();
            QCOMPARE(PdfText::pages(pdf), 1);
            // The count is still the one from the refused Ctrl+P, so printing the empty box
            // brought no message.
            QCOMPARE(f.boxes.shown.size(), 1);
        }));
    }

    void aSaveThatFailsKeepsEverything()
    {
        PersonalFixture f;
        const QString path = f.p.dataPath("Notepad.txt");
        writeBytes(path, "kept");
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            w.rtfBox->moveCursor(QTextCursor::End);
            type(w, " and more");
            // A read-only disk refuses the new file.
            CodeMod::SetWriteFaultForTesting([](const char* step) { return qstrcmp(step, "open") == 0 ? EROFS : 0; });
            w.button("Save")->trigger();
            // The failed save must leave the text marked as changed; otherwise closing would drop
            // it without a question.
            QVERIFY(w.changed());
            QCOMPARE(w.lblControlBar->text(), "  " + path);
            QCOMPARE(w.rtfBox->toPlainText(), QString("kept and more"));
            // value(0) gives an empty record when no box was shown, so this check fails before the
            // next line indexes the list.
            QCOMPARE(f.boxes.shown.value(0).title, QString("Error"));
            QVERIFY(f.boxes.shown[0].message.contains("    frmNotepad.tlbNotepad_ButtonClick\n    frmNotepad.SaveDataToTheFile"));
            // Closing: Yes fails to save too, so the window stays.
            f.boxes.answer(MessageBox::vbYes);
            w.cmdExit->click();
            QVERIFY(w.isVisible());
            // The fault is lifted before answering No, so the unchanged bytes at the end show that
            // No writes nothing even when a save would work.
            CodeMod::SetWriteFaultForTesting(nullptr);
            f.boxes.answer(MessageBox::vbNo);
            w.cmdExit->click();
        }));
        QCOMPARE(readBytes(path), QByteArray("kept"));
    }

    void aHugeFileOpensAndSaves()
    {
        PersonalFixture f;
        const QString path = f.p.dataPath("Notepad.txt");
        QByteArray big;
        const QByteArray line = "A line of a long notebook, kept over many years of writing. ÄÖÜ\n";
        while (big.size() < 10 * 1024 * 1024)
            big += line;
        writeBytes(path, big);
        QVERIFY(withWindow(f, [&](frmNotepad& w) {
            // A line has 64 characters but 67 bytes, as the three umlauts take two bytes each. The
            // loop stops after 156,504 lines, which is 10,485,768 bytes and 10,016,256 characters,
            // just above the limit checked here.
            QCOMPARE(w.rtfBox->document()->characterCount() > 10'000'000, true);
            w.rtfBox->moveCursor(QTextCursor::End);
            type(w, "end");
            QTest::keyClick(w.rtfBox, Qt::Key_S, Qt::ControlModifier);
        }));
        QCOMPARE(readBytes(path), big + "end");
    }

    void opensAtStartUpWhenAsked()
    {
        PersonalFixture f;
        f.p.st().cfg(Cfg::Misc, MiscCfg::ShowNotepadAtStartup) = "True";
        frmCfg::WriteMiscCfg();
        // Start-up opens the window itself, so the timer must be waiting before runStartUp() is
        // called. The empty body leaves just the closing.
        WhenOpen<frmNotepad> when([](frmNotepad&) {}, closer(f));
        f.runStartUp();
        QVERIFY(when.ran());
        QVERIFY(!f.main->startupFailed());
    }
};

QTEST_MAIN(TestNotepad)
#include "tst_notepad.moc"
