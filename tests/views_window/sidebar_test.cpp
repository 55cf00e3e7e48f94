/*
 * Drives the sidebar through a fake view model and checks both directions: what the list shows for
 * the model's accounts, and which calls the user's actions make. The fake records calls but does
 * not act on them, so a test that needs the follow-up supplies it through `onCall`. Setters notify
 * the view at once, while some actions reach the model only after the event loop has run, which is
 * why drainEvents() stands before those checks. Dialogs are deleted later, and tests that open one
 * end with deleteLaterNow().
 */
#include "ContentView/SidebarView.h"

#include "ContentView/DetailBranch.h"

#include "ContentView/SidebarModel.h"
#include "ContentView/SidebarRowDelegate.h"
#include "ContentView/SidebarRules.h"

#include "WindowTestSupport.h"
#include "support/EventLoop.h"
#include "support/FakeViewModel.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"

#include <QAction>
#include <QDialog>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

// A view model with every kind of account: configured remotes ready and not,
// a configured local disk and the catalogue's placeholders.
struct Accounts {
    ProviderPtr drive = remote("gdrive", "drive");            // ready
    ProviderPtr stale = remote("work", "onedrive");           // configured, probe failed
    ProviderPtr disk = remote("mydisk", "local");             // configured, never probed
    ProviderPtr photos = remote("photos", "alias");           // outside the catalogue, ready
    ProviderPtr dropbox = placeholder("dropbox", "dropbox");  // pinned placeholder
    ProviderPtr localPh = placeholder("localdisk", "local");  // pinned placeholder
    ProviderPtr box = placeholder("box", "box");              // other placeholder

    // Leaves dropbox, localdisk and box out of the configured names, which makes them placeholders
    // to the sidebar. "mydisk" is configured but has no entry in the ready map, unlike "work",
    // whose entry is false.
    void fill(FakeViewModel &vm) const
    {
        vm.setConfiguredRemoteNames({"gdrive", "work", "mydisk", "photos"});
        vm.setBackendTypesPresentInRclone({"drive", "onedrive", "local", "alias"});
        vm.setSidebarRemoteReadyForUse({{"gdrive", true}, {"work", false}, {"photos", true}});
        // The order mixes accounts of both groups, so the tests can see that each group keeps the
        // order given here.
        vm.setProviders({drive, dropbox, stale, localPh, disk, box, photos});
    }
};

// The view holds pointers to `vm` and `services`. They are declared before it and so are destroyed
// after it; keep `view` last.
struct Sidebar {
    FakeViewModel vm;
    RecordingPlatformServices services;
    Accounts accounts;
    std::unique_ptr<SidebarView> view;

    // The model is filled before the view is made, so the view's first rows come from its
    // constructor and not from a later change. With false the model starts without accounts.
    explicit Sidebar(bool fill = true)
    {
        if (fill)
            accounts.fill(vm);
        view = std::make_unique<SidebarView>(&vm, &services);
        // Clicks are aimed at the rows' rectangles, which exist only once the list has a size and
        // is laid out.
        view->resize(240, 500);
        view->show();
    }
    SidebarModel *model() const { return view->model(); }
    QStringList rowTitles() const
    {
        QStringList titles;
        for (int r = 0; r < model()->rowCount(); ++r)
            titles << model()->index(r).data().toString();
        return titles;
    }
    // Only for accounts that have a row: rowOf() gives -1 for one under the collapsed More group,
    // and the index is then of no use.
    QModelIndex rowFor(const QString &remoteID) const { return model()->index(model()->rowOf(remoteID)); }
    // Gives -1 when there is no More header, which the tests use as the check for its absence.
    int moreRow() const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (model()->kindAt(r) == SidebarModel::RowKind::MoreHeader)
                return r;
        return -1;
    }
    void click(const QModelIndex &index) const
    {
        // The press goes to the viewport, since a list view takes its mouse events there and
        // visualRect() is in the viewport's coordinates. A real click runs selection and header
        // handling together, as for a user.
        QListView *list = view->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    QModelIndexList selected() const { return view->list()->selectionModel()->selectedIndexes(); }
    // Presses the removal confirmation's button of that title.
    void pressInConfirmation(const QString &title) const
    {
        // Needs an open confirmation. Buttons are found by title because their order differs
        // between platforms; a title that matches none presses nothing.
        for (QAbstractButton *b : view->removalConfirmation()->buttons())
            if (b->text() == title)
                b->click();
        drainEvents();
    }
};

} // namespace

