/*
 * Stacks a tree browser and a floating progress banner in one widget. Each scan state enters
 * through setPane, which asks the slot for a browser keyed by the live tree and then hands the
 * counters to the single banner made in the constructor. The slot gets its size in resizeEvent,
 * while the banner sizes itself.
 */
#include "ContentView/LiveScanDetail.h"

#include "ContentView/DetailBranch.h"
#include "ContentView/LiveScanProgressBannerFactory.h"
#include "TreeDetailView/TreeDetailViewFactory.h"
#include "kit/BranchSlot.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QApplication>

namespace mt {

LiveScanDetail::LiveScanDetail(ScannerViewModelInterface *vm, PlatformServices *services, const PaneScanning &pane,
                               QWidget *parent)
    : QWidget(parent), vm_(vm), services_(services)
{
    // No layout: the browser fills the area and the banner floats above it,
    // where it is moved by the user.
    browserSlot_ = new BranchSlot(this);
    // Made before setPane runs, because setPane updates and raises it.
    banner_ = createLiveScanProgressBanner(vm_, pane.progress, QPoint(kBannerLeading, kBannerTop), this);
    setPane(pane);
}

void LiveScanDetail::setPane(const PaneScanning &pane)
{
    // Read before ensure, which may replace the browser that holds the focus.
    const bool hadFocus = browserSlot_->isAncestorOf(QApplication::focusWidget());
    QWidget *browser = browserSlot_->ensure(DetailBranch::treeKey(pane.liveTree), [&](QWidget *parent) {
        return createTreeDetailView(vm_, services_, pane.liveTree, parent);
    });
    if (browserSlot_->lastEnsureCreated() && hadFocus)
        claimTreeKeyboardFocus(browser);
    updateLiveScanProgressBanner(banner_, pane.progress);
    banner_->raise();
}

QWidget *LiveScanDetail::browser() const
{
    return browserSlot_->current();
}

void LiveScanDetail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    browserSlot_->setGeometry(rect());
}

} // namespace mt
