/*
 * Checks how items are revealed, links opened and text copied. Reveal asks a file manager over
 * D-Bus to show the item; without one, or without a bus, it opens the containing folder through
 * QDesktopServices. The tests start a bus daemon of their own, register a fake file manager on it
 * when one is wanted, and catch opened URLs in a handler. Bus traffic needs the event loop, so
 * those tests spin until a result appears, while the case without a bus is checked at once.
 */
#include "kit/SystemPlatformServices.h"

#include "support/QtPrinters.h"
#include "support/EventLoop.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace mt;

namespace {

// Collects what QDesktopServices::openUrl would have opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        // URL handlers are process-wide and take the place of the desktop's own, so URLs of these
        // two schemes land in open(). The slot is given by name, which is why it must stay a
        // declared slot.
        for (const char *scheme : {"file", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        // Undone for the same schemes, so that no handler outlives the object it points to.
        for (const char *scheme : {"file", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// A file manager on a private bus: records the items it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public slots:
    // The D-Bus signature comes from the parameter list, so the unused second string has to stay
    // for the call to match.
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};

// A session bus of the test's own, stopped at the end.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        // With --nofork the daemon remains this child process, so terminate() reaches it.
        // --print-address=1 sends the address to standard output, where it is read below.
        daemon_.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon_.start();
        // If the daemon does not start or prints nothing in time, the address stays empty, and the
        // tests assert on that before they connect.
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name for the whole process. Without this, the next test asking
        // for the same name would get the connection to the stopped bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("mt-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("mt-test-service"));
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    QString address() const { return address_; }
    // Different names give separate connections, so client and service talk through the daemon
    // although they share a process.
    QDBusConnection connect(const QString &name) const { return QDBusConnection::connectToBus(address_, name); }

private:
    QProcess daemon_;
    QString address_;
};

// The space and the # need escaping: fully encoded, the file name reads holiday%20%231.jpg. An
// unescaped # would start a fragment and cut the path short.
const QUrl kItem = QUrl::fromLocalFile(QStringLiteral("/data/photos/holiday #1.jpg"));

} // namespace

TEST(SystemPlatformServices, RevealAsksTheFileManagerToShowTheItem)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection serviceSide = bus.connect(QStringLiteral("mt-test-service"));
    FakeFileManager manager;
    // The object is exported before the service name is taken, so whoever finds the name also
    // finds the object.
    ASSERT_TRUE(serviceSide.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    UrlCatcher catcher;
    SystemPlatformServices services(bus.connect(QStringLiteral("mt-test-client")), nullptr);
    services.revealInFileManager(kItem);
    ASSERT_TRUE(test::spinUntil([&] { return !manager.shown.isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(manager.shown.front(), QStringList{kItem.toString(QUrl::FullyEncoded)});
    // Lets late replies arrive first, so that a fallback started by one of them would show up in
    // the check.
    test::drainEvents();
    EXPECT_TRUE(catcher.opened.isEmpty()) << "nothing opened: neither the item nor its folder";
}

TEST(SystemPlatformServices, WithoutAFileManagerRevealOpensTheFolderNeverTheItem)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    UrlCatcher catcher;
    SystemPlatformServices services(bus.connect(QStringLiteral("mt-test-client")), nullptr);
    services.revealInFileManager(kItem);
    ASSERT_TRUE(test::spinUntil([&] { return !catcher.opened.isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data/photos"))});

    // No bus at all: the same folder, at once.
    catcher.opened.clear();
    // A name that was never connected gives a disconnected QDBusConnection, so there is no reply
    // to wait for.
    SystemPlatformServices offline(QDBusConnection(QStringLiteral("mt-no-such-connection")), nullptr);
    offline.revealInFileManager(kItem);
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data/photos"))});

    // Not a local file: nothing is opened at all.
    catcher.opened.clear();
    offline.revealInFileManager(QUrl(QStringLiteral("https://example.com/a")));
    EXPECT_TRUE(catcher.opened.isEmpty());
}

TEST(SystemPlatformServices, RevealFallbackIsTheParentFolder)
{
    EXPECT_EQ(SystemPlatformServices::revealFallbackUrl(QUrl::fromLocalFile("/a/b/c.txt")),
              QUrl::fromLocalFile("/a/b"));
    // The trailing slash makes the path name the folder itself, so the result is its parent /a,
    // not /a/b.
    EXPECT_EQ(SystemPlatformServices::revealFallbackUrl(QUrl::fromLocalFile("/a/b/")), QUrl::fromLocalFile("/a"));
    EXPECT_EQ(SystemPlatformServices::revealFallbackUrl(QUrl::fromLocalFile("/top")), QUrl::fromLocalFile("/"));
}

TEST(SystemPlatformServices, OpenUrlAndClipboard)
{
    UrlCatcher catcher;
    SystemPlatformServices services(QDBusConnection(QStringLiteral("mt-no-such-connection")), nullptr);
    services.openUrl(QUrl(QStringLiteral("https://example.com/sign-in?x=1")));
    services.openUrl(QUrl());
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/sign-in?x=1"))});

    // Puts different text there first, so the check cannot pass on old clipboard contents.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    services.copyToClipboard(QStringLiteral("/photos/a b.jpg"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/photos/a b.jpg"));
}

#include "platform_services_test.moc"
