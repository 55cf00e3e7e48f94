// Makes the add-account sheet: the catalogue of services, the sign-in steps
// and the native credential forms. The sidebar shows it while the view model's
// `isPresentingAddAccount` is true (see FlagBoundDialog) and calls
// `cancelAddAccount()` after it went away.
//
//   QDialog *sheet = mt::createAddAccountSheet(vm, services, window);
#pragma once

class QDialog;
class QWidget;

namespace mt {

class PlatformServices;
class ScannerViewModelInterface;

QDialog *createAddAccountSheet(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent);

} // namespace mt
