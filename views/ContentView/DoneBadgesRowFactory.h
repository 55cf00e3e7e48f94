// Makes the toolbar row of a finished tree (a DoneBadgesRow): the advice about
// unreadable folders while the view model raises it, and the cache badge (how
// much of the volume's used space the tree accounts for, the cache's age,
// Rescan). A new finished pane of the same account pushes its values into the
// same row.
//
//   QWidget *row = mt::createDoneBadgesRow(vm, done, toolbar);
//   mt::updateDoneBadgesRow(row, nextDone);
#pragma once

#include "viewmodel/PaneState.h"

class QWidget;

namespace mt {

class ScannerViewModelInterface;

QWidget *createDoneBadgesRow(ScannerViewModelInterface *vm, const PaneDone &done, QWidget *parent);
void updateDoneBadgesRow(QWidget *row, const PaneDone &done);

} // namespace mt
