// Makes the sheet that asks which local volume to scan. The main window shows
// it while the view model's `showLocalVolumePicker` is true (see
// FlagBoundDialog); a dismissal by the window manager writes that flag false
// and nothing else, the sheet's own Cancel calls `cancelLocalDiskScanPicker()`.
//
//   QDialog *sheet = mt::createLocalVolumePickerSheet(vm, window);
#pragma once

class QDialog;
class QWidget;

namespace mt {

class ScannerViewModelInterface;

QDialog *createLocalVolumePickerSheet(ScannerViewModelInterface *vm, QWidget *parent);

} // namespace mt
