#pragma once
// What the four small association windows share: a modal, frameless tool
// window with the title strip `lblControlBar` (drag it to move the window)
// and the close button `cmdExit` "X", help for its topic on F1, and closing
// that closes the help window and puts the normal mouse pointer back.
#include <QDialog>
#include <QList>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace Views {
class DataSource;
}

namespace Assoc {

class AssocToolWindow : public QDialog {
    Q_OBJECT
public:
    // Opens the window's help topic; a failure is shown at once.
    void HelpForThisForm();

    // Closing by any way closes the help window and restores the pointer.
    void done(int result) override;

    QLabel* lblControlBar = nullptr;
    QPushButton* cmdExit = nullptr;

protected:
    // `helpSentence` is added to the error of a failed help request.
    AssocToolWindow(const QString& objectName, int helpContext, const QString& helpSentence, QWidget* parent = nullptr);

    // Sizes the window from its layout rows (`valueCount` values, the first
    // two the window's height and width in twips); `apply` gets the rest.
    void MakeAdjustmentsToForm(int valueCount, const std::function<void(const QList<double>&)>& apply);
    // Puts the title into the title strip and centres the window.
    void PlaceTitleAndCentre(const QString& title);

    // The row of the record whose Record Number is `recordNumber` in the
    // source's record set; error 3021 (no current record) when there is none.
    // A text that is no whole number raises a type mismatch.
    static int RowOfRecordNumber(Views::DataSource& source, const QString& recordNumber);

    // "Form.Procedure" for this window.
    QString procedure(const char* name) const;

    // A command button with the program's button defaults.
    QPushButton* makeButton(const QString& objectName, const QString& text);
    // A caption over a list or a detail block.
    QLabel* makeCaption(const QString& objectName, const QString& text);
    // An editable list that serves only for picking: typed text is put back
    // at once to the text of the entry chosen.
    QComboBox* makePickList(const QString& objectName);
    // A multi-line detail label whose doubled ampersands show as one.
    QLabel* makeDisplay(const QString& objectName, QWidget* buddy);

    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_helpContext;
    QString m_helpSentence;
};

} // namespace Assoc
