/*
 * Derives the sidebar's lists, menus and wording from the view model and the arguments given,
 * keeping no state of its own. The view model answers which accounts go where and what each may
 * do; the functions here turn those answers into ordered data that callers display. The removal
 * texts build on one another: the title asks for the pending name, which looks the account up by
 * its ID.
 */
#include "ContentView/SidebarRules.h"

#include "rclone/CloudServiceCatalog.h"

#include <QCoreApplication>

namespace mt::SidebarRules {

namespace {

QString tr(const char *text)
{
    // Free functions have no QObject::tr, so the translation context is named here.
    return QCoreApplication::translate("SidebarView", text);
}

} // namespace

Partition partition(const ScannerViewModelInterface &vm)
{
    Partition p;
    for (const ProviderPtr &provider : vm.providers()) {
        // Null entries are dropped, so users of both lists can dereference the entries directly.
        if (!provider)
            continue;
        (vm.sidebarRemoteShowsInMainList(*provider) ? p.main : p.more) << provider;
    }
    return p;
}

QString moreAccessibleText(int count, bool expanded)
{
    return tr("More, %1 accounts, %2").arg(count).arg(expanded ? tr("expanded") : tr("collapsed"));
}

QString addAnotherTitle(const QString &rcloneType)
{
    return QStringLiteral("Add another ") + CloudServiceCatalog::catalogDisplayTitle(rcloneType)
           + QStringLiteral(" account…");
}

QList<MenuEntry> contextMenu(const ScannerViewModelInterface &vm, const CloudStorageProvider &provider)
{
    QList<MenuEntry> entries;
    if (vm.canAddAnotherAccount(provider))
        entries << MenuEntry{MenuEntry::AddAnother, addAnotherTitle(provider.rcloneType()), {}};
    if (vm.canRemoveAccount(provider)) {
        // The divider belongs to Remove: it is added even when no other entry stands above it.
        entries << MenuEntry{MenuEntry::Divider, {}, {}};
        entries << MenuEntry{MenuEntry::Remove, tr("Remove from Marblethorne…"), QStringLiteral("trash")};
    }
    return entries;
}

ProviderPtr providerWithID(const ProviderList &providers, const QString &remoteID)
{
    for (const ProviderPtr &p : providers) {
        if (p && p->remoteID() == remoteID)
            return p;
    }
    return nullptr;
}

QString pendingRemovalName(const ProviderList &providers, const std::optional<QString> &pendingID)
{
    if (pendingID) {
        if (ProviderPtr p = providerWithID(providers, *pendingID))
            return p->displayName();
    }
    return tr("this account");
}

QString removalTitle(const ProviderList &providers, const std::optional<QString> &pendingID)
{
    return tr("Remove “%1”?").arg(pendingRemovalName(providers, pendingID));
}

QString removalMessage()
{
    return tr("This removes the saved connection and cached file list from this computer. You can add the "
              "account again using Add account in the toolbar.");
}

bool showsCancel(const PaneState &state)
{
    return isScanningPane(state);
}

} // namespace mt::SidebarRules
