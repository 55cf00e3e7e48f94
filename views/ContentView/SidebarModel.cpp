/*
 * Flattens the view model's accounts into one list of rows and answers the view's queries from
 * that snapshot. Changes to the accounts or their grouping run rebuild, which replaces all rows in
 * a model reset and then emits rowsRebuilt; loading changes only announce new data for rows that
 * stay. Loading state is read live from the view model, while the More count and expansion are
 * kept here.
 */
#include "ContentView/SidebarModel.h"

#include "ContentView/SidebarRules.h"

namespace mt {

SidebarModel::SidebarModel(ScannerViewModelInterface *vm, QObject *parent) : QAbstractListModel(parent), vm_(vm)
{
    connect(vm_, &ScannerViewModelInterface::providersChanged, this, &SidebarModel::rebuild);
    connect(vm_, &ScannerViewModelInterface::configuredRemoteNamesChanged, this, &SidebarModel::rebuild);
    connect(vm_, &ScannerViewModelInterface::sidebarRemoteReadyForUseChanged, this, &SidebarModel::rebuild);
    connect(vm_, &ScannerViewModelInterface::backendTypesPresentInRcloneChanged, this, &SidebarModel::rebuild);
    connect(vm_, &ScannerViewModelInterface::remoteIDsLoadingChanged, this, &SidebarModel::loadingChanged);
    rebuild();
}

void SidebarModel::rebuild()
{
    const SidebarRules::Partition parts = SidebarRules::partition(*vm_);
    beginResetModel();
    rows_.clear();
    rows_.push_back({RowKind::SectionHeader, nullptr});
    for (const ProviderPtr &p : parts.main)
        rows_.push_back({RowKind::Account, p});
    moreCount_ = parts.more.size();
    // With 3 main and 2 further accounts there are 5 rows while collapsed (title, 3 accounts,
    // More) and 7 while expanded. With nothing under More the header is left out, though
    // moreExpanded_ keeps its value for later.
    if (moreCount_ > 0) {
        rows_.push_back({RowKind::MoreHeader, nullptr});
        if (moreExpanded_) {
            for (const ProviderPtr &p : parts.more)
                rows_.push_back({RowKind::Account, p});
        }
    }
    endResetModel();
    // Sent after endResetModel, so that listeners can already ask for the new rows and indexes.
    emit rowsRebuilt();
}

void SidebarModel::setMoreExpanded(bool expanded)
{
    if (moreExpanded_ == expanded)
        return;
    moreExpanded_ = expanded;
    rebuild();
}

void SidebarModel::loadingChanged()
{
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {LoadingRole});
}

// A flat list has no children, so only the invalid root index reports rows.
int SidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

SidebarModel::RowKind SidebarModel::kindAt(int row) const
{
    return rows_.at(row).kind;
}

ProviderPtr SidebarModel::providerAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return nullptr;
    return rows_.at(index.row()).provider;
}

// Accounts under a collapsed More have no row, so they also give -1.
int SidebarModel::rowOf(const QString &remoteID) const
{
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_[i].provider && rows_[i].provider->remoteID() == remoteID)
            return i;
    }
    return -1;
}

// Looks only at existing rows: an account loading under a collapsed More does not count.
bool SidebarModel::anyLoadingShown() const
{
    const QSet<QString> &loading = vm_->remoteIDsLoading();
    if (loading.isEmpty())
        return false;
    for (const Row &r : rows_) {
        if (r.provider && loading.contains(r.provider->remoteID()))
            return true;
    }
    return false;
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    switch (rows_.at(index.row()).kind) {
    case RowKind::Account: return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Enabled but not selectable: the header can be clicked and become current for the keyboard
    // without taking the selection from an account.
    case RowKind::MoreHeader: return Qt::ItemIsEnabled;
    case RowKind::SectionHeader: return Qt::NoItemFlags;
    }
    return Qt::NoItemFlags;
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &r = rows_.at(index.row());
    switch (role) {
    case KindRole: return int(r.kind);
    case Qt::DisplayRole:
        switch (r.kind) {
        case RowKind::SectionHeader: return tr("Cloud Providers");
        case RowKind::MoreHeader: return tr("More");
        case RowKind::Account: return r.provider->displayName();
        }
        break;
    case Qt::AccessibleTextRole:
        if (r.kind == RowKind::MoreHeader)
            return SidebarRules::moreAccessibleText(int(moreCount_), moreExpanded_);
        return data(index, Qt::DisplayRole);
    case RemoteIDRole: return r.provider ? QVariant(r.provider->remoteID()) : QVariant();
    case RcloneTypeRole: return r.provider ? QVariant(r.provider->rcloneType()) : QVariant();
    // Header rows have no provider and give false here, where the other account roles give an
    // empty QVariant.
    case LoadingRole: return r.provider && vm_->remoteIDsLoading().contains(r.provider->remoteID());
    case MoreCountRole: return r.kind == RowKind::MoreHeader ? QVariant(int(moreCount_)) : QVariant();
    case MoreExpandedRole: return r.kind == RowKind::MoreHeader ? QVariant(moreExpanded_) : QVariant();
    default: break;
    }
    return {};
}

} // namespace mt
