// The item actions of a column: which menu each account and link give, what
// opening does with the link, and what the copy entries put on the clipboard.
#include "ColumnTestTree.h"

#include "TreeDetailView/ColumnItemActions.h"
#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/KeyboardColumnFocus.h"
#include "kit/SystemPlatformServices.h"

#include "support/FakeTreeBrowserHost.h"
#include "support/RecordingPlatformServices.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace mt;
using Kind = ColumnItemActions::MenuItem::Kind;

// Runs ColumnItemActions against a fake host, which supplies the account and the link, and
// services that record what would have reached the desktop. The account's type and the link's
// scheme together decide both the menu and what opening does, so one table of MenuCase rows checks
// the two side by side. Later tests run the same entries through trigger(), through the QMenu and
// through a real column, and one test writes to the real clipboard.
struct MenuCase {
    const char *what;
    std::optional<std::pair<const char *, const char *>> provider; // remote ID, rclone type
    std::optional<const char *> link;
    std::vector<std::pair<Kind, const char *>> menu; // kind, title
    bool reveals;                                      // opening shows it in the file manager
    bool opens;                                        // opening hands the link to the browser
};

// The menu when the link cannot be opened for this account. The divider goes together with the
// open entry, so it is missing here too.
const std::vector<std::pair<Kind, const char *>> kCopiesOnly = {{Kind::CopyPath, "Copy Path"},
                                                                {Kind::CopySize, "Copy Size"}};

