#pragma once
#include "msgbox/MessageBox.h"

#include <QDialog>

// The program's own message box window.
class frmMsgBox : public QDialog {
    Q_OBJECT
public:
    // Builds, shows (modally) and closes one box; returns the result code.
    static int Run(const MessageBox::Shown& box);
};
