/*
 * Returns a new sheet as a plain QDialog, sparing callers its own header.
 */
#include "ContentView/AddAccountSheetFactory.h"

#include "ContentView/AddAccountSheet.h"

namespace mt {

QDialog *createAddAccountSheet(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent)
{
    return new AddAccountSheet(vm, services, parent);
}

} // namespace mt
