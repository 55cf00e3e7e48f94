// The live counters of a scan, centred in a column: the item count large, the
// files and folders under it, then the caption "Items scanned".
//
//   auto *counters = new mt::ScanCountersBlock(progress, this);
//   counters->setProgress(next);
//   counters->itemsLabel()->text();   // "1,204"
#pragma once

#include "provider/ScanProgress.h"

#include <QWidget>

class QLabel;

namespace mt {

class ScanCountersBlock : public QWidget {
    Q_OBJECT

public:
    explicit ScanCountersBlock(const ScanProgress &progress, QWidget *parent = nullptr);

    void setProgress(const ScanProgress &progress);

    QLabel *itemsLabel() const { return items_; }
    QLabel *filesAndFoldersLabel() const { return filesAndFolders_; }

private:
    QLabel *items_;
    QLabel *filesAndFolders_;
};

} // namespace mt
