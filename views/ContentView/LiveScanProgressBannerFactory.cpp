/*
 * Lets callers create and update the banner through a plain QWidget pointer, without including its
 * class.
 */
#include "ContentView/LiveScanProgressBannerFactory.h"

#include "ContentView/LiveScanProgressBanner.h"

namespace mt {

QWidget *createLiveScanProgressBanner(ScannerViewModelInterface *vm, const ScanProgress &progress, QPoint home,
                                      QWidget *parent)
{
    return new LiveScanProgressBanner(vm, progress, home, parent);
}

void updateLiveScanProgressBanner(QWidget *banner, const ScanProgress &progress)
{
    // A null pointer or another kind of widget fails the cast and is ignored.
    if (auto *live = qobject_cast<LiveScanProgressBanner *>(banner))
        live->setProgress(progress);
}

} // namespace mt
