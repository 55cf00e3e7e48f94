// The toolbar row of a finished tree: the advice about unreadable folders
// while the view model raises it (closing it lowers the flag), then the cache
// badge with the tree's coverage, its age and Rescan.
//
//   auto *row = new mt::DoneBadgesRow(vm, done, toolbar);
//   row->setDone(nextDone);   // another finished pane of the same tree
//
// Main thread only.
#pragma once

#include "viewmodel/PaneState.h"

#include <QWidget>

namespace mt {

class CacheBadge;
class FullDiskAccessBadge;
class ScannerViewModelInterface;

class DoneBadgesRow : public QWidget {
    Q_OBJECT

public:
    DoneBadgesRow(ScannerViewModelInterface *vm, const PaneDone &done, QWidget *parent = nullptr);

    void setDone(const PaneDone &done);

    CacheBadge *cacheBadge() const { return cache_; }
    FullDiskAccessBadge *accessBadge() const { return access_; }

private:
    void syncAccessBadge();

    ScannerViewModelInterface *vm_;
    FullDiskAccessBadge *access_;
    CacheBadge *cache_;
};

} // namespace mt
