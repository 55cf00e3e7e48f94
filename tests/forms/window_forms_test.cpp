// The credential forms in the real window over the real view model, driven
// with key and mouse events: FTP against pyftpdlib, SFTP against `rclone
// serve sftp` with a password and with an ed25519 key made by ssh-keygen,
// each in the add-account sheet and in the needs-setup pane, each account
// then scanned to the end. Run by CTest under xvfb-run when it is installed (a
// real X server), else offscreen; window grabs go to build/screens/.
//
#include "FormTestSupport.h"

#include "ContentView/AddAccountSheet.h"
#include "ContentView/MainWindow.h"
#include "ContentView/NeedsSetupView.h"
#include "ContentView/SidebarModel.h"
#include "ContentView/SidebarView.h"
#include "forms/CredentialKeyFileRow.h"
#include "forms/NativeCredentialOnboardingContent.h"
#include "tree/FileNode.h"
#include "viewmodel/ScannerViewModel.h"

#include "support/Loopback.h"
#include "support/RecordingPlatformServices.h"
#include "support/SidebarClicks.h"
#include "support/TestServer.h"

#include <QDir>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

// Starts with a dash and holds markup: stored and sent exactly as typed.
const QString kPassword = QStringLiteral("-p<b>w</b>&amp;");

// Keeps one server, one view model and one window per test. A test starts its server, opens the
// window, fills a form and then waits for the scan of the served folder.
class FormsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The served tree is 1200 bytes at the top and 34000 bytes one folder down, 35200 in all;
        // expectScannedToTheEnd checks these numbers, so change both places together.
        served = sandbox.sandbox.makeDir(QStringLiteral("served"));
        sandbox.sandbox.writeFile(QStringLiteral("served/hello.txt"), QByteArray(1200, 'h'));
        sandbox.sandbox.writeFile(QStringLiteral("served/sub/deep.bin"), QByteArray(34000, 'x'));
    }
    void TearDown() override
    {
        // The window goes first because it holds a plain pointer to the view model. Deferred
        // deletes are then flushed, the server is stopped, and only after that can the check for
        // leftover processes hold.
        window.reset();
        vm.reset();
        runDeferredDeletes();
        server.reset();
        settleAndExpectNoDescendants();
    }

    // Takes the arguments as a function because the port is known only once it has been picked
    // here. Checks use EXPECT, since ASSERT cannot be used in a function that returns a value.
    int startServer(const QString &program, const std::function<QStringList(int)> &arguments)
    {
        const int port = freeLoopbackPort();
        EXPECT_NE(port, 0);
        server = std::make_unique<TestServer>(program, arguments(port));
        // Returns only after the wait for the port, so a form saved later finds a server that
        // listens.
        EXPECT_TRUE(waitForTcpPort(port)) << server->output().toStdString();
        return port;
    }
    int startFtp()
    {
        return startServer(QStringLiteral("/usr/bin/python3"), [&](int port) {
            // The password is joined to its option with "=" because it begins with a dash; as a
            // separate argument it could be taken for another option. The SFTP case does the same
            // with --pass.
            return QStringList{"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(port), "-d", served,
                               "--username=me", "--password=" + kPassword};
        });
    }
    int startSftp(const QStringList &authentication)
    {
        return startServer(QStringLiteral("/usr/bin/rclone"), [&](int port) {
            return QStringList{"serve", "sftp", served, "--addr", "127.0.0.1:" + QString::number(port)}
                   + authentication;
        });
    }
    // Returns the path of the private key; ssh-keygen writes the public half beside it with ".pub"
    // added, which the server is given as its authorized keys.
    QString makeEd25519Key()
    {
        sandbox.sandbox.makeDir(QStringLiteral("home/.ssh"));
        const QString key = sandbox.sandbox.home() + QStringLiteral("/.ssh/id_ed25519");
        QProcess keygen;
        // With no input to read, a prompt from ssh-keygen meets end of file and does not wait for
        // an answer.
        keygen.setStandardInputFile(QProcess::nullDevice());
        // The empty -N value makes a key without a passphrase, so nothing has to ask for one when
        // it is used.
        keygen.start(QStringLiteral("/usr/bin/ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", key});
        EXPECT_TRUE(keygen.waitForFinished(20000));
        EXPECT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
        return key;
    }

    // The window on a fresh view model; returns once the account list is in.
    void open()
    {
        // The view model comes first since the window is built on it. A test that needs an
        // existing account writes the configuration before calling open.
        vm = std::make_unique<ScannerViewModel>();
        window = std::make_unique<MainWindow>(vm.get(), &services);
        window->resize(1100, 760);
        window->show();
        ASSERT_TRUE(spinUntil([&] { return !vm->providers().isEmpty(); }, std::chrono::seconds(30)));
    }
    void clickAccount(const QString &remoteID) { clickSidebarAccount(window->sidebar(), remoteID); }
    // The form of the needs-setup pane shown now.
    NativeCredentialForm *needsSetupForm()
    {
        // Views that are not visible are skipped, so a form of another account is not picked up.
        // Returns null until the visible pane has its form, which lets the caller poll it.
        for (NeedsSetupView *view : window->findChildren<NeedsSetupView *>())
            if (view->isVisible())
                if (auto *content = view->findChild<NativeCredentialOnboardingContent *>())
                    return content->form();
        return nullptr;
    }
    // Opens the add-account sheet from the toolbar and picks a service there;
    // returns the sheet's form.
    NativeCredentialForm *addAccountForm(const QString &serviceRemoteName)
    {
        // Finds the toolbar's own button for the action, so the sheet is opened by a real click
        // and not by triggering the action.
        QWidget *addButton = window->toolbar()->widgetForAction(window->sidebar()->addAction());
        EXPECT_TRUE(addButton);
        if (!addButton)
            return nullptr;
        QTest::mouseClick(addButton, Qt::LeftButton);
        EXPECT_TRUE(spinUntil([&] { return window->sidebar()->addAccountSheet() != nullptr; }));
        // Kept in a member so that the test can grab the sheet now and check after the save that
        // it has closed.
        sheet = window->sidebar()->addAccountSheet();
        // Rows are found by object name, for example "service:ftp", which does not depend on the
        // text they show.
        auto *row = sheet ? sheet->findChild<QAbstractButton *>(QStringLiteral("service:") + serviceRemoteName)
                          : nullptr;
        EXPECT_TRUE(row);
        if (!row)
            return nullptr;
        QTest::mouseClick(row, Qt::LeftButton);
        NativeCredentialOnboardingContent *content = nullptr;
        // The content may appear some time after the click, so the search is repeated until it
        // finds one; null is returned if it never does.
        EXPECT_TRUE(spinUntil([&] { return (content = sheet->findChild<NativeCredentialOnboardingContent *>()); },
                              std::chrono::seconds(30)));
        return content ? content->form() : nullptr;
    }
    // Types the login into a form as a user does (a blank port keeps the default).
    void typeLogin(NativeCredentialForm *form, int port, const char *passwordTitle, const QString &password)
    {
        ASSERT_TRUE(spinUntil([&] { return form->hasAppeared(); }));
        for (QLineEdit *field : form->findChildren<QLineEdit *>()) {
            // Fields are matched by accessible name, so their order in the form does not matter.
            // The port matches by its beginning, as its title may go on after that word. A field
            // that matches no branch keeps its value.
            const QString title = field->accessibleName();
            if (title == QLatin1String("Host"))
                typeInto(field, QStringLiteral("127.0.0.1"));
            else if (title.startsWith(QLatin1String("Port")))
                typeInto(field, QString::number(port));
            else if (title == QLatin1String("Username"))
                typeInto(field, QStringLiteral("me"));
            else if (title == QLatin1String(passwordTitle))
                typeInto(field, password);
        }
    }
    // Waits until the account's tree is scanned to the end and checks it.
    void expectScannedToTheEnd(const QString &remoteID)
    {
        // The account and the state are tested together: a finished pane of another account must
        // not end the wait. The provider is checked for null first because none may be active yet.
        ASSERT_TRUE(spinUntil(
            [&] {
                return vm->activeProvider() && vm->activeProvider()->remoteID() == remoteID
                       && std::holds_alternative<PaneDone>(vm->state());
            },
            std::chrono::seconds(90)))
            << "pane index " << vm->state().index();
        const FileNodePtr root = std::get<PaneDone>(vm->state()).root;
        ASSERT_TRUE(root);
        QStringList names;
        for (const FileNodePtr &child : root->children())
            names << child->name();
        // The folder comes first because it counts its content: 34000 bytes in "sub" against 1200
        // in "hello.txt".
        EXPECT_EQ(names, (QStringList{"sub", "hello.txt"}));   // largest first
        // The exact sum of 35200 shows that the nested file was reached and that nothing was
        // counted twice.
        EXPECT_EQ(root->size(), 1200 + 34000);
    }
    void grab(const QString &name, QWidget *over = nullptr)
    {
        QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
        drainEvents();
        const QString base = QStringLiteral(MT_SCREENS_DIR "/window_form_") + name;
        EXPECT_TRUE(window->grab().save(base + QStringLiteral(".png")));
        // The sheet is a window of its own, so grabbing the main window does not include it.
        if (over) {
            EXPECT_TRUE(over->grab().save(base + QStringLiteral("_sheet.png")));
        }
        // Window 0 stands for the whole screen, which shows the windows as they are stacked. This
        // is tried only on the X11 platform.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(base + QStringLiteral("_screen.png"));
    }

    FormSandbox sandbox;
    QString served;
    std::unique_ptr<TestServer> server;
    RecordingPlatformServices services;
    std::unique_ptr<ScannerViewModel> vm;
    std::unique_ptr<MainWindow> window;
    // Set by addAccountForm alone, so it stays null in the needs-setup cases, and it turns null by
    // itself when the sheet is destroyed.
    QPointer<QDialog> sheet;
};

} // namespace

