// The volume picker sheet over the fake view model and a made-up machine:
// the spinner while the volumes are read, the saved volume preselected, the
// buttons, Return and Escape, and a change of the waiting account.
#include "VolumePickerSheet.h"

#include "OnboardingTestSupport.h"
#include "kit/FlagBoundDialog.h"
#include "support/FakeViewModel.h"

#include <QListView>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace mt;
using namespace mt::test;
namespace V = mt::LocalVolumePickerOptions;

namespace {

// The order here is the order of the rows: "/" is 0, /mnt/data is 1 and /mnt/usb is 2, which the
// tests below count on.
const char kMounts[] = "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                       "30 28 8:17 / /mnt/data rw - ext4 /dev/sdb1 rw\n"
                       "31 28 8:33 / /mnt/usb rw - vfat /dev/sdc1 rw\n";

// A machine with three volumes; /mnt/usb has no capacity figures. The first
// capacity read can be held until the test lets it go.
struct Machine {
    // Shared with the capacity function handed to the sheet, so a read that is still waiting keeps
    // the mutex and the condition alive.
    struct Hold {
        std::mutex lock;
        std::condition_variable cv;
        bool held = false;
    };
    std::shared_ptr<Hold> hold = std::make_shared<Hold>();

    // Each call builds a new SystemView, but all of them share the one Hold, so release() reaches
    // every sheet made from this machine.
    V::SystemView view() const
    {
        V::SystemView s;
        const QByteArray text(kMounts);
        s.mounts = [text]() -> std::optional<MountTable> { return MountTable::parse(text); };
        s.capacity = [hold = hold](const QString &path) {
            std::unique_lock guard(hold->lock);
            // Waits only while held is set. It is false by default, so tests that never call
            // holdReads() are not delayed.
            hold->cv.wait(guard, [&] { return !hold->held; });
            if (path == QLatin1String("/mnt/usb"))
                return V::CapacityStats{};
            return V::CapacityStats{500000000000, 120000000000};
        };
        s.canonicalPath = [](const QString &p) { return p; };
        return s;
    }
    // Call it before the sheet is built; a read that has already passed the wait is not stopped.
    void holdReads()
    {
        std::lock_guard guard(hold->lock);
        hold->held = true;
    }
    void release()
    {
        std::lock_guard guard(hold->lock);
        hold->held = false;
        hold->cv.notify_all();
    }
    // Lets waiting reads go even when an ASSERT leaves the test before its own release();
    // otherwise their thread would stay blocked.
    ~Machine() { release(); }
};

class VolumePickerSheetTest : public ::testing::Test {
protected:
    // Start Scan needs a waiting account, so each test begins with one; a test for the other case
    // overrides it.
    void SetUp() override { vm.setPendingLocalDiskPickerRemoteID(QStringLiteral("localdisk")); }
    // Returns the outcome so that the caller can wrap it in ASSERT_TRUE. An ASSERT in here would
    // leave only this helper, not the test.
    bool loaded(const LocalVolumePickerSheet &sheet)
    {
        return spinUntil([&] { return !sheet.isLoading(); });
    }
    FakeViewModel vm;
    Machine machine;
};

} // namespace

