// Names and messages that come from outside (remote names, rclone's and
// servers' errors) are shown as their characters, never as markup.
#include "ContentView/ErrorView.h"
#include "ContentView/MainWindow.h"
#include "ContentView/SidebarModel.h"
#include "ContentView/SidebarView.h"

#include "WindowTestSupport.h"
#include "support/EventLoop.h"
#include "support/FakeViewModel.h"
#include "support/QtPrinters.h"
#include "support/RecordingPlatformServices.h"

#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

const QString kMarkupName = QStringLiteral("<b>x</b>");
const QString kHtmlError =
    QStringLiteral("<html><body><h1>502 Bad Gateway</h1><img src=x onerror=alert(1)></body></html>");

// Every label that shows `text`, and whether each shows it as plain text.
void expectShownAsCharacters(const QWidget *root, const QString &text)
{
    int found = 0;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->text().contains(text))
            continue;
        ++found;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_GT(found, 0) << "no label shows " << text.toStdString();
}

} // namespace

TEST(OutsideText, AnErrorPageFromAServerShowsAsItsCharacters)
{
    FakeViewModel vm;
    RecordingPlatformServices services;
    vm.setActiveProvider(remote(kMarkupName, "webdav"));
    ErrorView view(&vm, &services, {kHtmlError, true});
    view.show();
    EXPECT_EQ(view.messageLabel()->text(), kHtmlError);
    expectShownAsCharacters(&view, kHtmlError);
}

TEST(OutsideText, ARemoteNamedWithMarkupShowsAsItsCharacters)
{
    FakeViewModel vm;
    RecordingPlatformServices services;
    const ProviderPtr odd = remote(kMarkupName, "alias");
    vm.setConfiguredRemoteNames({kMarkupName});
    vm.setBackendTypesPresentInRclone({"alias"});
    vm.setSidebarRemoteReadyForUse({{kMarkupName, true}});
    vm.setProviders({odd});
    MainWindow window(&vm, &services);
    window.show();

    // The sidebar row paints its text as given (a delegate has no markup).
    SidebarModel *model = window.sidebar()->model();
    const int row = model->rowOf(kMarkupName);
    ASSERT_GE(row, 0);
    EXPECT_EQ(model->index(row).data().toString(), "alias (<b>x</b>)");

    // The window title and the removal confirmation.
    vm.setActiveProvider(odd);
    EXPECT_EQ(window.windowTitle(), "alias (<b>x</b>)");
    window.sidebar()->requestRemoval(kMarkupName);
    QMessageBox *box = window.sidebar()->removalConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    expectShownAsCharacters(box, "Remove “alias (<b>x</b>)”?");
    box->reject();

    // The removal's error, with HTML in it.
    vm.setAccountRemovalError(kHtmlError);
    ASSERT_NE(window.sidebar()->removalErrorAlert(), nullptr);
    expectShownAsCharacters(window.sidebar()->removalErrorAlert(), kHtmlError);

    // The error pane of that account.
    vm.setState(PaneError{{kHtmlError, false}});
    expectShownAsCharacters(&window, kHtmlError);
    deleteLaterNow();
}
