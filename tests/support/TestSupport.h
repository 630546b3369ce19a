#pragma once
// Test fixtures: a temporary program folder with its own program-wide state,
// and a recorder that answers the program's message boxes.
#include "msgbox/MessageBox.h"
#include "shell/ProgramState.h"

#include <QList>
#include <QTemporaryDir>
#include <deque>
#include <memory>

// A fresh program folder in a temporary directory, with the built layout
// table and help book copied in, and a ProgramState installed for it.
class TestProgram {
public:
    explicit TestProgram(bool withLayoutTable = true, bool withHelpBook = true);
    ~TestProgram();
    QString folder() const { return m_dir.path(); }
    QString dataPath(const QString& name = QString()) const; // <folder>/QbxFiles/<name>
    ProgramState& st() { return *m_state; }
    // Writes a file of the data folder with CR LF line ends (lines as given).
    void writeDataLines(const QString& name, const QStringList& lines) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProgramState> m_state;
};

// Records every box and answers from a queue; with the queue empty it
// presses the box's default button.
class MsgRecorder {
public:
    MsgRecorder();
    ~MsgRecorder();
    void answer(int result) { m_answers.push_back(result); }
    QList<MessageBox::Shown> shown;
    // Titles of the boxes shown, in order.
    QStringList titles() const;
    // Called for each box before the answer is taken (may run more code).
    std::function<void(const MessageBox::Shown&)> onBox;
    static int defaultResult(int buttons);

private:
    std::deque<int> m_answers;
};

// Loads the fixed test font once (offscreen sees no system fonts).
void initTestFont();
