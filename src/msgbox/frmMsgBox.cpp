#include "msgbox/frmMsgBox.h"

#include <QMessageBox>

int frmMsgBox::Run(const MessageBox::Shown& box)
{
    // Replaced by the full window.
    QMessageBox b(QMessageBox::NoIcon, box.title, box.message, QMessageBox::Ok);
    b.exec();
    return MessageBox::vbOK;
}
