/*
 * Turns the view model's pane state into one view and, for a finished tree, a toolbar row. Each
 * stateChanged signal reaches showState through the settle loop; it asks DetailBranch for a kind
 * and key, then has slot_ ensure a view for that key. A new view gets its values through its
 * constructor, so only a kept one is updated afterwards. The toolbar slot is settled last, and a
 * change in whether it holds a row is signalled.
 */
#include "ContentView/DetailArea.h"

#include "ContentView/CheckingConfigView.h"
#include "ContentView/DoneBadgesRowFactory.h"
#include "ContentView/ErrorView.h"
#include "ContentView/IdleView.h"
#include "ContentView/LiveScanDetail.h"
#include "ContentView/LoadingCacheView.h"
#include "ContentView/NeedsSetupViewFactory.h"
#include "ContentView/ScanningViewFactory.h"
#include "TreeDetailView/TreeDetailViewFactory.h"
#include "kit/BranchSlot.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QApplication>
#include <QVBoxLayout>

namespace mt {

DetailArea::DetailArea(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent)
    : QWidget(parent), vm_(vm), services_(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    slot_ = new BranchSlot(this);
    layout->addWidget(slot_);
    // This slot stays out of the layout because the owner of the toolbar places it there through
    // toolbarItem(). Until then it is a child of this widget, which deletes it if it is never
    // placed, and it is hidden so that it does not draw over the detail view.
    toolbarSlot_ = new BranchSlot;
    toolbarSlot_->setParent(this);
    toolbarSlot_->hide();
    setFocusPolicy(Qt::NoFocus);
    connect(vm_, &ScannerViewModelInterface::stateChanged, this, &DetailArea::sync);
    // Shows the state the view model already has, without waiting for its next signal.
    sync();
}

QWidget *DetailArea::current() const
{
    return slot_->current();
}

QWidget *DetailArea::toolbarItem() const
{
    return toolbarSlot_;
}

bool DetailArea::toolbarItemShown() const
{
    return toolbarSlot_->current() != nullptr;
}

void DetailArea::sync()
{
    // A view being made may call into the view model and so publish again.
    settle_.run([this] { showState(); });
}

void DetailArea::showState()
{
    // Copied: a view made below may call into the view model, which may
    // publish a new state while this one is still being shown.
    const PaneState state = vm_->state();
    // Stored before any view is made, so branch() already names the new branch to code that runs
    // during creation.
    branch_ = DetailBranch::of(state);
    using Kind = DetailBranch::Kind;
    switch (branch_.kind) {
    case Kind::Idle:
        slot_->ensure(branch_.key, [](QWidget *parent) { return new IdleView(parent); });
        break;
    case Kind::CheckingConfig:
        slot_->ensure(branch_.key, [](QWidget *parent) { return new CheckingConfigView(parent); });
        break;
    case Kind::LoadingCache: {
        // std::get throws on the wrong alternative; the kind came from this same copy of the
        // state, so the two agree.
        const double progress = std::get<PaneLoadingCache>(state).progress;
        QWidget *view = slot_->ensure(branch_.key, [&](QWidget *parent) { return new LoadingCacheView(progress, parent); });
        // The static_cast relies on each key belonging to one view class: a view kept under this
        // key was made by the lambda above.
        if (!slot_->lastEnsureCreated())
            static_cast<LoadingCacheView *>(view)->setProgress(progress);
        break;
    }
    case Kind::NeedsSetup: {
        const ProviderPtr provider = std::get<PaneNeedsSetup>(state).provider;
        QWidget *view = slot_->ensure(branch_.key, [&](QWidget *parent) {
            return createNeedsSetupView(vm_, services_, provider, parent);
        });
        if (!slot_->lastEnsureCreated())
            updateNeedsSetupView(view, provider);
        break;
    }
    case Kind::Scanning: {
        // Refers into the local copy of the state, which outlives both the creation and the update
        // below.
        const ScanProgress &progress = std::get<PaneScanning>(state).progress;
        QWidget *view = slot_->ensure(branch_.key, [&](QWidget *parent) { return createScanningView(progress, parent); });
        if (!slot_->lastEnsureCreated())
            updateScanningView(view, progress);
        break;
    }
    case Kind::LiveScan: {
        // Reads the same alternative as Scanning but under another key, so the plain scanning view
        // is replaced once a live tree is there.
        const PaneScanning &pane = std::get<PaneScanning>(state);
        QWidget *view = slot_->ensure(branch_.key, [&](QWidget *parent) {
            return new LiveScanDetail(vm_, services_, pane, parent);
        });
        if (!slot_->lastEnsureCreated())
            static_cast<LiveScanDetail *>(view)->setPane(pane);
        break;
    }
    case Kind::Done: {
        const FileNodePtr root = std::get<PaneDone>(state).root;
        // Asked before ensure, which may replace the view that holds the focus. Focus outside this
        // area, or no focus at all, gives false, and the new tree then leaves the keyboard alone.
        const bool hadFocus = slot_->isAncestorOf(QApplication::focusWidget());
        // A kept browser gets no update: the key contains the root's id, so another root brings
        // another key and a new browser.
        QWidget *view = slot_->ensure(branch_.key, [&](QWidget *parent) {
            return createTreeDetailView(vm_, services_, root, parent);
        });
        // The finished tree takes over the keyboard from the live one.
        if (slot_->lastEnsureCreated() && hadFocus)
            claimTreeKeyboardFocus(view);
        break;
    }
    case Kind::Error: {
        const ScanErrorInfo &info = std::get<PaneError>(state).info;
        QWidget *view = slot_->ensure(branch_.key, [&](QWidget *parent) {
            return new ErrorView(vm_, services_, info, parent);
        });
        if (!slot_->lastEnsureCreated())
            static_cast<ErrorView *>(view)->setInfo(info);
        break;
    }
    }

    // Read before the slot changes, so the signal below is sent only for a real change: going from
    // one finished tree to another sends none.
    const bool wasShown = toolbarItemShown();
    if (branch_.kind == Kind::Done) {
        const PaneDone &done = std::get<PaneDone>(state);
        // The key is fixed, unlike the browser's: a different finished tree keeps this row and
        // only pushes new values into it.
        QWidget *row = toolbarSlot_->ensure(QStringLiteral("done"), [&](QWidget *parent) {
            return createDoneBadgesRow(vm_, done, parent);
        });
        if (!toolbarSlot_->lastEnsureCreated())
            updateDoneBadgesRow(row, done);
    } else {
        toolbarSlot_->clear();
    }
    const bool shown = toolbarItemShown();
    if (shown != wasShown)
        emit toolbarItemVisibilityChanged(shown);
}

} // namespace mt
