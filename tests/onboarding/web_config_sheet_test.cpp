// The web configuration sheet: its title, the waiting state and the gate, and
// the two buttons that end the set-up, in both states.
#include "ContentView/WebConfigSheet.h"

#include "ContentView/RcloneLocalConfigBrowserGate.h"
#include "OnboardingTestSupport.h"
#include "support/FakeViewModel.h"
#include "support/RecordingPlatformServices.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace mt;
using namespace mt::test;

namespace {

const QUrl kPage(QStringLiteral("http://127.0.0.1:5572/?login_token=dTE6cDE%3D"));

class WebConfigSheetTest : public ::testing::Test {
protected:
    // A display name with blanks and punctuation, shown unchanged.
    ProviderPtr account = CloudServiceCatalog::adapter(QStringLiteral("work"), QStringLiteral("webdav"),
                                                       std::nullopt, QStringLiteral("Team <share> & co."), false);
    FakeViewModel vm;
    RecordingPlatformServices services;
};

} // namespace

TEST_F(WebConfigSheetTest, WaitsForThePageThenShowsTheGate)
{
    WebConfigSheet sheet(account, &vm, &services);
    sheet.show();
    EXPECT_GE(sheet.minimumWidth(), 640);
    EXPECT_GE(sheet.minimumHeight(), 560);
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Connect ") + account->displayName());
    EXPECT_TRUE(showsLabel(&sheet, QStringLiteral("We recommend the browser buttons below. When finished, click Done.")));
    // The view model has no page address yet, so the sheet shows its waiting text in place of the
    // gate.
    EXPECT_FALSE(sheet.showsGate());
    EXPECT_TRUE(showsLabel(&sheet, QStringLiteral("Starting configuration helper\u2026")));
    EXPECT_EQ(sheet.doneButton()->text(), QStringLiteral("Done \u2014 Start Scanning"));   // not "start scanning"

    vm.setWebConfigURL(kPage);
    // Checked without waiting for events: the sheet must change over within the setter call.
    ASSERT_TRUE(sheet.showsGate());
    auto *gate = qobject_cast<RcloneLocalConfigBrowserGate *>(sheet.contentView());
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->url(), kPage);
    // A different port and token, as when the page moves to a new address while the sheet is open.
    const QUrl moved(QStringLiteral("http://127.0.0.1:5590/?login_token=dTI6cDI%3D"));
    vm.setWebConfigURL(moved);
    // The same object as before: a new address updates the gate in place and does not build
    // another, so pointers to it stay good.
    EXPECT_EQ(sheet.contentView(), gate);
    EXPECT_EQ(gate->url(), moved);
}

TEST_F(WebConfigSheetTest, BothButtonsEndTheSetUpThenLowerTheFlagInEitherState)
{
    // Four runs, two states by two buttons. Each gets a new sheet, since pressing either button
    // ends the set-up.
    for (bool withPage : {false, true}) {
        vm.setWebConfigURL(withPage ? std::optional<QUrl>(kPage) : std::nullopt);
        for (const char *which : {"cancel", "done"}) {
            WebConfigSheet sheet(account, &vm, &services);
            sheet.show();
            // Cleared after show(), so only calls caused by the click are compared.
            vm.clearCalls();
            click(QLatin1String(which) == QLatin1String("cancel") ? sheet.cancelButton() : sheet.doneButton());
            const QString operation = QLatin1String(which) == QLatin1String("cancel") ? QStringLiteral("cancelSetup")
                                                                                       : QStringLiteral("finishSetup");
            // The order counts: the set-up is ended first, then the flag is lowered. ASSERT is
            // needed because the checks below index the first two calls, which a shorter list
            // would not have.
            ASSERT_EQ(vm.callNames(), (QStringList{operation, "setShowWebConfigSheet"})) << which << withPage;
            // Compares the provider handles, so the operation must be given the very account the
            // sheet was opened for.
            EXPECT_EQ(vm.calls()[0].provider, account);
            EXPECT_EQ(vm.calls()[1].args, QStringList{QStringLiteral("false")});
        }
    }
}
