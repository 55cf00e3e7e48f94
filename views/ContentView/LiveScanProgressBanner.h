// The floating progress banner over the growing tree of a running scan: the
// counters, the size accounted, the item rate, the moving bar and the folder
// being listed, with "Stop scan". It collapses to a compact strip (items,
// files, folders, size) and expands again, and the user drags it anywhere,
// from any point on it, buttons included, so it never hides the columns they
// are reading.
//
//   auto *banner = new mt::LiveScanProgressBanner(vm, progress, QPoint(16, 10), overlayParent);
//   banner->setProgress(next);        // keeps its offset, form and item rate
//   banner->setCollapsed(true);       // what the chevron does (animated)
//   banner->dragOffset();             // where the user moved it, from its home
//
// A drag starts once the pointer is 14 pixels from where it was pressed and
// follows the pointer's position on the screen; a drag that starts on a
// button never clicks it. Nothing keeps the banner inside its parent. Its
// width follows the parent's (at most 520 expanded, 200 to 360 collapsed).
// Main thread only.
#pragma once

#include "ContentView/ScanItemRate.h"
#include "provider/ScanProgress.h"

#include <QPoint>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QSpacerItem;

namespace mt {

class FloatingPanelShadow;
class MiddleElidedLabel;
class ScanCountersBlock;
class ScanIndeterminateBar;
class ScanRateBlock;
class ScanStripCounters;
class ScannerViewModelInterface;
class StatBadge;

class LiveScanProgressBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDragThreshold = 14;
    static constexpr int kPanelMaxWidth = 520;
    static constexpr int kStripMinWidth = 200;
    static constexpr int kStripMaxWidth = 360;
    static constexpr int kFormChangeMs = 200;

    LiveScanProgressBanner(ScannerViewModelInterface *vm, const ScanProgress &progress, QPoint home,
                           QWidget *parent);

    void setProgress(const ScanProgress &progress);
    const ScanProgress &progress() const { return progress_; }
    const ScanItemRate &itemRate() const { return rate_; }

    bool isCollapsed() const { return collapsed_; }
    // Switches between the strip and the panel, the frame easing to the new
    // size; the banner stays where it is.
    void setCollapsed(bool collapsed);

    QPoint homePosition() const { return home_; }
    // The finished drags added up, plus the one in progress.
    QPoint dragOffset() const { return accumulatedDrag_ + dragTranslation_; }
    QPoint accumulatedDrag() const { return accumulatedDrag_; }
    bool isDragging() const { return dragging_; }

    // The two forms and their parts.
    QWidget *strip() const { return strip_; }
    QWidget *panel() const { return panel_; }
    ScanStripCounters *stripCounters() const { return stripCounters_; }
    QAbstractButton *stripStopButton() const { return stripStop_; }
    QAbstractButton *expandButton() const { return expand_; }
    QWidget *dragHandle() const { return handle_; }
    QLabel *titleLabel() const { return title_; }
    QAbstractButton *panelStopButton() const { return panelStop_; }
    QAbstractButton *collapseButton() const { return collapse_; }
    ScanIndeterminateBar *bar() const { return bar_; }
    ScanCountersBlock *counters() const { return counters_; }
    StatBadge *sizeBadge() const { return size_; }
    ScanRateBlock *rateBlock() const { return rateBlock_; }
    QLabel *stillScanningLabel() const { return stillScanning_; }
    MiddleElidedLabel *stageLine() const { return stage_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeStrip();
    QWidget *makePanel();
    QAbstractButton *makeSymbolButton(const QString &symbol, const QString &toolTip, QWidget *parent);
    void stopClicked();
    void showProgress();

    // Pointer handling shared by the banner and every widget on it.
    void pointerPressed(QPointF global);
    bool pointerMoved(QPointF global);
    void pointerReleased();

    int availableWidth() const;
    QSize formSize(bool collapsed) const;
    void fitToParent();
    void place();

    ScannerViewModelInterface *vm_;
    ScanProgress progress_;
    ScanItemRate rate_;
    QPoint home_;

    bool collapsed_ = false;
    QVariantAnimation resize_;

    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressGlobal_;
    QPoint accumulatedDrag_;
    QPoint dragTranslation_;

    QWidget *strip_ = nullptr;
    QSpacerItem *stripHandle_ = nullptr;
    ScanStripCounters *stripCounters_ = nullptr;
    QAbstractButton *stripStop_ = nullptr;
    QAbstractButton *expand_ = nullptr;

    QWidget *panel_ = nullptr;
    QWidget *handle_ = nullptr;
    QLabel *title_ = nullptr;
    QAbstractButton *panelStop_ = nullptr;
    QAbstractButton *collapse_ = nullptr;
    ScanIndeterminateBar *bar_ = nullptr;
    ScanCountersBlock *counters_ = nullptr;
    StatBadge *size_ = nullptr;
    ScanRateBlock *rateBlock_ = nullptr;
    QLabel *stillScanning_ = nullptr;
    MiddleElidedLabel *stage_ = nullptr;

    QPointer<FloatingPanelShadow> shadow_;
};

} // namespace mt
