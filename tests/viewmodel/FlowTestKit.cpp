/*
 * Fills in the clock and browser seams a test leaves unset, then hands over to ViewModelTest, and
 * gives refreshes and scans up to 60 seconds.
 */
#include "FlowTestKit.h"

#include "rclone/CloudServiceCatalog.h"
#include "support/AwaitTask.h"
#include "support/ProcessTree.h"

#include <QFile>

namespace mt::test {

FlowTest::FlowTest()
{
    preferSystemPython(env);
}

FlowTest::~FlowTest() = default;

void FlowTest::TearDown()
{
    expectNoDescendants();
}

std::unique_ptr<ScannerViewModel> FlowTest::makeViewModel(ScannerViewModel::Seams seams)
{
    if (!seams.clock)
        seams.clock = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    // The lambda writes to the fixture's own list, so the view model must not open addresses after
    // the fixture is gone.
    if (!seams.openURL)
        seams.openURL = [this](const QUrl &url) { opened << url; };
    return ViewModelTest::makeViewModel(std::move(seams));
}

void FlowTest::refresh(ScannerViewModel &vm)
{
    awaitTask(vm.refreshProviders(), std::chrono::seconds(60));
}

bool FlowTest::spinUntilDone(ScannerViewModel &vm)
{
    return ViewModelTest::spinUntilDone(vm, std::chrono::seconds(60));
}

CloudServiceDefinition FlowTest::service(const QString &defaultRemoteName)
{
    for (const CloudServiceDefinition &row : CloudServiceCatalog::majorServices())
        if (row.defaultRemoteName == defaultRemoteName)
            return row;
    // The failure is recorded without stopping the test, so some row must still be returned; the
    // first one stands in.
    ADD_FAILURE() << "no catalogue row " << defaultRemoteName.toStdString();
    return CloudServiceCatalog::majorServices().first();
}

QString FlowTest::configText() const
{
    // A file that cannot be opened, for instance because it does not exist yet, reads as empty
    // text.
    QFile file(sandbox.rcloneConfig());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace mt::test
