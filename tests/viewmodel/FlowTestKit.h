// What the tests of the set-up flows share: a sandboxed view model on the real
// clock whose browser only records the addresses it is asked to open, the
// catalogue rows by their default remote name, and the check that no rclone
// child is left when a test ends.
//
//   class ConnectTest : public mt::test::FlowTest {};
//   TEST_F(ConnectTest, Something) {
//       auto vm = makeViewModel();
//       refresh(*vm);
//       test::awaitTask(vm->addAccountPickService(service(QStringLiteral("localdisk"))));
//       EXPECT_EQ(opened.size(), 1);
//   }
#pragma once

#include "ViewModelTestKit.h"

#include "rclone/CloudServiceDefinition.h"
#include "viewmodel/DaemonRegistry.h"
#include "support/ScopedEnv.h"

#include <QList>
#include <QUrl>

#include <chrono>

namespace mt::test {

class FlowTest : public ViewModelTest {
protected:
    FlowTest();
    ~FlowTest() override;
    void TearDown() override;

    // Real rclone runs report in real time: the throttles go by the real clock.
    std::unique_ptr<ScannerViewModel> makeViewModel(ScannerViewModel::Seams seams = {});
    void refresh(ScannerViewModel &vm);
    bool spinUntilDone(ScannerViewModel &vm);
    // The catalogue row whose default remote name is `defaultRemoteName`.
    static CloudServiceDefinition service(const QString &defaultRemoteName);
    // The sandbox's rclone configuration file as it is now.
    QString configText() const;

    ScopedEnv env;
    // What the view model asked the desktop's browser to open.
    QList<QUrl> opened;
};

} // namespace mt::test
