#include "SingleInstance.h"

#include "support/EventLoop.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace mt;

TEST(SingleInstance, TheFirstStartRunsALaterOneAsksItToComeToTheFront)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    // A second copy in another thread of control: its claim blocks while the
    // first one answers from its event loop, so it runs in a process of its own
    // here, the way a second start does.
    QProcess second;
    second.setProgram(QCoreApplication::applicationFilePath());
    second.setArguments({"--gtest_filter=SingleInstanceChild.DISABLED_ClaimAsSecondary", "--gtest_also_run_disabled_tests"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MT_SINGLE_INSTANCE_FOLDER", dir.path());
    second.setProcessEnvironment(env);
    second.start();
    ASSERT_TRUE(test::spinUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(15)));
    const QByteArray output = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(asked.count(), 1);
}

// Run only as the child of the test above.
TEST(SingleInstanceChild, DISABLED_ClaimAsSecondary)
{
    const QString folder = qEnvironmentVariable("MT_SINGLE_INSTANCE_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    SingleInstance second(folder);
    EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);
}

TEST(SingleInstance, ALockAndSocketLeftByACrashedCopyAreTakenOver)
{
    QTemporaryDir dir;
    SingleInstance probe(dir.path());
    // The lock of a process that no longer runs, in QLockFile's format.
    QProcess gone;
    gone.start("true");
    gone.waitForFinished();
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    QFile lock(probe.lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nmarblethorne\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // A socket file nobody listens on.
    const QByteArray path = QFile::encodeName(probe.socketPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(probe.socketPath()));

    SingleInstance next(dir.path());
    ASSERT_EQ(next.claim(std::chrono::milliseconds(500)), SingleInstance::Role::Primary);
    QLocalSocket client;
    client.connectToServer(next.socketPath());
    EXPECT_TRUE(client.waitForConnected(2000)) << "the taken-over socket is listened on";
}

TEST(SingleInstance, ACopyThatHoldsTheLockButDoesNotAnswerIsReported)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    // This thread does not return to the event loop, so the first copy cannot answer.
    SingleInstance second(dir.path());
    EXPECT_EQ(second.claim(std::chrono::milliseconds(600)), SingleInstance::Role::Unreachable);
}

TEST(SingleInstance, AnUnknownRequestIsIgnored)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    QLocalSocket client;
    client.connectToServer(first.socketPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write("open /etc/passwd\n");
    client.flush();
    EXPECT_TRUE(test::spinUntil([&] { return client.state() == QLocalSocket::UnconnectedState; },
                                std::chrono::seconds(5)));
    EXPECT_EQ(asked.count(), 0);
}
