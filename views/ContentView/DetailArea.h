// The right-hand side of the window: one view per pane state of the active
// account (idle, configuration check, cache loading, needs set-up, scanning
// with or without the growing tree, finished tree, error), and the toolbar row
// of a finished tree. A view keeps its identity while its branch stays the
// same (three scan reports update one scanning view); progress never rebuilds
// a view.
//
//   auto *detail = new mt::DetailArea(vm, services, window);
//   toolbar->addWidget(detail->toolbarItem());   // shown only with a finished tree
#pragma once

#include "ContentView/DetailBranch.h"
#include "kit/SettleLoop.h"

#include <QWidget>

namespace mt {

class BranchSlot;
class PlatformServices;
class ScannerViewModelInterface;

class DetailArea : public QWidget {
    Q_OBJECT

public:
    DetailArea(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent = nullptr);

    // The shown view and its branch.
    QWidget *current() const;
    const DetailBranch &branch() const { return branch_; }

    // The finished tree's toolbar row (empty and hidden in every other state).
    QWidget *toolbarItem() const;
    bool toolbarItemShown() const;

signals:
    // The toolbar row appeared or went away.
    void toolbarItemVisibilityChanged(bool visible);

private:
    void sync();
    void showState();

    ScannerViewModelInterface *vm_;
    PlatformServices *services_;
    BranchSlot *slot_;
    BranchSlot *toolbarSlot_;
    DetailBranch branch_{DetailBranch::Kind::Idle, {}};
    SettleLoop settle_;
};

} // namespace mt