enum class Login { Ftp, SftpPassword, SftpKey };
enum class Place { AddAccountSheet, NeedsSetup };

struct FormCase {
    // Serves both as the test's name and as part of the image file names, so it must be unique and
    // hold only letters, digits and underscores.
    const char *name;
    Login login;
    Place place;
};

// Adds the table's parameter to the window fixture; GetParam returns the row being run.
class FormsWindowTable : public FormsWindow, public ::testing::WithParamInterface<FormCase> {};

TEST_P(FormsWindowTable, IsSavedAndScannedToTheEnd)
{
    const FormCase &c = GetParam();
    const bool ftp = c.login == Login::Ftp;
    const bool withKey = c.login == Login::SftpKey;
    // The key has to exist before the server starts, because its public half is one of the
    // server's arguments.
    const QString key = withKey ? makeEd25519Key() : QString();
    int port = 0;
    if (ftp)
        port = startFtp();
    else if (withKey)
        port = startSftp({"--authorized-keys", key + QStringLiteral(".pub")});
    else
        port = startSftp({"--user", "me", "--pass=" + kPassword});
    const QString type = ftp ? QStringLiteral("ftp") : QStringLiteral("sftp");

    QString remoteID;
    NativeCredentialForm *form = nullptr;
    if (c.place == Place::NeedsSetup) {
        remoteID = QStringLiteral("acct");
        // With nothing but a type the account is listed but cannot be used yet, so selecting it
        // leads to the needs-setup pane. Written before open so that the first account list has
        // it.
        sandbox.writeConfig(QStringLiteral("[acct]\ntype = %1\n").arg(type).toUtf8());
        open();
        clickAccount(remoteID);
        ASSERT_TRUE(spinUntil([&] { return (form = needsSetupForm()); }, std::chrono::seconds(30)));
        EXPECT_EQ(form->saveButton()->text(), QStringLiteral("Save and start scanning"));
    } else {
        // A new account takes the service's name, so "ftp" or "sftp" is also the section read back
        // after the save.
        remoteID = type;
        open();
        form = addAccountForm(type);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->remoteName(), remoteID);
        EXPECT_EQ(form->saveButton()->text(), QStringLiteral("Save and add account"));
    }

    if (ftp) {
        typeLogin(form, port, "Password (optional)", kPassword);
    } else if (!withKey) {
        typeLogin(form, port, "Password (if not using a key)", kPassword);
    } else {
        typeLogin(form, port, "", QString());
        // The file the recorded platform services will hand back must be set before the button is
        // clicked.
        services.chosenFile = key;
        auto *keyRow = form->findChild<CredentialKeyFileRow *>();
        ASSERT_TRUE(keyRow);
        QTest::mouseClick(keyRow->button(), Qt::LeftButton);
        // Waits for the chosen path to reach the row, since saving earlier could miss the key.
        ASSERT_TRUE(spinUntil([&] { return keyRow->path() == key; }));
    }
    const QString shot = QString::fromLatin1(c.name);
    grab(shot, c.place == Place::AddAccountSheet ? sheet.data() : nullptr);
    clickSave(form);
    // The scan can only finish if the saved login is accepted by the server, which tests the
    // stored values in use and not just as text.
    expectScannedToTheEnd(remoteID);
    // A key login stores the path of the private key and leaves the password empty.
    if (withKey) {
        EXPECT_EQ(configValue(remoteID, "key_file"), key);
        EXPECT_EQ(configValue(remoteID, "pass"), QString());
    } else {
        // rclone keeps passwords obscured in its configuration, so the stored value is revealed
        // before it is compared; dash, markup and ampersand must all survive.
        EXPECT_EQ(revealed(configValue(remoteID, "pass")), kPassword);
    }
    // The sheet may already be deleted or only hidden; both count as closed, and the null test
    // must come first.
    if (c.place == Place::AddAccountSheet)
        EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    grab(shot + QStringLiteral("_done"));
}

// Each of the three logins runs in both places, six cases in all. The last argument names each
// case after its row, so a single one can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(
    Forms, FormsWindowTable,
    ::testing::Values(FormCase{"ftp_add_account", Login::Ftp, Place::AddAccountSheet},
                      FormCase{"ftp_needs_setup", Login::Ftp, Place::NeedsSetup},
                      FormCase{"sftp_add_account", Login::SftpPassword, Place::AddAccountSheet},
                      FormCase{"sftp_needs_setup", Login::SftpPassword, Place::NeedsSetup},
                      FormCase{"sftp_key_add_account", Login::SftpKey, Place::AddAccountSheet},
                      FormCase{"sftp_key_needs_setup", Login::SftpKey, Place::NeedsSetup}),
    [](const auto &info) { return std::string(info.param.name); });
