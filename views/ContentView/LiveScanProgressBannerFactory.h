// Makes the floating progress banner shown over the growing tree of a running
// scan (a LiveScanProgressBanner: counters, item rate, a Stop button; movable
// and collapsible) at its home position in `parent`, and pushes each new
// progress report into the same banner, which keeps its position, its
// collapsed state and its averages.
//
//   QWidget *banner = mt::createLiveScanProgressBanner(vm, progress, QPoint(16, 10), overlayParent);
//   mt::updateLiveScanProgressBanner(banner, nextProgress);
#pragma once

#include "provider/ScanProgress.h"

#include <QPoint>

class QWidget;

namespace mt {

class ScannerViewModelInterface;

QWidget *createLiveScanProgressBanner(ScannerViewModelInterface *vm, const ScanProgress &progress, QPoint home,
                                      QWidget *parent);
void updateLiveScanProgressBanner(QWidget *banner, const ScanProgress &progress);

} // namespace mt
