#include "kit/PlainMessageBox.h"

#include <QLabel>

namespace mt {

QMessageBox *createPlainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                   const QString &informativeText)
{
    auto *box = new QMessageBox(parent);
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(text);
    box->setText(text);
    box->setInformativeText(informativeText);
    box->setWindowModality(Qt::WindowModal);
    // The informative text has a label of its own; make sure it is plain too,
    // whatever the toolkit's default for it.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (label->objectName() == QLatin1String("qt_msgbox_informativelabel")
            || label->objectName() == QLatin1String("qt_msgbox_label"))
            label->setTextFormat(Qt::PlainText);
    }
    return box;
}

} // namespace mt
