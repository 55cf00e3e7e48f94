/*
 * Checks a spinner whose size hint follows its diameter, whose animation runs only while it is
 * shown, and whose frames are painted by a static function from a phase number. That function
 * needs no widget, so single pixels of two phases can be compared directly.
 */
#include "kit/Spinner.h"

#include "support/QtPrinters.h"
#include "support/EventLoop.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace mt;

TEST(Spinner, HasTheThreeStandardSizes)
{
    EXPECT_EQ(Spinner(Spinner::Regular).sizeHint(), QSize(32, 32));
    EXPECT_EQ(Spinner(Spinner::Small).sizeHint(), QSize(16, 16));
    EXPECT_EQ(Spinner(Spinner::Mini).sizeHint(), QSize(12, 12));
    Spinner scaled(Spinner::Small);
    // 16 × 0.85 is 13.6, and the size hint gives 14; cutting off the fraction would give 13.
    scaled.setDiameter(16 * 0.85);
    EXPECT_EQ(scaled.sizeHint(), QSize(14, 14));
}

TEST(Spinner, AnimatesOnlyWhileShown)
{
    Spinner spinner(Spinner::Small);
    EXPECT_FALSE(spinner.isAnimating());
    spinner.show();
    EXPECT_TRUE(spinner.isAnimating());
    const int start = spinner.phase();
    EXPECT_TRUE(test::spinUntil([&] { return spinner.phase() != start; }, std::chrono::seconds(5)));
    spinner.hide();
    EXPECT_FALSE(spinner.isAnimating());
}

TEST(Spinner, OneSpokeIsBrightestAndItMovesWithThePhase)
{
    auto alphaAt = [](int phase, QPointF point) {
        QImage image(32, 32, QImage::Format_ARGB32);
        // Starting transparent means the alpha read back is just what the spinner painted.
        image.fill(Qt::transparent);
        QPainter p(&image);
        Spinner::paintFrame(p, QRectF(0, 0, 32, 32), phase, Qt::black);
        p.end();
        return qAlpha(image.pixel(point.toPoint()));
    };
    const QPointF top(16, 3);  // spoke 0 points up
    EXPECT_GT(alphaAt(0, top), alphaAt(6, top) + 100);
}
