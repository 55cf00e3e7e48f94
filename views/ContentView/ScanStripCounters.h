// The three counter lines of the collapsed scan banner (items; files and
// folders; size), drawn as one element: assistive technology reads them as
// one sentence with plain digits, while the lines show the user's grouping.
//
//   auto *counters = new mt::ScanStripCounters(this);
//   counters->setProgress(progress);
//   counters->lines();           // {"1,500 items", "1,400 files · 100 folders", "2 MB"}
//   counters->accessibleName();  // "Scan progress, 1500 items, 1400 files, 100 folders, 2 MB accounted"
#pragma once

#include "provider/ScanProgress.h"

#include <QStringList>
#include <QWidget>

namespace mt {

class ScanStripCounters : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLineSpacing = 2;

    explicit ScanStripCounters(QWidget *parent = nullptr);

    void setProgress(const ScanProgress &progress);
    const QStringList &lines() const { return lines_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList lines_;
};

} // namespace mt