TEST(Sidebar, ReadyAccountsAndPinnedPlaceholdersStandInTheMainList)
{
    Sidebar s;
    const auto parts = SidebarRules::partition(s.vm);
    const Accounts &a = s.accounts;
    // The configured disk counts as usable although it was never probed, while "work" goes under
    // More because its probe failed. Dropbox and the local disk placeholder are pinned; box is
    // not.
    EXPECT_EQ(parts.main, (ProviderList{a.drive, a.dropbox, a.localPh, a.disk, a.photos}));
    EXPECT_EQ(parts.more, (ProviderList{a.stale, a.box}));
    // The section title and the More header are rows too, so the first account is at row 1. More
    // starts collapsed: its two accounts have no rows and show only in the count.
    EXPECT_EQ(s.rowTitles(), (QStringList{"Cloud Providers", "Google Drive (gdrive)", "Dropbox", "Local disk",
                                          "Local disk (mydisk)", "alias (photos)", "More"}));
    EXPECT_EQ(s.model()->index(s.moreRow()).data(SidebarModel::MoreCountRole).toInt(), 2);
}

TEST(Sidebar, AnEmptyListShowsOnlyTheSectionTitle)
{
    Sidebar s(false);
    EXPECT_EQ(s.rowTitles(), QStringList{"Cloud Providers"});
    // Every account ready: no More header either.
    s.vm.setConfiguredRemoteNames({"gdrive"});
    s.vm.setSidebarRemoteReadyForUse({{"gdrive", true}});
    s.vm.setProviders({s.accounts.drive, s.accounts.dropbox});
    // Dropbox is not configured, yet as a pinned placeholder it stays in the main list, so nothing
    // is left for More.
    EXPECT_EQ(s.moreRow(), -1);
    EXPECT_EQ(s.model()->moreCount(), 0);
}

TEST(Sidebar, TheMoreHeaderTogglesAndSaysSo)
{
    Sidebar s;
    // Leaves one account in each group: gdrive is still marked ready from the fill, and box is a
    // placeholder that isn't pinned.
    s.vm.setProviders({s.accounts.drive, s.accounts.box});
    const QModelIndex more = s.model()->index(s.moreRow());
    EXPECT_EQ(more.data(Qt::AccessibleTextRole).toString(), "More, 1 accounts, collapsed");
    EXPECT_FALSE(s.model()->flags(more) & Qt::ItemIsSelectable);

    s.click(more);
    EXPECT_TRUE(s.view->moreExpanded());
    EXPECT_EQ(s.rowTitles().last(), "Box");
    // The index is fetched again after each toggle, since a plain QModelIndex must not be kept
    // while the rows change.
    EXPECT_EQ(s.model()->index(s.moreRow()).data(Qt::AccessibleTextRole).toString(), "More, 1 accounts, expanded");
    EXPECT_TRUE(s.selected().isEmpty()) << "the header never becomes the selection";
    EXPECT_EQ(s.vm.callCount("selectProvider"), 0);

    s.click(s.model()->index(s.moreRow()));
    EXPECT_FALSE(s.view->moreExpanded());
    EXPECT_EQ(s.rowTitles().last(), "More");
    // The chevron turns with the state.
    EXPECT_TRUE(spinUntil([&] {
        // The angle is animated, so it is waited for; 0 is the collapsed position.
        return qobject_cast<SidebarRowDelegate *>(s.view->list()->itemDelegate())->chevronAngle() == 0;
    }));

    // With no account left under More the header goes, and comes back in the state it had.
    s.click(s.model()->index(s.moreRow()));
    s.vm.setProviders({s.accounts.drive});
    EXPECT_EQ(s.moreRow(), -1);
    s.vm.setProviders({s.accounts.drive, s.accounts.box});
    // The click above had expanded the group. Box is listed again without another click, so the
    // expanded state outlives the header.
    EXPECT_EQ(s.rowTitles().last(), "Box");
}

