/*
 * Turns a remote ID into a left click at the centre of its sidebar row, found through the model.
 */
#include "support/SidebarClicks.h"

#include "ContentView/SidebarModel.h"
#include "ContentView/SidebarView.h"

#include "support/EventLoop.h"

#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace mt::test {

void clickSidebarAccount(SidebarView *sidebar, const QString &remoteID)
{
    if (sidebar->model()->rowOf(remoteID) < 0 && !sidebar->moreExpanded())
        sidebar->toggleMore();
    ASSERT_TRUE(spinUntil([&] { return sidebar->model()->rowOf(remoteID) >= 0; })) << remoteID.toStdString();
    const QModelIndex index = sidebar->model()->index(sidebar->model()->rowOf(remoteID), 0);
    // visualRect() gives viewport coordinates for the current scroll position, so the row must be
    // scrolled into view before its rectangle is taken.
    sidebar->list()->scrollTo(index);
    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, sidebar->list()->visualRect(index).center());
}

} // namespace mt::test
