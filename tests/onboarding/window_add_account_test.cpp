// Adding accounts in the real window over the real view model, sandboxed and
// offline: a local disk from an empty configuration through the sheet, the
// guided road and the volume picker to a finished scan; a Drive sign-in
// started on the offline rig and cancelled; rclone's configuration page
// through the sheet's advanced row, shown in the embedded viewer; a pick
// that fails with its error box and retry.
#include "OnboardingWindowFixture.h"

#include "ContentView/AddAccountSheet.h"
#include "ContentView/RcloneLocalConfigBrowserGate.h"
#include "PrivateLoopback.h"
#include "rclone/RcloneWebConfigDaemon.h"
#include "VolumePickerSheet.h"
#include "web/RcloneWebView.h"

#include "support/Loopback.h"
#include "support/TestServer.h"

#include <QTcpServer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace mt;
using namespace mt::test;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kFakeServer = QStringLiteral(MT_TEST_SUPPORT_DIR "/fake_http_server.py");
constexpr quint16 kSignInPort = 53682;

class AddAccountWindow : public OnboardingWindow {
protected:
    // Opens the sheet from the sidebar's toolbar action.
    AddAccountSheet *openSheet()
    {
        window->sidebar()->addAction()->trigger();
        spinUntil([&] { return window->sidebar()->addAccountSheet() != nullptr; });
        return qobject_cast<AddAccountSheet *>(window->sidebar()->addAccountSheet());
    }
    QAbstractButton *serviceRow(AddAccountSheet *sheet, const QString &defaultRemoteName)
    {
        return sheet->findChild<QAbstractButton *>(QStringLiteral("service:") + defaultRemoteName);
    }
    // The fake provider and web GUI release of the offline rig.
    void startRig()
    {
        rig = std::make_unique<TestServer>(kPython, QStringList{kFakeServer});
        const std::optional<QString> port = rig->waitForLine(QStringLiteral("PORT "));
        ASSERT_TRUE(port) << rig->output().toStdString();
        const QByteArray base = "http://127.0.0.1:" + port->toUtf8();
        env.set("RCLONE_DRIVE_AUTH_URL", base + "/auth");
        env.set("RCLONE_DRIVE_TOKEN_URL", base + "/token");
        env.set("RCLONE_DRIVE_CLIENT_ID", "test-client");
        env.set("RCLONE_DRIVE_CLIENT_SECRET", "test-secret");
        RcloneWebConfigDaemon::setWebGuiFetchURL(QUrl(QString::fromUtf8(base + "/release.json")));
    }
    // rclone's sign-in step asks the desktop to open its address itself (as
    // well as reporting it): only that address may have reached xdg-open.
    void acceptRclonesOwnSignInOpen()
    {
        QFile log(xdgOpen.logPath());
        if (!log.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QUrl url(QString::fromUtf8(line.trimmed()));
            EXPECT_EQ(url.port(), kSignInPort) << line.toStdString();
            EXPECT_EQ(url.path(), QStringLiteral("/auth")) << line.toStdString();
        }
        log.close();
        QFile::remove(xdgOpen.logPath());
    }
    void TearDown() override
    {
        // The window and view model first (they stop what they started),
        // then the rig; the base then finds no process left.
        window.reset();
        vm.reset();
        if (signsIn)
            acceptRclonesOwnSignInOpen();
        RcloneWebConfigDaemon::setWebGuiFetchURL(std::nullopt);
        rig.reset();
        OnboardingWindow::TearDown();
    }

    std::unique_ptr<TestServer> rig;
    bool signsIn = false;
};

QString bodyText(QWebEngineView *view)
{
    QString text;
    bool done = false;
    view->page()->runJavaScript(QStringLiteral("document.body ? document.body.textContent : ''"),
                                [&](const QVariant &v) {
                                    text = v.toString();
                                    done = true;
                                });
    spinUntil([&] { return done; }, std::chrono::seconds(10));
    return text;
}

} // namespace

