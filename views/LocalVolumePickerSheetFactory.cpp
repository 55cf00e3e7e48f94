/*
 * Hides the concrete picker class from callers, who get a plain QDialog.
 */
#include "LocalVolumePickerSheetFactory.h"

#include "VolumePickerSheet.h"

namespace mt {

QDialog *createLocalVolumePickerSheet(ScannerViewModelInterface *vm, QWidget *parent)
{
    return new LocalVolumePickerSheet(vm, parent);
}

} // namespace mt
