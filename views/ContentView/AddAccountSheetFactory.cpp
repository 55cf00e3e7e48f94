#include "ContentView/AddAccountSheetFactory.h"

#include "kit/StandInView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace mt {

// Stand-in until the add-account sheet lands: a titled sheet with a Cancel
// button (which closes it like any user dismissal).
QDialog *createAddAccountSheet(ScannerViewModelInterface *, PlatformServices *, QWidget *parent)
{
    auto *sheet = new QDialog(parent);
    sheet->setObjectName(QStringLiteral("AddAccountSheet"));
    sheet->setWindowTitle(QObject::tr("Add account"));
    sheet->setMinimumSize(480, 360);
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(new StandInView(QStringLiteral("AddAccountSheet"), QString(), sheet));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, sheet);
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    layout->addWidget(buttons);
    return sheet;
}

} // namespace mt
