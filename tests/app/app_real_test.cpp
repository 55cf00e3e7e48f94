// The program itself on a virtual X display, driven from outside like a user
// would: a sandboxed rclone configuration with an alias remote over a
// generated tree, a "local" remote and an SFTP remote served by rclone on
// 127.0.0.1. It starts, lists the accounts, scans the alias and the SFTP
// remotes to their finished trees, brings itself to the front when started a
// second time, and quits (also in the middle of a scan) with no rclone process
// left, also when the session ends it with SIGTERM. Window grabs go to the build's screens/ folder for people to look at.
//
// Runs under xvfb-run (see CMakeLists.txt); needs xdotool and xwininfo.
#include "support/EventLoop.h"
#include "support/Loopback.h"
#include "support/ProcessTree.h"
#include "support/QtPrinters.h"
#include "support/Sandbox.h"
#include "support/ScopedEnv.h"
#include "support/TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

namespace mt::test {
namespace {

using namespace std::chrono_literals;

// Runs a helper program to its end; its standard output, trimmed.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The ids of the shown top-level windows titled exactly `title`.
QStringList windowsTitled(const QString &title)
{
    const QString out = run("xdotool", {"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"});
    return out.isEmpty() ? QStringList{} : out.split('\n');
}

QString waitForWindow(const QString &title, std::chrono::milliseconds timeout = 30s)
{
    QString id;
    spinUntil(
        [&] {
            const QStringList ids = windowsTitled(title);
            if (!ids.isEmpty())
                id = ids.front();
            return !id.isEmpty();
        },
        timeout);
    return id;
}

// Window ids from the top of the stacking order down (xwininfo lists the
// root's children topmost first).
QStringList stackingTopFirst()
{
    QStringList ids;
    static const QRegularExpression idPattern(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    for (const QString &line : run("xwininfo", {"-root", "-children"}).split('\n')) {
        const auto m = idPattern.match(line);
        if (m.hasMatch())
            ids << QString::number(m.captured(1).toULongLong(nullptr, 16));
    }
    return ids;
}

// Lets time pass with the event loop running.
void settle(std::chrono::milliseconds duration)
{
    spinUntil([] { return false; }, duration);
}

// Types into `window` (given the keyboard first: there is no window manager
// to do it).
void typeKeys(const QString &window, const QString &text)
{
    run("xdotool", {"windowfocus", "--sync", window});
    run("xdotool", {"type", "--delay", "60", text});
    // The list's type-to-find forgets what was typed after a pause.
    settle(900ms);
}

void saveScreen(const QString &window, const QString &name)
{
    const QString dir = QStringLiteral(MT_SCREENS_DIR);
    QDir().mkpath(dir);
    int code = -1;
    run(MT_WINDOW_TOOL, {"grab", window, dir + "/" + name}, &code);
    EXPECT_EQ(code, 0) << "grab of " << name.toStdString();
}

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Orphaned grandchildren (an rclone run outliving the program) come
        // back to this process, where the no-processes-left check sees them.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run";
        runtime_ = sandbox_.makeDir("runtime");
        QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env_.set("XDG_RUNTIME_DIR", runtime_.toUtf8());
        env_.set("QT_QPA_PLATFORM", "xcb");
        // A session bus of the test's own, as a desktop session has one.
        bus_ = std::make_unique<TestServer>("dbus-daemon", QStringList{"--session", "--nofork", "--print-address=1"});
        const std::optional<QString> address = bus_->waitForLine("unix:");
        ASSERT_TRUE(address) << bus_->output().toStdString();
        env_.set("DBUS_SESSION_BUS_ADDRESS", ("unix:" + *address).toUtf8());
        // rclone never opens a browser of its own here.
        const QString bin = sandbox_.makeDir("bin");
        sandbox_.writeFile("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/opened\"\n");
        QFile::setPermissions(bin + "/xdg-open", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env_.set("PATH", (bin + ":").toUtf8() + qgetenv("PATH"));

        // The alias remote's tree: 4.3 MB in 51 files.
        for (int i = 1; i <= 50; ++i)
            sandbox_.writeFile(QStringLiteral("photos/2024/f%1.jpg").arg(i), QByteArray(i * 1000, 'p'));
        sandbox_.writeFile("photos/big.mov", QByteArray(3000000, 'm'));
        // The SFTP server's tree: wide enough that its scan takes a while.
        for (int d = 0; d < 120; ++d)
            for (int i = 0; i < 3; ++i)
                sandbox_.writeFile(QStringLiteral("served/d%1/f%2.bin").arg(d).arg(i), QByteArray(100 + i, 's'));

        const int port = freeLoopbackPort();
        sftp_ = std::make_unique<TestServer>("rclone", QStringList{"serve", "sftp", sandbox_.path("served"), "--addr",
                                                                    QStringLiteral("127.0.0.1:%1").arg(port), "--user",
                                                                    "mt", "--pass", "secret-pass"});
        ASSERT_TRUE(waitForTcpPort(port)) << sftp_->output().toStdString();
        const QString obscured = run("rclone", {"obscure", "secret-pass"});
        ASSERT_FALSE(obscured.isEmpty());
        QDir().mkpath(QFileInfo(sandbox_.rcloneConfig()).absolutePath());
        QFile conf(sandbox_.rcloneConfig());
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("[photos]\ntype = alias\nremote = %1\n\n"
                                  "[disk]\ntype = local\n\n"
                                  "[box]\ntype = sftp\nhost = 127.0.0.1\nport = %2\nuser = mt\npass = %3\n")
                       .arg(sandbox_.path("photos"))
                       .arg(port)
                       .arg(obscured)
                       .toUtf8());
        conf.close();
        cacheFolder_ = sandbox_.cacheHome() + "/Marblethorne";
    }