TEST(ColumnItemActions, MenuAndOpeningPerAccountAndLink)
{
    // A "local" account accepts only file links and reveals them; other accounts accept only http
    // and https and open them in the browser. A mismatch, such as a file link from a cloud
    // account, leaves just the copy entries. "Local" with a capital is not the local disk, so its
    // https link opens in the browser.
    const std::vector<MenuCase> cases = {
        {"no account", std::nullopt, "https://drive.example/x", kCopiesOnly, false, false},
        {"local disk", std::pair{"localdisk", "local"}, "file:///home/me/big.iso",
         {{Kind::OpenExternally, "Show in File Manager"}, {Kind::Divider, ""}, {Kind::CopyPath, "Copy Path"},
          {Kind::CopySize, "Copy Size"}},
         true, false},
        {"local disk with a web link", std::pair{"localdisk", "local"}, "https://example.com/x", kCopiesOnly, false,
         false},
        {"cloud with a page", std::pair{"gdrive", "drive"}, "https://drive.google.com/open?id=1",
         {{Kind::OpenExternally, "Open in Browser"}, {Kind::Divider, ""}, {Kind::CopyPath, "Copy Path"},
          {Kind::CopySize, "Copy Size"}},
         false, true},
        {"cloud over plain http", std::pair{"nas", "webdav"}, "http://nas.local/x",
         {{Kind::OpenExternally, "Open in Browser"}, {Kind::Divider, ""}, {Kind::CopyPath, "Copy Path"},
          {Kind::CopySize, "Copy Size"}},
         false, true},
        {"cloud without a page", std::pair{"box", "sftp"}, std::nullopt, kCopiesOnly, false, false},
        {"a script link", std::pair{"odd", "drive"}, "javascript:alert(1)", kCopiesOnly, false, false},
        {"a file link from a cloud", std::pair{"odd", "drive"}, "file:///etc/passwd", kCopiesOnly, false, false},
        {"another scheme", std::pair{"odd", "drive"}, "smb://server/share", kCopiesOnly, false, false},
        {"types compare exactly", std::pair{"odd", "Local"}, "https://example.com/x",
         {{Kind::OpenExternally, "Open in Browser"}, {Kind::Divider, ""}, {Kind::CopyPath, "Copy Path"},
          {Kind::CopySize, "Copy Size"}},
         false, true},
    };
    const FileNodePtr node = test::file(QStringLiteral("big.iso"), 1'500);
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeTreeBrowserHost host;
        test::RecordingPlatformServices services;
        // Without a provider the host keeps its initial state, which stands for no active account.
        if (c.provider)
            host.setActiveProvider(QString::fromUtf8(c.provider->first), QString::fromUtf8(c.provider->second));
        if (c.link) {
            const QUrl url(QString::fromUtf8(*c.link));
            // The URL is captured by value because the host calls the function after this block
            // has ended and the local url is gone.
            host.setWebURL([url](const FileNode &) { return std::optional<QUrl>(url); });
        }
        // Built after the host and the services it works with, so it is also destroyed before
        // them.
        ColumnItemActions actions(host, services);

        std::vector<std::pair<Kind, const char *>> menu;
        std::vector<ColumnItemActions::MenuItem> items = actions.contextMenuItems(*node);
        // Stops the test on a mismatch, because the loop below indexes c.menu by the size of
        // items. Each expected menu has at least two entries, so size() - 2 further down cannot
        // wrap around.
        ASSERT_EQ(items.size(), c.menu.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].kind, c.menu[i].first) << i;
            EXPECT_EQ(items[i].title, QString::fromUtf8(c.menu[i].second)) << i;
        }
        if (!items.empty() && items[0].kind == Kind::OpenExternally) {
            EXPECT_EQ(items[0].symbol, c.reveals ? QStringLiteral("folder") : QStringLiteral("safari"));
        }
        // The copy entries close the menu in each case, so they are found from the end, whether or
        // not an open entry and a divider come first.
        EXPECT_EQ(items.back().symbol, QStringLiteral("number"));
        EXPECT_EQ(items[items.size() - 2].symbol, QStringLiteral("doc.on.clipboard"));

        // Called even when the menu has no open entry: opening has to apply the link rule itself.
        // A javascript link, for example, must leave both lists empty.
        actions.openNodeExternally(*node);
        EXPECT_EQ(services.revealedUrls.size(), c.reveals ? 1 : 0);
        EXPECT_EQ(services.openedUrls.size(), c.opens ? 1 : 0);
        if (c.reveals) {
            EXPECT_EQ(services.revealedUrls[0], QUrl(QString::fromUtf8(*c.link)));
        }
        if (c.opens) {
            EXPECT_EQ(services.openedUrls[0], QUrl(QString::fromUtf8(*c.link)));
        }
        // The check for a provider comes first, so an empty optional is never dereferenced.
        // qstrcmp() gives 0 only for an exact match, which makes "Local" false.
        EXPECT_EQ(actions.activeProviderIsLocalDisk(), c.provider && qstrcmp(c.provider->second, "local") == 0);
    }
}

TEST(ColumnItemActions, CopyEntriesPutThePathAndTheShownSize)
{
    test::FakeTreeBrowserHost host;
    test::RecordingPlatformServices services;
    host.setActiveProvider(QStringLiteral("gdrive"), QStringLiteral("drive"));
    // A link is set on purpose, so that copying the link in place of the path would show up.
    host.setWebURL([](const FileNode &) { return std::optional<QUrl>(QUrl(QStringLiteral("https://x.example/"))); });
    // The path has no leading slash and differs from the name, so neither the bare name nor a
    // rebuilt path would pass. 1,534 bytes round to 1.5 KB.
    const FileNodePtr node = FileNode::create(QStringLiteral("a b.txt"), QStringLiteral("Shared/a b.txt"), false,
                                              1'534, {}, {}, {}, {});
    ColumnItemActions actions(host, services);
    actions.trigger(Kind::CopyPath, *node);
    actions.trigger(Kind::CopySize, *node);
    EXPECT_EQ(services.copiedTexts, (QStringList{QStringLiteral("Shared/a b.txt"), QStringLiteral("1.5 KB")}))
        << "the path as stored, not the link; the size as the row shows it";
    EXPECT_TRUE(services.openedUrls.isEmpty());

    // The menu widget runs the same entries.
    QWidget parent;
    QMenu *menu = actions.makeContextMenu(node, &parent);
    QStringList titles;
    for (QAction *action : menu->actions()) {
        // A separator has no text of its own, so "-" marks its place and the comparison below
        // covers the order as well.
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        }
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open in Browser"), QStringLiteral("-"), QStringLiteral("Copy Path"),
                                   QStringLiteral("Copy Size")}));
    // Triggering the action needs no visible menu. The copies above opened nothing, so exactly one
    // URL is expected afterwards.
    menu->actions().at(0)->trigger();
    EXPECT_EQ(services.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://x.example/"))});
    // The menu deletes itself when it closes, so a pointer to it must not be used after that.
    EXPECT_TRUE(menu->testAttribute(Qt::WA_DeleteOnClose));
}