TEST_F(AddAccountWindow, ALocalDiskIsAddedFromAnEmptyConfigurationAndScanned)
{
    if (!inPrivateMounts())
        GTEST_SKIP() << "needs a private mount namespace (root): " << privateMountsFailure().toStdString();
    int64_t bytes = 0;
    const auto volume = mountGeneratedVolume(QStringLiteral("Backup Disk"), bytes);
    ASSERT_TRUE(volume->isMounted()) << volume->error().toStdString();
    const QString mountPath = QFileInfo(sandbox.path(QStringLiteral("Backup Disk"))).canonicalFilePath();
    open();

    AddAccountSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shownContent(), AddAccountSheetRules::Content::Catalogue);
    grab(QStringLiteral("add_account_catalogue"), sheet);
    click(serviceRow(sheet, QStringLiteral("localdisk")));

    // The guided road makes the remote, the sheet closes, and the new account
    // asks for its volume.
    ASSERT_TRUE(spinUntil([&] { return window->localVolumePicker() != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(window->sidebar()->addAccountSheet(), nullptr);
    EXPECT_TRUE(vm->configuredRemoteNames().contains(QStringLiteral("localdisk")));
    auto *picker = qobject_cast<LocalVolumePickerSheet *>(window->localVolumePicker());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(spinUntil([&] { return !picker->isLoading(); }, std::chrono::seconds(30)));
    picker->list()->setFocus();
    QTest::keyClicks(picker->list(), QStringLiteral("Backup"));
    ASSERT_EQ(picker->selection(), QStringLiteral("scan:") + mountPath);
    grab(QStringLiteral("add_local_picker"), picker);
    QTest::keyClick(picker->list(), Qt::Key_Return);

    ASSERT_TRUE(spinUntil([&] { return isDonePane(vm->state()); }, std::chrono::seconds(60)));
    EXPECT_EQ(std::get<PaneDone>(vm->state()).root->path(), mountPath);
    EXPECT_GE(std::get<PaneDone>(vm->state()).root->size(), bytes);
    grab(QStringLiteral("add_local_done"));
}

TEST_F(AddAccountWindow, ADriveSignInStartsOfflineAndIsCancelled)
{
    if (!inPrivateLoopback())
        GTEST_SKIP() << "needs a private loopback (root): " << privateLoopbackFailure().toStdString();
    startRig();
    open();
    AddAccountSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    signsIn = true;
    click(serviceRow(sheet, QStringLiteral("gdrive")));
    // The spinner comes once the remote's name is chosen (after a configuration read).
    EXPECT_TRUE(spinUntil([&] { return sheet->shownContent() == AddAccountSheetRules::Content::Spinner; },
                          std::chrono::seconds(30)));

    // rclone reports its sign-in address; the window hands it to the browser.
    ASSERT_TRUE(spinUntil([&] {
        for (const QUrl &url : services.opened)
            if (url.port() == kSignInPort)
                return true;
        return false;
    }, std::chrono::seconds(30)));
    grab(QStringLiteral("add_drive_signing_in"), sheet);

    click(sheet->headerButton(AddAccountSheetRules::HeaderAction::Close));
    ASSERT_TRUE(spinUntil([&] { return window->sidebar()->addAccountSheet() == nullptr; }));
    EXPECT_FALSE(vm->isPresentingAddAccount());
    // TearDown: no rclone child left.
}

TEST_F(AddAccountWindow, TheAdvancedRowShowsRclonesPageInTheEmbeddedViewer)
{
    startRig();
    open();
    AddAccountSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    auto *website = sheet->findChild<QAbstractButton *>(QStringLiteral("openFullConfigurationWebsite"));
    ASSERT_TRUE(website);
    click(website);
    ASSERT_TRUE(spinUntil([&] { return sheet->shownContent() == AddAccountSheetRules::Content::Gate; },
                          std::chrono::seconds(30)));
    const QUrl page = *vm->addAccountWebURL();
    EXPECT_EQ(page.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(services.opened.contains(page));

    // The page opens at once, before rclone has fetched and unpacked its web
    // GUI: the viewer is opened once the daemon serves it, as a user would
    // find it a moment later.
    const QByteArray login =
        "Basic " + QUrlQuery(page).queryItemValue(QStringLiteral("login_token"), QUrl::FullyDecoded).toLatin1();
    ASSERT_TRUE(spinUntil([&] { return httpRequest(page.port(), "GET", "/", {{"Authorization", login}}).status == 200; },
                          std::chrono::seconds(60)));

    auto *gate = qobject_cast<RcloneLocalConfigBrowserGate *>(sheet->contentView());
    ASSERT_TRUE(gate);
    gate->setViewerExpanded(true);
    auto *viewer = qobject_cast<QWebEngineView *>(gate->findChild<QWebEngineView *>());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(spinUntil([&] { return bodyText(viewer).contains(QStringLiteral("marblethorne-test-web-gui")); },
                          std::chrono::seconds(60)));
    sheet->resize(900, 900);
    grab(QStringLiteral("add_account_embedded_viewer"), sheet);

    click(sheet->headerButton(AddAccountSheetRules::HeaderAction::Cancel));
    ASSERT_TRUE(spinUntil([&] { return window->sidebar()->addAccountSheet() == nullptr; }));
    // TearDown: the daemon is gone with the flow.
}

TEST_F(AddAccountWindow, AFailingPickShowsTheErrorBoxAndItsRetry)
{
    if (!inPrivateLoopback())
        GTEST_SKIP() << "needs a private loopback (root): " << privateLoopbackFailure().toStdString();
    startRig();
    signsIn = true;
    // Something else holds rclone's fixed sign-in port: the sign-in cannot start.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, kSignInPort));
    open();
    AddAccountSheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    click(serviceRow(sheet, QStringLiteral("gdrive")));
    ASSERT_TRUE(spinUntil([&] { return sheet->errorBox()->isVisible(); }, std::chrono::seconds(30)));
    EXPECT_EQ(sheet->shownContent(), AddAccountSheetRules::Content::Catalogue);
    EXPECT_EQ(sheet->errorTitleLabel()->text(), QStringLiteral("Couldn\u2019t finish signing in"));
    EXPECT_FALSE(sheet->errorMessageLabel()->text().isEmpty());
    EXPECT_TRUE(sheet->tryAgainButton()->isVisible());
    grab(QStringLiteral("add_account_failed_pick"), sheet);

    // Retry with the port free again.
    squatter.close();
    click(sheet->tryAgainButton());
    ASSERT_TRUE(spinUntil([&] {
        for (const QUrl &url : services.opened)
            if (url.port() == kSignInPort)
                return true;
        return false;
    }, std::chrono::seconds(30)));
    click(sheet->headerButton(AddAccountSheetRules::HeaderAction::Close));
    ASSERT_TRUE(spinUntil([&] { return window->sidebar()->addAccountSheet() == nullptr; }));
}