    void TearDown() override
    {
        for (auto &app : apps_) {
            if (app->state() != QProcess::NotRunning) {
                app->kill();
                app->waitForFinished();
            }
        }
        if (sftp_)
            sftp_->stop();
        if (bus_)
            bus_->stop();
        expectNoDescendants();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Starts the program and waits for its window and its account list; the
    // window's id (empty when it did not appear).
    QString startAndWaitForAccounts(QProcess *&app)
    {
        app = startApp();
        const QString window = waitForWindow("Marblethorne");
        EXPECT_FALSE(window.isEmpty()) << app->readAll().toStdString();
        // The accounts are read and probed once the window is up.
        settle(2500ms);
        return window;
    }

    QProcess *startApp()
    {
        auto app = std::make_unique<QProcess>();
        app->setProgram(MT_APP);
        app->setProcessChannelMode(QProcess::MergedChannels);
        app->setStandardInputFile(QProcess::nullDevice());
        app->start();
        EXPECT_TRUE(app->waitForStarted());
        apps_.push_back(std::move(app));
        return apps_.back().get();
    }

    // The account's scan has ended: its tree is in the cache and no rclone run
    // of the program has been seen for two seconds.
    bool scanFinished(const QString &stem, std::chrono::milliseconds timeout = 60s) const
    {
        QDeadlineTimer quietSince;
        return spinUntil(
            [&] {
                if (!QFileInfo::exists(cacheFolder_ + "/" + stem + ".cache") || !strayRclone().isEmpty()) {
                    quietSince = QDeadlineTimer(2s);
                    return false;
                }
                return quietSince.hasExpired();
            },
            timeout);
    }

    // Quits with Ctrl+Q and waits for the end; the exit code.
    int quit(QProcess *app, const QString &window)
    {
        run("xdotool", {"windowfocus", "--sync", window});
        run("xdotool", {"key", "ctrl+q"});
        if (!app->waitForFinished(30000))
            return -1;
        return app->exitStatus() == QProcess::NormalExit ? app->exitCode() : -2;
    }

    // rclone processes below this test other than the SFTP server.
    QStringList strayRclone() const
    {
        QList<qint64> pids = descendantProcessIds();
        pids.removeAll(sftp_ ? sftp_->pid() : 0);
        pids.removeAll(bus_ ? bus_->pid() : 0);
        const QString listing = describeProcesses(pids);
        QStringList stray;
        for (const QString &line : listing.split('\n'))
            if (line.contains("rclone"))
                stray << line;
        return stray;
    }

    Sandbox sandbox_;
    ScopedEnv env_;
    QString runtime_;
    QString cacheFolder_;
    std::unique_ptr<TestServer> sftp_;
    std::unique_ptr<TestServer> bus_;
    std::vector<std::unique_ptr<QProcess>> apps_;
};

TEST_F(RealProgram, ListsScansRaisesItselfAndQuitsCleanly)
{
    QProcess *app = nullptr;
    const QString window = startAndWaitForAccounts(app);
    ASSERT_FALSE(window.isEmpty());
    saveScreen(window, "app_idle.png");

    // The More group, by keyboard: type-to-find reaches its header, Space opens it.
    typeKeys(window, "More");
    run("xdotool", {"key", "space"});
    settle(500ms);
    saveScreen(window, "app_more.png");

    // Pick the alias remote: its tree is scanned and cached.
    typeKeys(window, "alias");
    ASSERT_TRUE(scanFinished("photos")) << app->readAll().toStdString();
    settle(800ms);
    EXPECT_EQ(windowsTitled("alias (photos)"), QStringList{window}) << "titled after the account";
    saveScreen(window, "app_done.png");

    // The SFTP remote through the local server.
    typeKeys(window, "SFTP (");
    ASSERT_TRUE(scanFinished("box")) << app->readAll().toStdString();
    settle(800ms);
    saveScreen(window, "app_done_sftp.png");

    // A second start: it exits at once and the running window comes above
    // another one.
    QProcess thief;
    thief.start(MT_WINDOW_TOOL, {"hold", "focus-thief"});
    const QString thiefWindow = waitForWindow("focus-thief");
    ASSERT_FALSE(thiefWindow.isEmpty());
    QStringList order = stackingTopFirst();
    ASSERT_LT(order.indexOf(thiefWindow), order.indexOf(window)) << "the other window starts on top";
    QProcess *second = startApp();
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 0) << second->readAll().toStdString();
    EXPECT_TRUE(spinUntil(
        [&] {
            order = stackingTopFirst();
            return order.indexOf(window) >= 0 && order.indexOf(window) < order.indexOf(thiefWindow);
        },
        10s))
        << "the first window was not raised";
    EXPECT_EQ(app->state(), QProcess::Running);
    thief.kill();
    thief.waitForFinished();

