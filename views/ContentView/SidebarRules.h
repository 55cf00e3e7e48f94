// What the account sidebar shows, as plain functions over the view model's
// state: which accounts stand in the main list and which under "More", the
// More header's accessibility text, each row's context menu, the removal
// confirmation's wording and when the toolbar offers Cancel.
//
//   auto parts = mt::SidebarRules::partition(*vm);                // main and more, in order
//   mt::SidebarRules::moreAccessibleText(1, false);            // "More, 1 accounts, collapsed"
//   for (const auto &entry : mt::SidebarRules::contextMenu(*vm, *provider)) ...
//   mt::SidebarRules::removalTitle(vm->providers(), pendingID); // "Remove “Dropbox”?"
#pragma once

#include "viewmodel/ScannerViewModelInterface.h"

#include <QList>
#include <QString>

#include <optional>

namespace mt::SidebarRules {

struct Partition {
    ProviderList main;
    ProviderList more;
};
// Every provider exactly once, each list in the order of `providers()`.
Partition partition(const ScannerViewModelInterface &vm);

// The More header's accessibility label.
QString moreAccessibleText(int count, bool expanded);

struct MenuEntry {
    enum Kind { AddAnother, Divider, Remove };
    Kind kind;
    QString title;
    QString symbol;
};
// The row's context menu, in order; empty when the account offers neither.
QList<MenuEntry> contextMenu(const ScannerViewModelInterface &vm, const CloudStorageProvider &provider);
// "Add another " + the catalogue title of the type (the type itself outside
// the catalogue) + " account…".
QString addAnotherTitle(const QString &rcloneType);

// The first provider with exactly this remote ID.
ProviderPtr providerWithID(const ProviderList &providers, const QString &remoteID);

// The confirmation's account name: the pending account's display name, or
// "this account" when nothing is pending or the ID is gone.
QString pendingRemovalName(const ProviderList &providers, const std::optional<QString> &pendingID);
QString removalTitle(const ProviderList &providers, const std::optional<QString> &pendingID);
QString removalMessage();

// The toolbar's Cancel is offered only while the active pane is a scan.
bool showsCancel(const PaneState &state);

} // namespace mt::SidebarRules