TEST(Sidebar, OnlyTheUsersPicksSelectAnAccount)
{
    Sidebar s;
    s.click(s.rowFor("photos"));
    ASSERT_EQ(s.vm.callNames(), QStringList{"selectProvider"});
    // The pick reaches the model as the account's provider, not as a row number, which a refresh
    // could make stale.
    EXPECT_EQ(s.vm.calls().back().provider, s.accounts.photos);
    // The fake view model did not take it: the list shows the view model's choice (none).
    EXPECT_TRUE(s.selected().isEmpty());

    // The view model changes its active account: the list follows and calls nothing.
    s.vm.clearCalls();
    s.vm.setActiveProvider(s.accounts.drive);
    ASSERT_EQ(s.selected().size(), 1);
    // The selection was set by the view itself here. Were that taken for a pick, it would send
    // selectProvider back to the model that had just changed.
    EXPECT_EQ(s.selected().front().row(), s.model()->rowOf("gdrive"));
    // gdrive moves from row 1 to row 2. The selection has to follow the account, and neither
    // losing the old row nor selecting the new one may count as a pick.
    s.vm.setProviders({s.accounts.photos, s.accounts.drive});  // a refresh rebuilds the rows
    EXPECT_EQ(s.selected().front().row(), s.model()->rowOf("gdrive"));
    EXPECT_TRUE(s.vm.calls().empty()) << s.vm.callNames().join(",").toStdString();

    // Clearing the list's selection does not clear the active account.
    s.view->list()->clearSelection();
    EXPECT_TRUE(s.vm.calls().empty());

    // A keyboard move is the user's pick too.
    s.vm.onCall = [&](const FakeViewModelCall &c) {
        // Makes the fake accept the pick, as the list otherwise falls back to the model's own
        // choice.
        if (c.name == "selectProvider")
            s.vm.setActiveProvider(c.provider);
    };
    s.view->list()->setFocus();
    s.vm.setActiveProvider(s.accounts.photos);
    // The rows are now photos at 1 and gdrive at 2, so one step down from photos lands on gdrive.
    QTest::keyClick(s.view->list(), Qt::Key_Down);
    // Exactly one call: the model's answer, which changes the active account during the pick, must
    // not start a second one.
    ASSERT_EQ(s.vm.callCount("selectProvider"), 1);
    EXPECT_EQ(s.vm.activeProvider(), s.accounts.drive);
    EXPECT_EQ(s.selected().front().row(), s.model()->rowOf("gdrive"));
}

TEST(Sidebar, AnActiveAccountUnderACollapsedMoreGroupShowsWhenExpanded)
{
    Sidebar s;
    s.vm.setActiveProvider(s.accounts.stale);
    // The active account has no row while its group is collapsed, so nothing is selected, though
    // the model's choice stands.
    EXPECT_TRUE(s.selected().isEmpty());
    s.view->toggleMore();
    ASSERT_EQ(s.selected().size(), 1);
    EXPECT_EQ(s.selected().front().data(SidebarModel::RemoteIDRole).toString(), "work");
    // Selecting the row that has just appeared only catches up with the model and is not a pick.
    EXPECT_EQ(s.vm.callCount("selectProvider"), 0);
}

TEST(Sidebar, ContextMenuEntriesPerRow)
{
    Sidebar s;
    auto titles = [&](const ProviderPtr &p) {
        // The menu is built without a parent, so the caller owns it and has to delete it.
        std::unique_ptr<QMenu> menu(s.view->buildContextMenu(p, nullptr));
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return out;
    };
    const Accounts &a = s.accounts;
    EXPECT_EQ(titles(a.drive), (QStringList{"Add another Google Drive account…", "—", "Remove from Marblethorne…"}));
    EXPECT_EQ(titles(a.photos), (QStringList{"Add another alias account…", "—", "Remove from Marblethorne…"}));
    EXPECT_EQ(titles(a.box), QStringList{}) << "a placeholder: no removal, no divider; no box remote: no add";
    EXPECT_EQ(titles(a.dropbox), QStringList{});
    // A placeholder can offer to add an account when its type is already in use, here by "mydisk".
    // It has nothing saved, so removal is not offered.
    EXPECT_EQ(titles(a.localPh), QStringList{"Add another Local disk account…"});

    std::unique_ptr<QMenu> menu(s.view->buildContextMenu(a.drive, nullptr));
    menu->actions().front()->trigger();
    // Adding is checked only after the event loop has run, whereas the removal entry below opens
    // its dialog at once.
    drainEvents();
    ASSERT_EQ(s.vm.callNames(), QStringList{"beginAddAnotherAccount"});
    EXPECT_EQ(s.vm.calls().back().provider, a.drive);
    menu->actions().last()->trigger();
    EXPECT_EQ(s.view->accountPendingRemovalID(), QString("gdrive"));
    ASSERT_NE(s.view->removalConfirmation(), nullptr);
    s.view->removalConfirmation()->reject();
    deleteLaterNow();
}

