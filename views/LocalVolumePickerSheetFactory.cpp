#include "LocalVolumePickerSheetFactory.h"

#include "kit/StandInView.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mt {

// Stand-in until the volume picker lands: it scans the saved path (or "/")
// on "Scan" and cancels the pick on "Cancel".
QDialog *createLocalVolumePickerSheet(ScannerViewModelInterface *vm, QWidget *parent)
{
    auto *sheet = new QDialog(parent);
    sheet->setObjectName(QStringLiteral("LocalVolumePickerSheet"));
    sheet->setMinimumSize(420, 280);
    const QString remoteID = vm->pendingLocalDiskPickerRemoteID().value_or(QString());
    const QString path = remoteID.isEmpty() ? QStringLiteral("/") : vm->savedLocalScanPath(remoteID);
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(new StandInView(QStringLiteral("LocalVolumePickerSheet"), path, sheet));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, sheet);
    QPushButton *scan = buttons->addButton(QObject::tr("Scan"), QDialogButtonBox::AcceptRole);
    scan->setDefault(true);
    QObject::connect(scan, &QPushButton::clicked, sheet, [vm, remoteID, path] {
        vm->confirmLocalDiskScan(remoteID, path);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, [vm] { vm->cancelLocalDiskScanPicker(); });
    layout->addWidget(buttons);
    return sheet;
}

} // namespace mt
