// Picks an account in the window's sidebar the way a user does: a click on
// its row, after opening "More" when the row is listed there.
//
//   mt::test::clickSidebarAccount(window->sidebar(), QStringLiteral("photos"));
#pragma once

#include <QString>

namespace mt {
class SidebarView;
}

namespace mt::test {

// Fails the running test when no row of that remote ID appears.
void clickSidebarAccount(SidebarView *sidebar, const QString &remoteID);

} // namespace mt::test
