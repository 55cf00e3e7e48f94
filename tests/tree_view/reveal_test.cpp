// "Show in File Manager" from a column, end to end: the column's action, the
// desktop services and a file manager on a session bus of the test's own
// (the test runs under dbus-run-session). With no file manager answering, or
// one that fails, the item's folder opens instead; the item itself never does.
#include "ColumnTestTree.h"

#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/KeyboardColumnFocus.h"
#include "kit/SystemPlatformServices.h"

#include "support/EventLoop.h"
#include "support/FakeTreeBrowserHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace mt;

// What QDesktopServices would have opened, instead of opening it.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// The stand-in file manager, stopped (by its own process) when the test ends.
class StandInFileManager {
public:
    explicit StandInFileManager(QStringList arguments = {})
    {
        m_process.setProgram(QStringLiteral(MT_STAND_IN_FILE_MANAGER));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_ready = m_process.waitForStarted(5000)
            && test::spinUntil([&] { return m_output.contains("ready\n") || !read(); }, std::chrono::seconds(10))
            && m_output.contains("ready\n");
    }
    ~StandInFileManager()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ready() const { return m_ready; }
    // Waits for the n-th "ShowItems" line and returns the URIs seen so far.
    QStringList shownItems(int atLeast)
    {
        test::spinUntil([&] { read(); return shown().size() >= atLeast; }, std::chrono::seconds(10));
        return shown();
    }

private:
    bool read()
    {
        m_output += m_process.readAllStandardOutput();
        return m_process.state() == QProcess::Running;
    }
    QStringList shown() const
    {
        QStringList items;
        for (const QByteArray &line : m_output.split('\n')) {
            if (line.startsWith("ShowItems "))
                items << QString::fromUtf8(line.mid(10));
        }
        return items;
    }
    QProcess m_process;
    QByteArray m_output;
    bool m_ready = false;
};

class RevealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        host.setActiveProvider(QStringLiteral("localdisk"), QStringLiteral("local"));
        host.setWebURL([](const FileNode &node) { return std::optional<QUrl>(QUrl::fromLocalFile(node.path())); });
    }

    // Asks the column's "Show in File Manager" (Ctrl+Down) for `node`.
    void reveal(const FileNodePtr &node)
    {
        ColumnListView column(0, {{node}, node, false}, host, services, focus);
        QTest::keyClick(&column, Qt::Key_Down, Qt::ControlModifier);
    }

    test::FakeTreeBrowserHost host;
    SystemPlatformServices services;
    KeyboardColumnFocus focus;
    OpenedUrls opened;
};

TEST_F(RevealTest, TheFileManagerShowsTheItem)
{
    StandInFileManager fileManager;
    ASSERT_TRUE(fileManager.ready());
    const FileNodePtr node = FileNode::create(QStringLiteral("Grüße & big.iso"), QStringLiteral("/srv/data/Grüße & big.iso"),
                                              false, 5'000'000, {}, {}, {}, {});
    reveal(node);
    EXPECT_EQ(fileManager.shownItems(1),
              QStringList{QStringLiteral("file:///srv/data/Gr%C3%BC%C3%9Fe%20&%20big.iso")});
    test::drainEvents();
    EXPECT_TRUE(opened.urls.isEmpty()) << "no fallback when the file manager answered";
}

TEST_F(RevealTest, WithoutAFileManagerTheFolderOpens)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    reveal(test::folder(QStringLiteral("srv/data/Projects"), 10'000, {test::file(QStringLiteral("x"), 10'000)}));
    ASSERT_TRUE(test::spinUntil([&] { return !opened.urls.isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/data"))});
}

TEST_F(RevealTest, AFileManagerThatFailsLeavesTheFolderOpened)
{
    StandInFileManager fileManager({QStringLiteral("--fail")});
    ASSERT_TRUE(fileManager.ready());
    reveal(test::file(QStringLiteral("movie.mkv"), 1'000'000));
    EXPECT_EQ(fileManager.shownItems(1), QStringList{QStringLiteral("file:///movie.mkv")});
    ASSERT_TRUE(test::spinUntil([&] { return !opened.urls.isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/"))}) << "never the item itself";
}

} // namespace

#include "reveal_test.moc"