TEST(ColumnItemActions, CopyingReplacesEveryFormatOnTheClipboard)
{
    test::FakeTreeBrowserHost host;
    // The real services, not the recording ones: this test is about what ends up on the
    // application's clipboard.
    SystemPlatformServices services;
    auto *previous = new QMimeData;
    previous->setHtml(QStringLiteral("<b>old</b>"));
    previous->setText(QStringLiteral("old"));
    previous->setData(QStringLiteral("application/x-old"), "1");
    // The clipboard takes ownership of the data here, so the test must neither delete previous nor
    // use it again.
    QGuiApplication::clipboard()->setMimeData(previous);

    const FileNodePtr node = test::file(QStringLiteral("report.pdf"), 2'000'000);
    ColumnItemActions actions(host, services);
    actions.trigger(Kind::CopySize, *node);
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), QStringLiteral("2 MB"));
    // Copying has to replace the old data, not add to it. If the HTML stayed, a rich text editor
    // would paste "old" in place of "2 MB".
    EXPECT_FALSE(now->hasHtml());
    EXPECT_FALSE(now->hasFormat(QStringLiteral("application/x-old")));
    // This second copy replaces the data that now points to, so the checks on it come before and
    // the text is read afresh after.
    actions.trigger(Kind::CopyPath, *node);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/report.pdf"));
}

TEST(ColumnItemActions, TheColumnOffersTheRowMenuWithoutSelecting)
{
    test::FakeTreeBrowserHost host;
    test::RecordingPlatformServices services;
    KeyboardColumnFocus focus;
    host.setActiveProvider(QStringLiteral("localdisk"), QStringLiteral("local"));
    host.setWebURL([](const FileNode &n) { return std::optional<QUrl>(QUrl::fromLocalFile(n.path())); });
    auto items = test::files({{"a", 300}, {"b", 200}});
    // Row 0 is selected from the start, so the menu on row 1 can show that it acts on the row
    // under the pointer and not on the selection.
    ColumnListView column(0, {items, items[0], false}, host, services, focus);
    column.resize(300, 200);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    QSignalSpy written(&column, &ColumnListView::selectionWritten);

    const QPoint pos = column.visualRect(column.rows().index(1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, column.viewport()->mapToGlobal(pos));
    // Mouse input for the rows arrives at the viewport. The call returns with the menu still
    // there, so opening it must not block in a nested event loop.
    QCoreApplication::sendEvent(column.viewport(), &event);
    QMenu *menu = column.findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Show in File Manager"));
    menu->actions().at(0)->trigger();
    EXPECT_EQ(services.revealedUrls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/b"))});
    EXPECT_EQ(written.size(), 0);
    menu->close();

    // Ctrl+Down and a double click reveal the item, never open it.
    QTest::keyClick(&column, Qt::Key_Down, Qt::ControlModifier);
    // Sent to the native window so that Qt builds the double click itself. The position is
    // therefore in the column's coordinates, not the viewport's.
    QTest::mouseDClick(column.windowHandle(), Qt::LeftButton, {}, column.viewport()->mapTo(&column, pos));
    // One reveal each from the menu, from Ctrl+Down on the selected row and from the double click
    // on row 1.
    EXPECT_EQ(services.revealedUrls.size(), 3);
    EXPECT_TRUE(services.openedUrls.isEmpty());
}

} // namespace