TEST_F(VolumePickerSheetTest, ShowsTheSpinnerUntilTheVolumesArriveThenPreselectsTheSavedOne)
{
    vm.savedScanPath = QStringLiteral("/mnt/data");
    // Holding the reads before the sheet exists makes the loading state last until release(), so
    // the checks below do not race the reader.
    machine.holdReads();
    LocalVolumePickerSheet sheet(&vm, nullptr, machine.view());
    sheet.show();
    EXPECT_GE(sheet.minimumWidth(), 520);
    EXPECT_GE(sheet.minimumHeight(), 480);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Choose disk to scan"));
    // Even after pending events are handled the sheet must still be loading, since the capacity
    // read cannot finish yet.
    drainEvents();
    EXPECT_TRUE(sheet.isLoading());
    EXPECT_TRUE(showsLabel(&sheet, QStringLiteral("Loading volumes\u2026")));
    EXPECT_FALSE(sheet.list()->isVisible());
    EXPECT_FALSE(sheet.startScanButton()->isEnabled());

    machine.release();
    ASSERT_TRUE(loaded(sheet));
    EXPECT_TRUE(sheet.list()->isVisible());
    EXPECT_EQ(sheet.list()->model()->rowCount(), 3);
    EXPECT_EQ(sheet.selection(), QStringLiteral("scan:/mnt/data"));
    // The second line of kMounts, /mnt/data, so row 1: the preselection moves the list's current
    // row as well as the sheet's own selection.
    EXPECT_EQ(sheet.list()->currentIndex().row(), 1);
    EXPECT_TRUE(sheet.startScanButton()->isEnabled());
    // The calls are not cleared beforehand, so this also shows that looking up the saved path, for
    // the waiting account, is the first call recorded.
    EXPECT_EQ(vm.calls().front().name, QStringLiteral("savedLocalScanPath"));
    EXPECT_EQ(vm.calls().front().args, QStringList{QStringLiteral("localdisk")});

    // A row with capacity figures has a third line.
    const QAbstractItemModel *model = sheet.list()->model();
    // Row 1 is /mnt/data, which has figures; row 2 is /mnt/usb, whose empty CapacityStats leaves
    // the line out.
    const int withCapacity = sheet.list()->sizeHintForIndex(model->index(1, 0)).height();
    const int without = sheet.list()->sizeHintForIndex(model->index(2, 0)).height();
    EXPECT_GT(withCapacity, without);
}

TEST_F(VolumePickerSheetTest, PreselectionTable)
{
    struct Case {
        const char *saved;
        const char *selected;
    };
    const Case cases[] = {
        {"/", "scan:/"},                 // no saved path: the view model answers "/"
        {"mnt/usb", "scan:/mnt/usb"},    // normalised
        {"/nowhere", "scan:/"},          // no match: the first row
    };
    for (const Case &c : cases) {
        vm.savedScanPath = QString::fromLatin1(c.saved);
        // A new sheet for each case, built after the saved path is set, because the path is looked
        // up when the volumes are loaded.
        LocalVolumePickerSheet sheet(&vm, nullptr, machine.view());
        ASSERT_TRUE(loaded(sheet));
        EXPECT_EQ(sheet.selection(), QString::fromLatin1(c.selected)) << c.saved;
    }
}

TEST_F(VolumePickerSheetTest, StartScanConfirmsTheSelectedRowAndReturnDoesTheSame)
{
    LocalVolumePickerSheet sheet(&vm, nullptr, machine.view());
    sheet.show();
    ASSERT_TRUE(loaded(sheet));
    sheet.list()->setFocus();
    // One step down from the first row; without a saved path to match, the sheet starts on "/".
    QTest::keyClick(sheet.list(), Qt::Key_Down);
    EXPECT_EQ(sheet.selection(), QStringLiteral("scan:/mnt/data"));
    // Drops the calls made while loading, so that the whole list can be compared below and an
    // extra call would fail the test.
    vm.clearCalls();
    click(sheet.startScanButton());
    ASSERT_EQ(vm.callNames(), QStringList{"confirmLocalDiskScan"});
    EXPECT_EQ(vm.calls().back().args, (QStringList{"localdisk", "/mnt/data"}));

    // Type-to-select by the first letters of a title, then Return.
    vm.clearCalls();
    // Qt joins keys typed in quick succession into one search text, so these three letters look
    // for a title starting with "usb".
    QTest::keyClicks(sheet.list(), QStringLiteral("usb"));
    EXPECT_EQ(sheet.selection(), QStringLiteral("scan:/mnt/usb"));
    QTest::keyClick(sheet.list(), Qt::Key_Return);
    ASSERT_EQ(vm.callNames(), QStringList{"confirmLocalDiskScan"});
    EXPECT_EQ(vm.calls().back().args, (QStringList{"localdisk", "/mnt/usb"}));
}

