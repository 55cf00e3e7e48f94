/*
 * Checks that a push button's style, size, symbol and tint can be set, and that its style can be
 * read back from the button itself. makeButton() builds a styled child in one call, while
 * applyButtonStyle() and setButtonSymbol() work on an existing button and may be called again to
 * replace what was set before.
 */
#include "kit/ButtonStyle.h"

#include "support/QtPrinters.h"
#include "kit/TextStyle.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace mt;

TEST(ButtonStyle, StylesAndSizesAreAppliedAndReadBack)
{
    QWidget parent;
    QPushButton *prominent = makeButton("Reconnect account", ButtonStyle::Prominent, &parent,
                                        "arrow.triangle.2.circlepath");
    EXPECT_EQ(buttonStyleOf(prominent), ButtonStyle::Prominent);
    EXPECT_EQ(prominent->text(), "Reconnect account");
    EXPECT_FALSE(prominent->icon().isNull());
    EXPECT_EQ(prominent->parent(), &parent);
    EXPECT_EQ(prominent->font().pixelSize(), TextStyle::pixelSize(TextStyle::SystemRegular));

    QPushButton *link = makeButton("Open full configuration website…", ButtonStyle::Borderless, &parent, {},
                                   ControlSize::Small);
    EXPECT_EQ(buttonStyleOf(link), ButtonStyle::Borderless);
    EXPECT_TRUE(link->isFlat());
    EXPECT_TRUE(link->icon().isNull());
    EXPECT_EQ(link->font().pixelSize(), TextStyle::pixelSize(TextStyle::SystemSmall));

    QPushButton plain;
    // A button that was never styled reads as Bordered.
    EXPECT_EQ(buttonStyleOf(&plain), ButtonStyle::Bordered);
    applyButtonStyle(&plain, ButtonStyle::Plain);
    setButtonSymbol(&plain, "xmark.circle.fill");
    EXPECT_EQ(buttonStyleOf(&plain), ButtonStyle::Plain);
    EXPECT_FALSE(plain.icon().isNull());
    setButtonSymbol(&plain, {});
    EXPECT_TRUE(plain.icon().isNull());
}

TEST(ButtonStyle, ATintReplacesTheAccentOfAProminentButton)
{
    QPushButton button("Rescan");
    applyButtonStyle(&button, ButtonStyle::Prominent, ControlSize::Small, QColor(0xFF, 0x95, 0x00));
    // 0x95 is 149 and a colour without an explicit alpha is opaque, hence 149 and 1.000 in the
    // text.
    EXPECT_TRUE(button.styleSheet().contains("rgba(255,149,0,1.000)"));
    // The second call must clear the tint left by the first.
    applyButtonStyle(&button, ButtonStyle::Bordered);
    EXPECT_TRUE(button.styleSheet().isEmpty());
}
