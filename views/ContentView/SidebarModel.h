// The rows of the account sidebar: the "Cloud Providers" section title, the
// accounts of the main list, and, when any account stands under "More", the
// More header followed (while expanded) by those accounts. Rebuilt from the
// view model whenever the list, the configured remotes or their readiness
// change; the loading marks only repaint their rows.
//
//   auto *model = new mt::SidebarModel(vm, this);
//   listView->setModel(model);
//   model->setMoreExpanded(true);
//   model->rowOf("gdrive");                 // -1 when not shown
//   model->providerAt(index);               // null for the two header rows
#pragma once

#include "viewmodel/ScannerViewModelInterface.h"

#include <QAbstractListModel>

namespace mt {

class SidebarModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { SectionHeader, Account, MoreHeader };
    enum Role {
        KindRole = Qt::UserRole + 1,  // RowKind as int
        RemoteIDRole,                 // QString, accounts only
        RcloneTypeRole,               // QString, accounts only
        LoadingRole,                  // bool: the account's load runs
        MoreCountRole,                // int, the More header only
        MoreExpandedRole,             // bool, the More header only
    };

    explicit SidebarModel(ScannerViewModelInterface *vm, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool moreExpanded() const { return moreExpanded_; }
    void setMoreExpanded(bool expanded);
    // How many accounts stand under More (0: no header).
    int moreCount() const { return int(moreCount_); }

    RowKind kindAt(int row) const;
    ProviderPtr providerAt(const QModelIndex &index) const;
    // The row showing the account with this remote ID; -1 when it is not shown.
    int rowOf(const QString &remoteID) const;
    bool anyLoadingShown() const;

signals:
    // The rows were rebuilt (selection must be applied again).
    void rowsRebuilt();

private:
    struct Row {
        RowKind kind;
        ProviderPtr provider;
    };
    void rebuild();
    void loadingChanged();

    ScannerViewModelInterface *vm_;
    QList<Row> rows_;
    qsizetype moreCount_ = 0;
    bool moreExpanded_ = false;
};

} // namespace mt
