#pragma once
// The commands the main window forwards by name to its active child window.
// A child window overrides the ones it offers; the others fail with error 438,
// which the command's error path reports.
#include "base/QbxError.h"

class ChildCommands {
public:
    virtual ~ChildCommands() = default;
    virtual void PrintData() { notOffered(); }
    virtual void PrintLabels() { notOffered(); }
    virtual void Undo() { notOffered(); }
    virtual void Redo() { notOffered(); }
    virtual void RestoreRecord() { notOffered(); }
    virtual void TransferRecord() { notOffered(); }
    virtual void Find() { notOffered(); }
    virtual void InsertDateIntoField() { notOffered(); }
    virtual void ViewAllRecords() { notOffered(); }
    virtual void ViewOnlySubmittedRecords() { notOffered(); }
    virtual void ViewIncompleteOrCompleteRecords(int which) { (void)which; notOffered(); }
    virtual void SaveGridParameters() { notOffered(); }
    virtual void HelpForThisForm() { notOffered(); }
    // Stores what the writer is typing in the window (the open cell and the
    // pending row of each grid) before a command of the main window reads
    // the data; false when a grid refused, which has told why, and the
    // command then does nothing. A window without grids has nothing to store.
    virtual bool StoreEdits() { return true; }

protected:
    [[noreturn]] static void notOffered() { throw QbxError(QbxError::NotSupported); }
};
