/*
 * Checks how colours are derived from a QPalette: the text styles keep the window text colour and
 * lower its alpha, the accent is the highlight colour, and darkness is judged from the window
 * colour. The signal colours take no palette.
 */
#include "kit/Palette.h"

#include "support/QtPrinters.h"
#include <QLabel>

#include <gtest/gtest.h>

using namespace mt;

namespace {

QPalette paletteWith(QColor window, QColor text)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Highlight, QColor(0x30, 0x7A, 0xF0));
    return p;
}

} // namespace

TEST(Palette, HierarchicalStylesAreTheTextColourFaded)
{
    const QPalette light = paletteWith(Qt::white, Qt::black);
    // rgb() ignores alpha, so this compares red, green and blue alone; the fading is checked on
    // the next line.
    EXPECT_EQ(Palette::secondary(light).rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(Palette::secondary(light).alphaF(), 0.5, 0.01);
    EXPECT_NEAR(Palette::tertiary(light).alphaF(), 0.26, 0.01);
    EXPECT_NEAR(Palette::separator(light).alphaF(), 0.1, 0.01);
    EXPECT_EQ(Palette::accent(light), QColor(0x30, 0x7A, 0xF0));
    EXPECT_NEAR(Palette::material(light).alphaF(), 0.92, 0.01);
}

TEST(Palette, DarkMeansAWindowDarkerThanMiddleGrey)
{
    // 0xEC is 236 and 0x2A is 42, one on each side of middle grey at about 128.
    EXPECT_FALSE(Palette::isDark(paletteWith(QColor(0xEC, 0xEC, 0xEC), Qt::black)));
    EXPECT_TRUE(Palette::isDark(paletteWith(QColor(0x2A, 0x2A, 0x2A), Qt::white)));
    EXPECT_EQ(Palette::secondary(paletteWith(Qt::black, Qt::white)).rgb(), QColor(Qt::white).rgb());
}

TEST(Palette, SignalColoursAreFixed)
{
    EXPECT_EQ(Palette::red(), QColor(0xFF, 0x3B, 0x30));
    EXPECT_EQ(Palette::orange(), QColor(0xFF, 0x95, 0x00));
    EXPECT_EQ(Palette::yellow(), QColor(0xFF, 0xCC, 0x00));
}

TEST(Palette, ForegroundIsNotFadedTwiceWhenSetAgain)
{
    QLabel label;
    Palette::setForeground(&label, Palette::Role::Secondary);
    // Fading the label's current colour instead of the base one would give 0.5 × 0.5 = 0.25 here.
    Palette::setForeground(&label, Palette::Role::Secondary);
    EXPECT_NEAR(label.palette().color(QPalette::WindowText).alphaF(), 0.5, 0.01);
}
