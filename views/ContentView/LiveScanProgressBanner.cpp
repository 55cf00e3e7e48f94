/*
 * Shows scan progress in a floating widget with two forms, a full panel and a compact strip, both
 * built once and kept filled by every report. Sizes come from formSize, applied by fitToParent
 * when the parent or the content changes and by the resize animation when the form is switched.
 * Pointer events from the banner and its children pass through eventFilter into a press, move and
 * release sequence. That sequence changes only the drag offset, and place adds this to the home
 * position.
 */
#include "ContentView/LiveScanProgressBanner.h"

#include "ContentView/PaneStateFrame.h"
#include "ContentView/ScanCountersBlock.h"
#include "ContentView/ScanIndeterminateBar.h"
#include "ContentView/ScanProgressTexts.h"
#include "ContentView/ScanRateBlock.h"
#include "ContentView/ScanStripCounters.h"
#include "ContentView/StatBadge.h"
#include "kit/ButtonStyle.h"
#include "kit/Easing.h"
#include "kit/FloatingPanelShadow.h"
#include "kit/MiddleElidedLabel.h"
#include "kit/SymbolIcons.h"
#include "kit/SymbolView.h"
#include "platform/DetachedTask.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace mt {

namespace {

constexpr int kHandleSide = 28;
constexpr qreal kHandleSymbol = 12;
constexpr int kButtonSymbol = 18;
constexpr qreal kPanelRadius = 12;
constexpr qreal kStripRadius = 10;

const QString kHandleSymbolKey = QStringLiteral("line.3.horizontal");

} // namespace

LiveScanProgressBanner::LiveScanProgressBanner(ScannerViewModelInterface *vm, const ScanProgress &progress,
                                               QPoint home, QWidget *parent)
    : QWidget(parent), vm_(vm), progress_(progress), rate_(progress.itemsScanned()), home_(home)
{
    setObjectName(QStringLiteral("LiveScanProgressBanner"));
    // paintEvent fills only a rounded rectangle, so the corners must stay free of a system
    // background.
    setAttribute(Qt::WA_NoSystemBackground);
    strip_ = makeStrip();
    panel_ = makePanel();
    // The banner starts expanded, matching the initial value of collapsed_.
    strip_->hide();

    resize_.setDuration(kFormChangeMs);
    resize_.setEasingCurve(Easing::easeInOut());
    // Only the banner's own frame is animated. The form inside already has its final size, so its
    // layout does not run again at every step.
    connect(&resize_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        resize(value.toSize());
    });

    // Every widget on the banner reports its pointer events here first, so a
    // drag can start anywhere, also on a button.
    installEventFilter(this);
    // This must follow makeStrip and makePanel: findChildren lists the widgets that exist now, at
    // any depth, and one added later would not report its pointer events.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    if (parent) {
        // The parent's resize events drive the banner's width.
        parent->installEventFilter(this);
        shadow_ = new FloatingPanelShadow(this, {kPanelRadius, 8, QPointF(0, 2), 0.12});
    }
    // Texts go in before the fit, because the size hints that fitToParent measures depend on them.
    showProgress();
    place();
    fitToParent();
}

QAbstractButton *LiveScanProgressBanner::makeSymbolButton(const QString &symbol, const QString &toolTip,
                                                          QWidget *parent)
{
    auto *button = new QPushButton(parent);
    applyButtonStyle(button, ButtonStyle::Plain);
    button->setIcon(SymbolIcons::icon(symbol, Palette::secondary()));
    button->setIconSize(QSize(kButtonSymbol, kButtonSymbol));
    button->setFixedSize(kButtonSymbol + 2, kButtonSymbol + 2);
    button->setToolTip(toolTip);
    // The button shows only an icon, so its tool tip text also serves as the name for assistive
    // technology.
    button->setAccessibleName(toolTip);
    return button;
}

