// Makes the detail view of a scan that shows no growing tree (a ScanningView:
// the counters, the item rate and the path being listed), and pushes each new
// progress report into the same view, which keeps its running averages.
//
//   QWidget *view = mt::createScanningView(progress, parent);
//   mt::updateScanningView(view, nextProgress);
#pragma once

#include "provider/ScanProgress.h"

class QWidget;

namespace mt {

QWidget *createScanningView(const ScanProgress &progress, QWidget *parent);
void updateScanningView(QWidget *view, const ScanProgress &progress);

} // namespace mt
