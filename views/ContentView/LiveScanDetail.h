// The detail area of a scan that shows its growing tree: the tree browser
// filling the area and, floating above its top-leading corner (10 pixels from
// the top, 16 from the leading edge), the live progress banner. The banner
// keeps its identity for the whole scan; the browser is made anew when the
// growing tree's root is another node.
//
//   auto *live = new mt::LiveScanDetail(vm, services, scanning, parent);
//   live->setPane(nextScanning);
#pragma once

#include "viewmodel/PaneState.h"

#include <QWidget>

namespace mt {

class BranchSlot;
class PlatformServices;
class ScannerViewModelInterface;

class LiveScanDetail : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBannerTop = 10;
    static constexpr int kBannerLeading = 16;

    LiveScanDetail(ScannerViewModelInterface *vm, PlatformServices *services, const PaneScanning &pane,
                   QWidget *parent = nullptr);

    void setPane(const PaneScanning &pane);

    QWidget *browser() const;
    QWidget *banner() const { return banner_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ScannerViewModelInterface *vm_;
    PlatformServices *services_;
    BranchSlot *browserSlot_;
    QWidget *banner_;
};

} // namespace mt