// Leaves the counters without values; showProgress fills them before the strip is first measured.
QWidget *LiveScanProgressBanner::makeStrip()
{
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("collapsedStrip"));
    strip->setToolTip(tr("Drag the banner to move. Click chevron for details."));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    // The handle is drawn by the banner itself: decoration only, not an
    // element for assistive technology.
    stripHandle_ = new QSpacerItem(kHandleSide, kHandleSide, QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addItem(stripHandle_);
    stripCounters_ = new ScanStripCounters(strip);
    row->addWidget(stripCounters_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stripStop_ = makeSymbolButton(QStringLiteral("xmark.circle.fill"), tr("Stop scan"), strip);
    connect(stripStop_, &QAbstractButton::clicked, this, &LiveScanProgressBanner::stopClicked);
    row->addWidget(stripStop_, 0, Qt::AlignVCenter);
    expand_ = makeSymbolButton(QStringLiteral("chevron.down.circle.fill"), tr("Show full scan progress"), strip);
    connect(expand_, &QAbstractButton::clicked, this, [this] { setCollapsed(false); });
    row->addWidget(expand_, 0, Qt::AlignVCenter);
    return strip;
}

QWidget *LiveScanProgressBanner::makePanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("expandedPanel"));
    panel->setToolTip(tr("Drag the banner to move the progress panel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *handle = new SymbolView(kHandleSymbolKey, kHandleSymbol, Palette::Role::Tertiary, panel);
    handle->setFixedSize(kHandleSide, kHandleSide);
    handle->setAccessibleName(tr("Drag to move scan progress"));
    handle_ = handle;
    header->addWidget(handle_, 0, Qt::AlignVCenter);
    title_ = PaneStateFrame::plainLabel(tr("Scan progress"), TextStyle::Caption, Palette::Role::Secondary, panel);
    TextStyle::apply(title_, TextStyle::Caption, QFont::DemiBold);
    header->addWidget(title_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    panelStop_ = makeSymbolButton(QStringLiteral("xmark.circle.fill"), tr("Stop scan"), panel);
    connect(panelStop_, &QAbstractButton::clicked, this, &LiveScanProgressBanner::stopClicked);
    header->addWidget(panelStop_, 0, Qt::AlignVCenter);
    collapse_ = makeSymbolButton(QStringLiteral("chevron.up.circle.fill"), tr("Collapse to compact counters"), panel);
    connect(collapse_, &QAbstractButton::clicked, this, [this] { setCollapsed(true); });
    header->addWidget(collapse_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    bar_ = new ScanIndeterminateBar(6, panel);
    column->addWidget(bar_);

    auto *counters = new QHBoxLayout;
    counters->setSpacing(20);
    counters_ = new ScanCountersBlock(progress_, panel);
    counters->addWidget(counters_, 0, Qt::AlignVCenter);
    size_ = new StatBadge(tr("Size accounted"), QString(), panel);
    counters->addWidget(size_, 0, Qt::AlignVCenter);
    rateBlock_ = new ScanRateBlock(Qt::AlignLeft, 2, panel);
    counters->addWidget(rateBlock_, 0, Qt::AlignVCenter);
    counters->addStretch(1);
    stillScanning_ = PaneStateFrame::plainLabel(tr("Still scanning…"), TextStyle::Caption, Palette::Role::Secondary,
                                                panel);
    counters->addWidget(stillScanning_, 0, Qt::AlignVCenter);
    column->addLayout(counters);

    stage_ = new MiddleElidedLabel(TextStyle::Caption2, Palette::Role::Tertiary, panel);
    // Ignored horizontally, so a long folder path is elided and does not widen the panel through
    // its size hint.
    stage_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(stage_);
    return panel;
}

void LiveScanProgressBanner::setProgress(const ScanProgress &progress)
{
    progress_ = progress;
    // Observed before showProgress, so the rate block already reflects this report.
    rate_.observe(progress.itemsScanned(), ScanItemsRateEMA::Clock::now());
    showProgress();
}

// Fills both forms, the hidden one too, so switching never reveals old numbers.
void LiveScanProgressBanner::showProgress()
{
    stripCounters_->setProgress(progress_);
    counters_->setProgress(progress_);
    size_->setValue(ScanProgressTexts::sizeAccounted(progress_));
    rateBlock_->setRate(rate_);
    stage_->setText(ScanProgressTexts::stageLine(progress_.stage));
}

void LiveScanProgressBanner::stopClicked()
{
    // The view model changes the pane, which removes this banner (later, from
    // the event loop); nothing here waits for it.
    mt::detach(vm_->cancelScan(), "stop the scan from the banner");
}

void LiveScanProgressBanner::setCollapsed(bool collapsed)
{
    if (collapsed == collapsed_)
        return;
    collapsed_ = collapsed;
    QWidget *shown = collapsed ? strip_ : panel_;
    QWidget *gone = collapsed ? panel_ : strip_;
    // Keyboard focus on the chevron just pressed moves to the other form's.
    const bool focusWasInside = gone->isAncestorOf(QApplication::focusWidget());
    // Measured afresh, since fitToParent keeps only the visible form up to date.
    const QSize target = formSize(collapsed);
    shown->setGeometry(QRect(QPoint(0, 0), target));
    // The new form must be visible before it can take the focus below.
    shown->show();
    gone->hide();
    if (focusWasInside)
        (collapsed ? expand_ : collapse_)->setFocus(Qt::OtherFocusReason);
    if (shadow_)
        shadow_->setCornerRadius(collapsed ? kStripRadius : kPanelRadius);
    // The frame eases from the old form's size to the new one's; the new
    // form is laid out at its final size and revealed (or left) by the frame.
    resize_.stop();
    // Starts from the current size, not from the old form's full size, so switching back halfway
    // through continues without a jump.
    resize_.setStartValue(size());
    resize_.setEndValue(target);
    resize_.start();
    // The corner radius and the painted handle depend on the form, so a repaint is needed even if
    // the size does not change.
    update();
}

int LiveScanProgressBanner::availableWidth() const
{
    // The parent offers its width less the leading inset of the home position.
    return parentWidget() ? parentWidget()->width() - home_.x() : kPanelMaxWidth;
}

// Computes a form's full size without touching any widget, so it also works for the form that is
// still hidden.
QSize LiveScanProgressBanner::formSize(bool collapsed) const
{
    const int available = availableWidth();
    if (collapsed) {
        // An available width of 150 gives 200 and one of 784 gives 360. The content's minimum wins
        // over both limits, so the strip may be wider than the parent offers.
        const int width = std::max(std::clamp(available, kStripMinWidth, kStripMaxWidth),
                                   strip_->minimumSizeHint().width());
        return {width, strip_->sizeHint().height()};
    }
    // There is no fixed lower limit here: 784 gives 520 and 450 stays 450, unless the content
    // needs more.
    const int width = std::max(std::min(available, kPanelMaxWidth), panel_->minimumSizeHint().width());
    QLayout *layout = panel_->layout();
    // Where the height depends on the width, it is taken for the width just chosen; the plain size
    // hint would assume another one.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : panel_->sizeHint().height();
    return {width, height};
}

// Runs on each resize of the parent and each layout request of a form, and does nothing when the
// sizes already match.
void LiveScanProgressBanner::fitToParent()
{
    const QSize target = formSize(collapsed_);
    QWidget *shown = collapsed_ ? strip_ : panel_;
    if (shown->size() != target)
        shown->setGeometry(QRect(QPoint(0, 0), target));
    // During a form change only the goal moves. Resizing directly would be overwritten by the next
    // animation step.
    if (resize_.state() == QAbstractAnimation::Running)
        resize_.setEndValue(target);
    else if (size() != target)
        resize(target);
}

// The position is always derived from the offset: home (16, 10) with an offset of (100, 40) gives
// (116, 50). The result is not clamped to the parent.
void LiveScanProgressBanner::place()
{
    move(home_ + dragOffset());
}

void LiveScanProgressBanner::pointerPressed(QPointF global)
{
    // A drag whose release never came (the grab was taken away) still counts.
    if (dragging_)
        pointerReleased();
    pressed_ = true;
    // Kept in global coordinates, because the banner moves under the pointer and local positions
    // would shift with it. A press that a child ignores can arrive again through its parent's
    // filter; it then stores the same point.
    pressGlobal_ = global;
}

bool LiveScanProgressBanner::pointerMoved(QPointF global)
{
    if (!pressed_)
        return false;
    const QPointF moved = global - pressGlobal_;
    if (!dragging_) {
        // A move of (10, 9) is about 13.5 pixels and remains a press; (10, 10) is about 14.1 and
        // starts the drag.
        if (std::hypot(moved.x(), moved.y()) < kDragThreshold)
            return false;
        dragging_ = true;
        // The press that started on a button becomes a drag: the button lets
        // go of it, so the release cannot click it.
        for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
            if (button->isDown())
                button->setDown(false);
        }
    }
    // Measured from the press, not from where the threshold was passed, so the first step catches
    // up with the pointer.
    dragTranslation_ = moved.toPoint();
    place();
    return true;
}

void LiveScanProgressBanner::pointerReleased()
{
    pressed_ = false;
    // A plain click ends here, as does a second delivery of the same release, so no drag is added
    // twice.
    if (!dragging_)
        return;
    dragging_ = false;
    // The translation moves into the total and is then cleared, so dragOffset() keeps its value:
    // (30, 0) plus (5, 2) becomes (35, 2) plus nothing.
    accumulatedDrag_ += dragTranslation_;
    dragTranslation_ = QPoint();
    place();
}

bool LiveScanProgressBanner::eventFilter(QObject *watched, QEvent *event)
{
    // The parent is watched for its size alone; mouse events on it must not drag the banner.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            fitToParent();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends this in place of the second press of a double click; without it a drag begun on
    // that press would be missed.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            pointerPressed(mouse->globalPosition());
        return false;
    }
    // A move event carries no button of its own, so the held buttons are tested.
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // While dragging, the widget under the pointer sees none of it.
        return (mouse->buttons() & Qt::LeftButton) && pointerMoved(mouse->globalPosition());
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            pointerReleased();
        // Passed on, so a press that never became a drag still clicks its button.
        return false;
    }
    case QEvent::LayoutRequest:
        // A form's content changed size (the rate block appeared).
        if (watched == strip_ || watched == panel_)
            fitToParent();
        return false;
    default:
        return false;
    }
}

void LiveScanProgressBanner::mousePressEvent(QMouseEvent *event)
{
    // Presses on the banner's background are its own: they must not reach
    // the tree underneath.
    event->accept();
}

// Accepted for the same reason as the press: QWidget's default would ignore it and let it travel
// to the parent.
void LiveScanProgressBanner::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void LiveScanProgressBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = collapsed_ ? kStripRadius : kPanelRadius;
    QPainterPath frame;
    // Uses the current rectangle, so the rounded corners follow the frame while it eases.
    frame.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(frame, Palette::material(palette()));
    if (collapsed_ && stripHandle_) {
        // The spacer's geometry is in the strip's coordinates and is moved into the banner's. A
        // 28-pixel slot at (12, 8) has its centre at (26, 22), so the 12-pixel symbol starts at
        // (20, 16).
        const QRectF slot = QRectF(stripHandle_->geometry()).translated(strip_->pos());
        const QRectF symbol(slot.center() - QPointF(kHandleSymbol / 2, kHandleSymbol / 2),
                            QSizeF(kHandleSymbol, kHandleSymbol));
        SymbolIcons::paint(painter, symbol, kHandleSymbolKey, Palette::tertiary(palette()));
    }
}

} // namespace mt
