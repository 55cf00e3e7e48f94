/*
 * A badge and a line under it show what setRate takes from a ScanItemRate, whose thresholds decide
 * what is visible. The block and the line both start hidden, so nothing appears before a rate
 * passes them.
 */
#include "ContentView/ScanRateBlock.h"

#include "ContentView/PaneStateFrame.h"
#include "ContentView/ScanItemRate.h"
#include "ContentView/StatBadge.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mt {

ScanRateBlock::ScanRateBlock(Qt::Alignment alignment, int spacing, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    average_ = new StatBadge(tr("Avg rate (~1 min)"), ScanItemRate::perSecondText(0), this);
    current_ = PaneStateFrame::plainLabel(QString(), TextStyle::Caption2, Palette::Role::Tertiary, this);
    // This replaces the centring set by plainLabel, so the text follows the host's alignment even
    // when the label is wider than it.
    current_->setAlignment(alignment | Qt::AlignVCenter);
    column->addWidget(average_, 0, alignment);
    column->addWidget(current_, 0, alignment);
    current_->hide();
    hide();
}

void ScanRateBlock::setRate(const ScanItemRate &rate)
{
    const bool shown = rate.showsRateBlock();
    // An average of 0.8 with a last interval of 0.2 shows the badge alone; with both at exactly
    // 0.5 the whole block is hidden.
    setVisible(shown);
    if (!shown)
        return;
    average_->setValue(rate.averageText());
    const bool current = rate.showsCurrentLine();
    if (current)
        current_->setText(rate.currentText());
    current_->setVisible(current);
}

} // namespace mt