TEST(Sidebar, RemovalIsConfirmedAndRemovesTheAccountStillListed)
{
    Sidebar s;
    // Asking for removal only opens the confirmation and remembers the ID; the model is called
    // when Remove is pressed.
    s.view->requestRemoval("gdrive");
    QPointer<QMessageBox> box = s.view->removalConfirmation();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Remove “Google Drive (gdrive)”?");
    EXPECT_EQ(box->informativeText(),
              "This removes the saved connection and cached file list from this computer. You can add the account "
              "again using Add account in the toolbar.");
    QStringList buttons;
    for (QAbstractButton *b : box->buttons())
        buttons << b->text() + ":" + QString::number(box->buttonRole(b));
    // Title and role are checked as a pair, so a Remove button with a harmless role would fail.
    EXPECT_TRUE(buttons.contains("Remove:" + QString::number(QMessageBox::DestructiveRole)));
    EXPECT_TRUE(buttons.contains("Cancel:" + QString::number(QMessageBox::RejectRole)));

    // Cancel: nothing removed.
    s.pressInConfirmation("Cancel");
    EXPECT_FALSE(s.view->accountPendingRemovalID());
    EXPECT_EQ(s.vm.callCount("removeAccount"), 0);
    deleteLaterNow();

    // Remove: the provider of that ID is removed.
    s.view->requestRemoval("work");
    // "work" is under the collapsed More group and has no row. Its removal still works, so the
    // provider is looked up among the model's accounts and not in the list's rows.
    s.pressInConfirmation("Remove");
    ASSERT_EQ(s.vm.callCount("removeAccount"), 1);
    EXPECT_EQ(s.vm.calls().back().provider, s.accounts.stale);
    EXPECT_FALSE(s.view->accountPendingRemovalID());
    deleteLaterNow();
}

TEST(Sidebar, RemovingAnAccountThatIsGoneOnlyClosesTheDialog)
{
    Sidebar s;
    s.view->requestRemoval("vanished");
    ASSERT_NE(s.view->removalConfirmation(), nullptr);
    // An ID that matches no account still opens the dialog, with general words in place of a name.
    EXPECT_EQ(s.view->removalConfirmation()->text(), "Remove “this account”?");
    s.pressInConfirmation("Remove");
    EXPECT_EQ(s.vm.callCount("removeAccount"), 0);
    EXPECT_EQ(s.view->removalConfirmation(), nullptr);

    // The account goes while its confirmation is open.
    s.view->requestRemoval("gdrive");
    s.vm.setProviders({s.accounts.photos});
    // The open dialog follows the model: its text changes as soon as gdrive is gone.
    EXPECT_EQ(s.view->removalConfirmation()->text(), "Remove “this account”?");
    s.pressInConfirmation("Remove");
    // The ID is looked up again at the press, so the provider known when the dialog opened is not
    // removed in its place.
    EXPECT_EQ(s.vm.callCount("removeAccount"), 0);
    deleteLaterNow();
}