    EXPECT_EQ(quit(app, window), 0) << app->readAll().toStdString();
    EXPECT_TRUE(spinUntil([&] { return strayRclone().isEmpty(); }, 10s)) << strayRclone().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(sandbox_.path("bin/opened"))) << "nothing tried to open a browser";
}

TEST_F(RealProgram, QuittingInTheMiddleOfAScanLeavesNoRcloneRunning)
{
    QProcess *app = nullptr;
    const QString window = startAndWaitForAccounts(app);
    ASSERT_FALSE(window.isEmpty());
    typeKeys(window, "SFTP (");
    // Listing 120 folders over SFTP: quit while it runs.
    EXPECT_TRUE(spinUntil([&] { return !strayRclone().isEmpty(); }, 10s)) << "no rclone run was seen";
    EXPECT_EQ(quit(app, window), 0) << app->readAll().toStdString();
    EXPECT_TRUE(spinUntil([&] { return strayRclone().isEmpty(); }, 10s)) << strayRclone().join('\n').toStdString();
}

TEST_F(RealProgram, ASessionEndingQuitsInOrderLikeTheQuitCommand)
{
    QProcess *app = nullptr;
    const QString window = startAndWaitForAccounts(app);
    ASSERT_FALSE(window.isEmpty());
    typeKeys(window, "SFTP (");
    EXPECT_TRUE(spinUntil([&] { return !strayRclone().isEmpty(); }, 10s)) << "no rclone run was seen";
    // What a desktop session sends its programs when it ends.
    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(30000));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit) << app->readAll().toStdString();
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_TRUE(spinUntil([&] { return strayRclone().isEmpty(); }, 10s)) << strayRclone().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(runtime_ + "/marblethorne.socket")) << "the socket is removed at the end";
}

} // namespace
} // namespace mt::test
