/*
 * Checks the fonts TextStyle hands out: pixel sizes and weights by role, the family Qt resolves,
 * and text widths. TextStyle's own measurements are compared with ones Qt makes from
 * TextStyle::font(), so layout and painting cannot drift apart. The tests share no state of their
 * own and can run in any order.
 */
#include "kit/TextStyle.h"

#include "support/QtPrinters.h"
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>

#include <gtest/gtest.h>

using namespace mt;

TEST(TextStyle, StylesHaveTheirPixelSizesAndWeights)
{
    struct Case {
        TextStyle::Role role;
        int pixels;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {TextStyle::Body, 13, QFont::Normal},        {TextStyle::Callout, 12, QFont::Normal},
        {TextStyle::Subheadline, 11, QFont::Normal}, {TextStyle::Headline, 13, QFont::Bold},
        {TextStyle::Title3, 15, QFont::Normal},      {TextStyle::Title2, 17, QFont::Normal},
        {TextStyle::Caption, 10, QFont::Normal},     {TextStyle::Caption2, 10, QFont::Normal},
        {TextStyle::SystemSmall, 11, QFont::Normal}, {TextStyle::SystemRegular, 13, QFont::Normal},
    };
    for (const Case &c : cases) {
        const QFont f = TextStyle::font(c.role);
        EXPECT_EQ(f.pixelSize(), c.pixels) << c.role;
        // A point size would grow with the screen's DPI and break every width.
        EXPECT_EQ(f.pointSize(), -1) << c.role;
        EXPECT_EQ(f.weight(), c.weight) << c.role;
    }
    // The second argument replaces the role's own weight: Caption is Normal in the table above,
    // yet DemiBold comes back.
    EXPECT_EQ(TextStyle::font(TextStyle::Caption, QFont::DemiBold).weight(), QFont::DemiBold);
}

TEST(TextStyle, TheDesktopSansIsUsedWhereInstalled)
{
    // QFontInfo reports the family Qt really resolved, not the one requested, so this fails on a
    // machine without DejaVu Sans.
    EXPECT_EQ(QFontInfo(TextStyle::font(TextStyle::Body)).family(), QStringLiteral("DejaVu Sans"));
}

TEST(TextStyle, MeasuringMatchesTheFontThatPaints)
{
    const QString text = QStringLiteral("Photos 2024 — Übersicht.mov");
    for (TextStyle::Role role : {TextStyle::Body, TextStyle::Caption, TextStyle::Headline}) {
        EXPECT_DOUBLE_EQ(TextStyle::width(role, text), QFontMetricsF(TextStyle::font(role)).horizontalAdvance(text));
    }
    QLabel label;
    TextStyle::apply(&label, TextStyle::Title2);
    EXPECT_EQ(label.font(), TextStyle::font(TextStyle::Title2));
}

TEST(TextStyle, DigitsShareOneAdvanceSoCountersDoNotJitter)
{
    for (TextStyle::Role role : {TextStyle::Body, TextStyle::Caption2, TextStyle::Title2}) {
        const QFontMetricsF &m = TextStyle::metrics(role);
        // The advance of 0 is the reference; if 1 were narrower, a counter going from 10 to 11
        // would change width.
        const qreal zero = m.horizontalAdvance(QLatin1Char('0'));
        for (char d = '1'; d <= '9'; ++d)
            EXPECT_DOUBLE_EQ(m.horizontalAdvance(QLatin1Char(d)), zero) << role << d;
    }
    const QFont mono = TextStyle::monospacedFont(TextStyle::Title2, QFont::Bold);
    EXPECT_TRUE(QFontInfo(mono).fixedPitch());
    EXPECT_EQ(mono.pixelSize(), 17);
}
