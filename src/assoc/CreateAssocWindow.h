#pragma once
// The shape the two create-association windows share: the user picks a
// record from a list (and, for a market, one of its contacts from a second
// list), sees its details, and accepts; "&Accept" adds one row for the work
// to the associations window's record set and lays its grid out again,
// "&Help" (the default button: Enter opens help) shows the window's topic.
// The window opens only when the records of its first list are not empty.
// Each window names what it reads, shows and writes in a Kind; what it does
// with a pick stays in the window.
#include "assoc/AssocToolWindow.h"
#include "assoc/AssocTexts.h"
#include "base/CfgTable.h"
#include "grid/RecordSet.h"

#include <QPointer>
#include <QStringList>
#include <functional>

class QHBoxLayout;

namespace Views {
class DataGrid;
}

namespace Assoc {

class CreateAssocWindow : public AssocToolWindow {
    Q_OBJECT
public:
    // What one create-association window reads and writes.
    struct Kind {
        QString window;       // its object name and the first word of its trail lines
        int helpContext;
        QString helpSentence; // added to the error of a failed help request
        QString title;        // shown in the title strip
        // The records the first list picks from, and what an empty set of
        // them says (text and caption) in place of the window.
        QString database;
        QString table;
        Cfg cfg;
        QString emptyText;
        QString emptyCaption;
        // What the associations window calls its record set and grid (named
        // by the error when either has gone), their layout row and the
        // grid's DataFieldCount.
        QString targetName;
        QString gridName;
        Cfg targetCfg;
        int dataFieldCount;
    };

    // Adds the association of the picks to the target and closes the window.
    void cmdAccept_Click();

    QPushButton* cmdAccept = nullptr;
    QPushButton* cmdHelp = nullptr;

protected:
    // One list to pick from, with the detail label under it. Entry i of the
    // list belongs to the record whose Record Number is keys[i]; `row` is the
    // picked record's row in `source`, -1 for none.
    struct Pick {
        using Details = std::function<QString(const Views::RecordSet&, int)>;
        Pick() = default;
        Pick(Views::DataSource* source, QComboBox* list, QLabel* display, const QString& notFound, Details details,
             Pick* next = nullptr)
            : source(source), list(list), display(display), notFound(notFound), details(std::move(details)), next(next)
        {
        }

        Views::DataSource* source = nullptr;
        QComboBox* list = nullptr;
        QLabel* display = nullptr;
        QString notFound; // said when the picked record has gone
        Details details;
        // The pick made from this one's record (a market's contact): it is
        // forgotten whenever this one is picked again.
        Pick* next = nullptr;
        QStringList keys;
        int row = -1;
    };

    CreateAssocWindow(const Kind& kind, Views::DataSource& target, Views::DataGrid& grid, const QString& workKey);

    // Runs the window `make` builds modally, under the trail line
    // "<window>.DisplayForm": the first list's records are read (an empty set
    // is explained and no window shows), the list filled and the window
    // shown. `alreadyOpen`: a window of this kind is open (an error). True
    // when a row was added.
    static bool Run(const Kind& kind, bool alreadyOpen, const std::function<CreateAssocWindow*()>& make);

    // The records of the first list, and filling it (the first entry then picked).
    virtual Views::DataSource& firstSource() = 0;
    virtual void FillFirstList() = 0;
    // Every pick made; then the association row of the picks.
    virtual bool picksComplete() const = 0;
    virtual NamedValues associationRow() const = 0;
    // Asked before the row is added (the guard); false keeps the window
    // open and adds nothing.
    virtual bool goOnWith(const NamedValues&) { return true; }
    // After the row is stored and the grid shows it.
    virtual void added(const NamedValues&) {}

    // Makes "&Accept" (off until the picks are complete) and "&Help", and
    // returns their row, centred.
    QHBoxLayout* makeCommandButtons();

    // Fills the pick's list with `textOf` of each of its records and its keys
    // with their Record Numbers, under the trail line "<window>.<name>".
    // Nothing is picked yet.
    void FillPickList(Pick& pick, const char* name, const std::function<QString(const Views::RecordSet&, int)>& textOf);
    // Puts entry `index` on show, turns "&Accept" off, forgets the picks (this
    // one's and the next's) and finds the entry's record: its details are
    // shown and its row kept. A record that has gone clears the details and
    // is reported. False for an index outside the list (nothing changes) or a
    // record that has gone.
    bool ChoosePick(Pick& pick, int index);
    // Runs an event handler's `body` under the trail line
    // "<window>.<name>"; an error is shown at once.
    void RunHandler(const char* name, const std::function<void()>& body);

    const QString& workKey() const { return m_workKey; }
    // The associations the row goes to (null once it has gone).
    Views::DataSource* target() const { return m_target; }

private:
    void AddTheAssociation();

    const Kind& m_kind;
    QPointer<Views::DataSource> m_target;
    QPointer<Views::DataGrid> m_grid;
    QString m_workKey;
    bool m_added = false;
};

} // namespace Assoc
