/*
 * Hands the row out as a plain QWidget, so callers need only the factory header.
 */
#include "ContentView/DoneBadgesRowFactory.h"

#include "ContentView/DoneBadgesRow.h"

namespace mt {

QWidget *createDoneBadgesRow(ScannerViewModelInterface *vm, const PaneDone &done, QWidget *parent)
{
    return new DoneBadgesRow(vm, done, parent);
}

void updateDoneBadgesRow(QWidget *row, const PaneDone &done)
{
    // A null or foreign widget casts to null and is ignored.
    if (auto *badges = qobject_cast<DoneBadgesRow *>(row))
        badges->setDone(done);
}

} // namespace mt
