// How a browser column of N items opens, reveals and scrolls, next to a bare
// QListView over a QStringListModel of the same N names in the same run (with
// uniform item sizes, the fastest form Qt's list takes: the stricter
// baseline).
//
//   build/bench/bench_column_list --items 200000 [--runs 5]
//
// The folder holds N files, largest first, every one of at least 10,000
// bytes, so only the 100-row limit cuts the tail: the column opens with 100
// rows and the "N smaller items" row, and is then revealed by clicks on that
// row, 100 at a time, until all N rows show. Both lists are 260 x 800 and
// offscreen (QT_QPA_PLATFORM=offscreen unless set).
//
// Prints one "key: value" line each (medians over the runs):
//   items                      N
//   open_ms, bare_open_ms      items set (setItems / setStringList) to the first paint done
//   reveal_ms                  the click on the tail row that shows the last 100 rows, to its paint done
//   reveals                    clicks on the tail row it took to show all N
//   scroll_frame_ms_p95        100 page steps of the vertical scroll bar, each to its paint done: the 95th
//   bare_scroll_frame_ms_p95   percentile of the 100 frames, for the column and for the bare list
//   open_ratio, reveal_ratio   open_ms / bare_open_ms, reveal_ms / bare_open_ms
//   scroll_ratio               scroll_frame_ms_p95 / bare_scroll_frame_ms_p95
#include "TreeDetailView/ColumnListView.h"
#include "TreeDetailView/ColumnTailCut.h"
#include "TreeDetailView/KeyboardColumnFocus.h"
#include "kit/PlatformServices.h"
#include "platform/Logging.h"
#include "tree/FileNode.h"
#include "viewmodel/TreeBrowserHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The column asks nothing of these while it only opens, reveals and scrolls.
class QuietHost : public mt::TreeBrowserHost {
public:
    mt::ProviderPtr activeProvider() const override { return nullptr; }
    void select(mt::FileNodePtr) override {}
    std::optional<QUrl> webURL(const mt::FileNode &) const override { return std::nullopt; }
};

class QuietServices : public mt::PlatformServices {
public:
    void openUrl(const QUrl &) override {}
    void revealInFileManager(const QUrl &) override {}
    void copyToClipboard(const QString &) override {}
    void chooseFile(QWidget *, const mt::FileChooserRequest &, QObject *, std::function<void(std::optional<QString>)>)
        override
    {
    }
};

// A list that notes when it finished painting.
template <typename List>
class Timed : public List {
public:
    using List::List;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        List::paintEvent(event);
        painted = true;
    }
};
using TimedColumn = Timed<mt::ColumnListView>;
using TimedBare = Timed<QListView>;

// Runs `change`, then the event loop until the list painted; milliseconds.
template <typename List>
double toPaintDone(List &list, const std::function<void()> &change)
{
    QApplication::processEvents(); // nothing left over from before
    list.painted = false;
    QElapsedTimer clock;
    clock.start();
    change();
    while (!list.painted)
        QApplication::processEvents(QEventLoop::AllEvents);
    return double(clock.nsecsElapsed()) / 1e6;
}

// 100 page steps down from the top, each to its paint done.
template <typename List>
std::vector<double> scrollFrames(List &list)
{
    toPaintDone(list, [&] { list.verticalScrollBar()->setValue(0); list.viewport()->update(); });
    std::vector<double> frames;
    for (int i = 0; i < 100; ++i)
        frames.push_back(toPaintDone(list, [&] { list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); }));
    return frames;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

int usage()
{
    std::fprintf(stderr, "usage: bench_column_list --items N [--runs R]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long long count = 200000;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc)
            count = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (count < 200 || runs < 1)
        return usage();

    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    mt::installLogHandler();

    // N files, largest first, names of varied length like a download folder's.
    std::vector<mt::FileNodePtr> items;
    QStringList names;
    items.reserve(size_t(count));
    for (long long i = 0; i < count; ++i) {
        const QString name = QStringLiteral("IMG_%1%2.jpg")
                                 .arg(i, 6, 10, QLatin1Char('0'))
                                 .arg(i % 7 == 0 ? QStringLiteral(" (edited copy for the family album)") : QString());
        names << name;
        items.push_back(mt::FileNode::create(name, QStringLiteral("/Photos/") + name, false,
                                             int64_t(5'000'000'000LL - i * 1'000), {}, {}, {}, {}));
    }

    QuietHost host;
    QuietServices services;
    mt::KeyboardColumnFocus focus;
    const QSize size(260, 800);

    std::vector<double> open, bareOpen, reveal, scroll, bareScroll;
    int reveals = 0;
    for (int run = 0; run < runs; ++run) {
        TimedColumn column(0, {}, host, services, focus);
        column.resize(size);
        column.show();
        if (!QTest::qWaitForWindowExposed(&column))
            return 1;
        open.push_back(toPaintDone(column, [&] { column.setItems(items); }));

        // Reveal like a user: scroll to the tail row and click it, again and
        // again; only the last click is timed, to its paint.
        reveals = 0;
        for (;;) {
            const mt::ColumnListModel &rows = column.rows();
            if (!rows.hasTailRow())
                break;
            column.scrollToBottom();
            const QPoint tail = column.visualRect(rows.index(rows.rowCount() - 1)).center();
            const bool last = rows.tailCount() <= mt::ColumnTailCut::kRevealBatch;
            ++reveals;
            if (last)
                reveal.push_back(toPaintDone(column, [&] { QTest::mouseClick(column.viewport(), Qt::LeftButton, {}, tail); }));
            else
                QTest::mouseClick(column.viewport(), Qt::LeftButton, {}, tail);
        }
        if (column.rows().rowCount() != count) {
            std::fprintf(stderr, "the column shows %d rows, not %lld\n", column.rows().rowCount(), count);
            return 1;
        }
        const std::vector<double> frames = scrollFrames(column);
        scroll.push_back(percentile(frames, 0.95));

        TimedBare bare;
        QStringListModel model;
        bare.setUniformItemSizes(true);
        bare.setModel(&model);
        bare.resize(size);
        bare.show();
        if (!QTest::qWaitForWindowExposed(&bare))
            return 1;
        bareOpen.push_back(toPaintDone(bare, [&] { model.setStringList(names); }));
        bareScroll.push_back(percentile(scrollFrames(bare), 0.95));
    }

    const double openMs = median(open), bareOpenMs = median(bareOpen), revealMs = median(reveal);
    const double scrollMs = median(scroll), bareScrollMs = median(bareScroll);
    std::printf("items: %lld\n", count);
    std::printf("runs: %d\n", runs);
    std::printf("open_ms: %.2f\n", openMs);
    std::printf("bare_open_ms: %.2f\n", bareOpenMs);
    std::printf("reveal_ms: %.2f\n", revealMs);
    std::printf("reveals: %d\n", reveals);
    std::printf("scroll_frame_ms_p95: %.3f\n", scrollMs);
    std::printf("bare_scroll_frame_ms_p95: %.3f\n", bareScrollMs);
    std::printf("open_ratio: %.2f\n", openMs / bareOpenMs);
    std::printf("reveal_ratio: %.2f\n", revealMs / bareOpenMs);
    std::printf("scroll_ratio: %.2f\n", scrollMs / bareScrollMs);
    return 0;
}