TEST_F(VolumePickerSheetTest, WithoutAWaitingAccountStartScanIsDisabled)
{
    // No account can come as an empty string or as no value at all; both must disable the button.
    for (const std::optional<QString> &pending : {std::optional<QString>(QString()), std::optional<QString>()}) {
        vm.setPendingLocalDiskPickerRemoteID(pending);
        LocalVolumePickerSheet sheet(&vm, nullptr, machine.view());
        sheet.show();
        ASSERT_TRUE(loaded(sheet));
        // A row is selected all the same, so it is the missing account, not a missing selection,
        // that disables the button.
        EXPECT_FALSE(sheet.selection().isEmpty());
        EXPECT_FALSE(sheet.startScanButton()->isEnabled());
        vm.clearCalls();
        // Return in the list is a second way to confirm and must keep to the button's rule.
        QTest::keyClick(sheet.list(), Qt::Key_Return);
        EXPECT_EQ(vm.callCount(QStringLiteral("confirmLocalDiskScan")), 0);
    }
}

TEST_F(VolumePickerSheetTest, EscapeIsCancelAndOnlyAWindowCloseLowersTheFlagAlone)
{
    QWidget window;
    window.show();
    vm.setShowLocalVolumePicker(true);
    // Takes a reader and a writer for the flag and a factory for the dialog. Declared after the
    // window it is given, so it is destroyed before it.
    FlagBoundDialog binding(
        &window, [&] { return vm.showLocalVolumePicker(); }, [&](bool v) { vm.setShowLocalVolumePicker(v); },
        [&](QWidget *parent) -> QDialog * { return new LocalVolumePickerSheet(&vm, parent, machine.view()); });
    // The fake does not lower the flag on a cancel by itself, so this handler plays that part;
    // without it the dialog would stay up.
    vm.onCall = [&](const FakeViewModelCall &call) {
        if (call.name == QLatin1String("cancelLocalDiskScanPicker"))
            vm.setShowLocalVolumePicker(false);
    };
    // The flag was raised before this call, so the dialog is expected to exist as soon as it
    // returns.
    binding.follow(&vm, &ScannerViewModelInterface::showLocalVolumePickerChanged);
    auto *sheet = qobject_cast<LocalVolumePickerSheet *>(binding.dialog());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(loaded(*sheet));

    vm.clearCalls();
    QTest::keyClick(sheet->list(), Qt::Key_Escape);
    drainEvents();
    // The cancel, then the view model's own lowering of the flag (played by
    // onCall); the sheet writes nothing more.
    EXPECT_EQ(vm.callNames(), (QStringList{"cancelLocalDiskScanPicker", "setShowLocalVolumePicker"}));
    EXPECT_EQ(binding.dialog(), nullptr);

    // The window manager's close: the flag alone.
    vm.onCall = nullptr;
    // With the handler gone, a lowering of the flag can come only from the close itself. The
    // earlier dialog no longer exists, so the pointer is fetched again below.
    vm.setShowLocalVolumePicker(true);
    sheet = qobject_cast<LocalVolumePickerSheet *>(binding.dialog());
    ASSERT_TRUE(sheet);
    // Cleared after the flag is raised, as that setter is recorded under the same name as the one
    // expected from the close.
    vm.clearCalls();
    sheet->close();
    drainEvents();
    EXPECT_EQ(vm.callNames(), QStringList{"setShowLocalVolumePicker"});
    EXPECT_FALSE(vm.showLocalVolumePicker());
}

TEST_F(VolumePickerSheetTest, AnotherWaitingAccountReloadsAndPreselectsItsVolume)
{
    vm.savedScanPath = QStringLiteral("/mnt/data");
    LocalVolumePickerSheet sheet(&vm, nullptr, machine.view());
    ASSERT_TRUE(loaded(sheet));
    ASSERT_EQ(sheet.selection(), QStringLiteral("scan:/mnt/data"));

    // The path is changed before the account id, because it is the change of id that starts the
    // reload and the new lookup.
    vm.savedScanPath = QStringLiteral("/mnt/usb");
    vm.clearCalls();
    vm.setPendingLocalDiskPickerRemoteID(QStringLiteral("localdisk_2"));
    // Waits for the selection itself: the sheet had already finished loading once, so isLoading()
    // being false would not show that the reload is done.
    ASSERT_TRUE(spinUntil([&] { return sheet.selection() == QStringLiteral("scan:/mnt/usb"); }));
    EXPECT_EQ(vm.calls().front().args, QStringList{QStringLiteral("localdisk_2")});
}
