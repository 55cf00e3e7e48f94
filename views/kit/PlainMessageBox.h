// A confirmation or alert whose texts are shown as their characters: account
// names and error messages come from outside (a remote named "<b>x</b>", a
// server's HTML error page) and must never be read as markup. Opened with
// open() by the caller, window-modal over `parent`'s window.
//
//   QMessageBox *box = mt::createPlainMessageBox(this, QMessageBox::Warning, title, error);
//   box->addButton(tr("OK"), QMessageBox::RejectRole);
//   box->open();
#pragma once

#include <QMessageBox>

namespace mt {

QMessageBox *createPlainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                   const QString &informativeText);

} // namespace mt
