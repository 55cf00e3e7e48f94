// Helpers of the progress view tests: progress reports, a shown host widget,
// pointer input delivered through the window like a real pointer's (so it
// reaches the child under it, which keeps it until release), and grabs.
#pragma once

#include "ContentView/DetailArea.h"
#include "provider/ScanProgress.h"

#include "support/EventLoop.h"
#include "support/FakeViewModel.h"
#include "support/RecordingPlatformServices.h"

#include <QDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <thread>

namespace mt::test {

inline ScanProgress progressOf(int64_t files, int64_t folders, int64_t bytes,
                               ScanStage stage = ScanStage::listing(QStringLiteral("photos/2024")))
{
    return {std::move(stage), files, folders, bytes};
}

// Waits long enough for the next count to be a sample of the item rate.
inline void nextRateSample()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The window's detail area, shown, over a fake view model whose panes a test
// publishes: `vm.setState(...)`, then `area.current()`.
struct ShownDetailArea {
    ShownDetailArea()
    {
        area.resize(900, 600);
        area.show();
    }
    FakeViewModel vm;
    RecordingPlatformServices services;
    DetailArea area{&vm, &services};
};

// A pointer on the window of `anyWidget`: positions are given as points of a
// widget (where it is now) or of the window, and events go through the window.
class Pointer {
public:
    explicit Pointer(QWidget *anyWidget) : top_(anyWidget->window())
    {
        top_->winId();  // make sure there is a window to deliver to
    }

    QPoint inWindow(const QWidget *widget, QPoint local) const { return widget->mapTo(top_, local); }
    QPoint centreOf(const QWidget *widget) const { return inWindow(widget, widget->rect().center()); }

    void press(QPoint windowPos)
    {
        at_ = windowPos;
        QTest::mousePress(handle(), Qt::LeftButton, {}, at_);
    }
    // Moves in steps of at most 4 pixels, as a hand does.
    void moveTo(QPoint windowPos)
    {
        const QPoint from = at_;
        const QPoint delta = windowPos - from;
        const int steps = std::max(1, std::max(std::abs(delta.x()), std::abs(delta.y())) / 4);
        for (int i = 1; i <= steps; ++i) {
            at_ = from + delta * i / steps;
            QTest::mouseMove(handle(), at_);
        }
    }
    void moveBy(QPoint delta) { moveTo(at_ + delta); }
    void release()
    {
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, at_);
        drainEvents();
    }
    // A whole drag: press, the waypoints in turn (relative to the press), release.
    void drag(QPoint windowPos, std::initializer_list<QPoint> waypoints)
    {
        press(windowPos);
        for (QPoint w : waypoints)
            moveTo(windowPos + w);
        release();
    }
    QPoint position() const { return at_; }

private:
    QWindow *handle() const { return top_->windowHandle(); }

    QWidget *top_;
    QPoint at_;
};

inline bool saveGrab(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(MT_SCREENS_DIR));
    drainEvents();
    return widget->grab().save(QStringLiteral(MT_SCREENS_DIR "/progress_") + name + QStringLiteral(".png"));
}

} // namespace mt::test