TEST(Sidebar, AFailedRemovalShowsItsAlertUntilDismissed)
{
    Sidebar s;
    // The fake would only record the dismissal. Clearing the error here is what lets the alert go
    // away after OK.
    s.vm.onCall = [&](const FakeViewModelCall &c) {
        if (c.name == "dismissAccountRemovalError")
            s.vm.setAccountRemovalError(std::nullopt);
    };
    s.vm.setAccountRemovalError(QStringLiteral("The remote could not be deleted."));
    // The accessor's type is more general than QMessageBox, so the cast also checks what kind of
    // dialog it is.
    auto *alert = qobject_cast<QMessageBox *>(s.view->removalErrorAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Couldn’t remove account");
    EXPECT_EQ(alert->informativeText(), "The remote could not be deleted.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    alert->buttons().front()->click();
    EXPECT_EQ(s.vm.callCount("dismissAccountRemovalError"), 1);
    EXPECT_EQ(s.view->removalErrorAlert(), nullptr);
    deleteLaterNow();
}

TEST(Sidebar, ToolbarActionsAndCancelOnlyWhileScanning)
{
    Sidebar s;
    EXPECT_EQ(s.view->addAction()->text(), "Add account");
    EXPECT_EQ(s.view->addAction()->toolTip(),
              "Add a remote by choosing a cloud service, then sign in in your browser. For another account of the "
              "same type, right-click a sidebar row.");
    EXPECT_EQ(s.view->refreshAction()->text(), "Refresh accounts");
    EXPECT_EQ(s.view->refreshAction()->toolTip(), "Reload saved cloud accounts.");
    EXPECT_TRUE(s.view->cancelAction()->icon().isNull()) << "text only";

    struct Case {
        PaneState state;
        bool cancel;
    };
    // A scan shows Cancel both before it has a tree and once there is a partial one. Loading a
    // saved scan is not a scan and shows none.
    const Case cases[] = {
        {PaneIdle{}, false},
        {PaneCheckingConfig{}, false},
        {PaneLoadingCache{"gdrive", 0.2}, false},
        {PaneScanning{{}, nullptr}, true},
        {PaneScanning{{}, smallTree("r", 1)}, true},
        {PaneDone{smallTree("r", 1), {}, {}}, false},
        {PaneError{{"x", false}}, false},
        {PaneNeedsSetup{s.accounts.drive}, false},
    };
    for (const Case &c : cases) {
        s.vm.setState(c.state);
        EXPECT_EQ(s.view->cancelAction()->isVisible(), c.cancel) << DetailBranch::of(c.state).key.toStdString();
    }
    // The loop ended in a state without Cancel, so a scan is set again before its action is used.
    s.vm.setState(PaneScanning{{}, nullptr});
    s.view->cancelAction()->trigger();
    s.view->refreshAction()->trigger();
    s.view->addAction()->trigger();
    drainEvents();
    EXPECT_EQ(s.vm.callNames(), (QStringList{"cancelScan", "refreshProviders", "beginAddAccount"}));
}

TEST(Sidebar, RowSpinnersFollowTheLoadingMarks)
{
    Sidebar s;
    EXPECT_FALSE(s.rowFor("gdrive").data(SidebarModel::LoadingRole).toBool());
    // The marks go by remote ID and may name accounts that have no row at the moment.
    s.vm.setRemoteIDsLoading({"gdrive", "work"});
    EXPECT_TRUE(s.rowFor("gdrive").data(SidebarModel::LoadingRole).toBool());
    EXPECT_FALSE(s.rowFor("photos").data(SidebarModel::LoadingRole).toBool());
    EXPECT_EQ(s.model()->rowOf("work"), -1) << "under the collapsed More group";
    s.view->toggleMore();
    // The mark was set while the row did not exist, so rows take it from the model when they are
    // made.
    EXPECT_TRUE(s.rowFor("work").data(SidebarModel::LoadingRole).toBool());
    s.vm.setRemoteIDsLoading({});
    EXPECT_FALSE(s.rowFor("gdrive").data(SidebarModel::LoadingRole).toBool());
}

TEST(Sidebar, TheAddSheetsDismissalCancelsTheFlowOnceAndNeverInsideTheFlagsChange)
{
    Sidebar s;
    // True while the view model lowers the flag (and so while it notifies).
    bool insideFlagChange = false;
    QStringList order;
    s.vm.onCall = [&](const FakeViewModelCall &c) {
        if (c.name == "cancelAddAccount") {
            // The cancel has to come from a later turn of the event loop. Called from within the
            // notification, it would enter the model again while it is still changing the flag.
            EXPECT_FALSE(insideFlagChange);
            order << c.name;
        }
    };

    // Marks the time of the setter, including whatever the view does synchronously when notified.
    auto setFlag = [&](bool v) {
        insideFlagChange = true;
        s.vm.setIsPresentingAddAccount(v);
        insideFlagChange = false;
    };

    // The user closes the sheet.
    s.vm.setIsPresentingAddAccount(true);
    QPointer<QDialog> sheet = s.view->addAccountSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Drops the call that opened the sheet, as the fake records this setter too.
    s.vm.clearCalls();
    QTest::keyClick(sheet, Qt::Key_Escape);
    drainEvents();
    // Escape closes the dialog, and the view then lowers the flag itself before it cancels. The
    // flag's change must not add a second cancel.
    EXPECT_EQ(s.vm.callNames(), (QStringList{"setIsPresentingAddAccount", "cancelAddAccount"}));

    // The view model closes it (a completed sign-in).
    s.vm.setIsPresentingAddAccount(true);
    s.vm.clearCalls();
    setFlag(false);
    drainEvents();
    // Here the setter's entry comes from the test and the view adds only the cancel. It is sent
    // for this way of closing as well, and also once.
    EXPECT_EQ(s.vm.callNames(), (QStringList{"setIsPresentingAddAccount", "cancelAddAccount"}));
    deleteLaterNow();
    // `sheet` still refers to the dialog of the first round; it turns null once that dialog has
    // been deleted.
    EXPECT_FALSE(sheet);
}
