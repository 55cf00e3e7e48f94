#include "ContentView/DoneBadgesRow.h"

#include "ContentView/CacheBadge.h"
#include "ContentView/FullDiskAccessBadge.h"
#include "tree/FileNode.h"
#include "viewmodel/ScannerViewModelInterface.h"

#include <QHBoxLayout>

namespace mt {

namespace {

CacheBadge::Inputs cacheInputs(const PaneDone &done)
{
    // The tree's size as it is when the pane is shown.
    return {done.cacheDate, done.root ? done.root->size() : 0, done.occupiedBytes};
}

} // namespace

DoneBadgesRow::DoneBadgesRow(ScannerViewModelInterface *vm, const PaneDone &done, QWidget *parent)
    : QWidget(parent), vm_(vm)
{
    setObjectName(QStringLiteral("DoneBadgesRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    access_ = new FullDiskAccessBadge([vm] { vm->setShowFullDiskAccessAdvisory(false); }, this);
    // Rescan publishes a new pane at once, which removes this row (later,
    // from the event loop): nothing here is touched after the call.
    cache_ = new CacheBadge(cacheInputs(done), [vm] { vm->rescan(); }, this);
    row->addWidget(access_, 0, Qt::AlignVCenter);
    row->addWidget(cache_, 0, Qt::AlignVCenter);
    connect(vm_, &ScannerViewModelInterface::showFullDiskAccessAdvisoryChanged, this, &DoneBadgesRow::syncAccessBadge);
    syncAccessBadge();
}

void DoneBadgesRow::setDone(const PaneDone &done)
{
    cache_->setInputs(cacheInputs(done));
}

void DoneBadgesRow::syncAccessBadge()
{
    access_->setVisible(vm_->showFullDiskAccessAdvisory());
}

} // namespace mt
