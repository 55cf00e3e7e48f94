/*
 * Hides the concrete widget class behind plain QWidget pointers; updating null or a widget of
 * another class does nothing.
 */
#include "ContentView/ScanningViewFactory.h"

#include "ContentView/ScanningView.h"

namespace mt {

QWidget *createScanningView(const ScanProgress &progress, QWidget *parent)
{
    return new ScanningView(progress, parent);
}

void updateScanningView(QWidget *view, const ScanProgress &progress)
{
    if (auto *scanning = qobject_cast<ScanningView *>(view))
        scanning->setProgress(progress);
}

} // namespace mt
