// The item rate of a scan: the one-minute average as a badge and, while the
// last interval's rate is above half an item per second, a "Current" line
// under it. The block shows itself only while a rate is above half an item
// per second; the host decides how its column is aligned.
//
//   auto *rate = new mt::ScanRateBlock(Qt::AlignHCenter, 4, this);   // centred, 4 pixels apart
//   rate->setRate(itemRate);   // texts, the "Current" line and the block's visibility
#pragma once

#include <QWidget>

class QLabel;

namespace mt {

class ScanItemRate;
class StatBadge;

class ScanRateBlock : public QWidget {
    Q_OBJECT

public:
    ScanRateBlock(Qt::Alignment alignment, int spacing, QWidget *parent = nullptr);

    void setRate(const ScanItemRate &rate);

    StatBadge *averageBadge() const { return average_; }
    QLabel *currentLabel() const { return current_; }

private:
    StatBadge *average_;
    QLabel *current_;
};

} // namespace mt
