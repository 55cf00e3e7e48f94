// The account sidebar: the list of accounts (ready ones first, the rest under
// a collapsible "More" group), picking an account, a context menu per row to
// add another account of that kind or remove it after a confirmation, the
// three toolbar actions (add, refresh, cancel the running scan), the
// add-account sheet and the alert of a failed removal.
//
//   auto *sidebar = new mt::SidebarView(vm, services, window);
//   for (QAction *a : sidebar->toolbarActions()) toolbar->addAction(a);
//
// The list mirrors the view model's active account; only the user's own picks
// call selectProvider, never the list's own updates. Decisions about accounts
// are the view model's (SidebarRules has the presentation rules).
#pragma once

#include "viewmodel/ScannerViewModelInterface.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QAction;
class QDialog;
class QMenu;
class QListView;

class QModelIndex;
class QVariantAnimation;

namespace mt {

class FlagBoundDialog;
class PlatformServices;
class SidebarModel;
class SidebarRowDelegate;

class SidebarView : public QWidget {
    Q_OBJECT

public:
    SidebarView(ScannerViewModelInterface *vm, PlatformServices *services, QWidget *parent = nullptr);

    // Add account, Refresh accounts, Cancel (shown only while a scan runs).
    QList<QAction *> toolbarActions() const { return {addAction_, refreshAction_, cancelAction_}; }
    QAction *addAction() const { return addAction_; }
    QAction *refreshAction() const { return refreshAction_; }
    QAction *cancelAction() const { return cancelAction_; }

    QListView *list() const { return list_; }
    SidebarModel *model() const { return model_; }
    bool moreExpanded() const;
    void toggleMore();

    // The account waiting for the removal confirmation.
    const std::optional<QString> &accountPendingRemovalID() const { return pendingRemovalID_; }
    // Opens the removal confirmation for the account (what the row's menu does).
    void requestRemoval(const QString &remoteID);
    QMessageBox *removalConfirmation() const { return confirmation_; }
    QDialog *removalErrorAlert() const;
    QDialog *addAccountSheet() const;

    // The context menu a row would show now (built when opened).
    QMenu *buildContextMenu(const ProviderPtr &provider, QWidget *parent);

private:
    void syncSelection();
    void userSelectionChanged();
    void rowClicked(const QModelIndex &index);
    void showContextMenu(const QPoint &pos);
    void syncToolbar();
    void syncSpinnerTimer();
    void confirmationFinished(QMessageBox *box, bool remove);
    void syncRemovalErrorText();

    ScannerViewModelInterface *vm_;
    PlatformServices *services_;
    QListView *list_;
    SidebarModel *model_;
    SidebarRowDelegate *delegate_;
    QAction *addAction_;
    QAction *refreshAction_;
    QAction *cancelAction_;
    FlagBoundDialog *addSheet_;
    FlagBoundDialog *removalAlert_;
    QPointer<QMessageBox> confirmation_;
    std::optional<QString> pendingRemovalID_;
    QVariantAnimation *chevron_;
    QTimer spinnerTimer_;
    int spinnerPhase_ = 0;
    bool applyingSelection_ = false;
};

} // namespace mt
