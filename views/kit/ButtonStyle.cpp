/*
 * Gives buttons their look through style sheets, and records the style, tint and symbol as dynamic
 * properties on the button itself. Because of those properties the icon can be coloured again at
 * any time, whether the symbol or the style is set first. Both applyButtonStyle() and
 * setButtonSymbol() therefore end in retintSymbol(), which reads the stored values back.
 */
#include "kit/ButtonStyle.h"

#include "kit/Palette.h"
#include "kit/SymbolIcons.h"
#include "kit/TextStyle.h"

#include <QAbstractButton>
#include <QPushButton>

namespace mt {

namespace {

constexpr const char *kStyleProperty = "mtButtonStyle";
constexpr const char *kTintProperty = "mtButtonTint";
constexpr const char *kSymbolProperty = "mtButtonSymbol";

// Writes the alpha as a fraction with three decimals: pure red at 40% opacity becomes
// "rgba(255,0,0,0.400)".
QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// The stored tint matters just for Borderless, where the icon has to match the coloured text.
// Prominent icons use the highlighted-text colour that its label has, and the other two use the
// primary text colour.
QColor symbolColor(const QAbstractButton *button, ButtonStyle style)
{
    const QVariant tint = button->property(kTintProperty);
    const QColor accent = tint.isValid() ? tint.value<QColor>() : Palette::accent(button->palette());
    switch (style) {
    case ButtonStyle::Prominent: return Palette::current().color(QPalette::HighlightedText);
    case ButtonStyle::Borderless: return accent;
    case ButtonStyle::Bordered:
    case ButtonStyle::Plain: return Palette::primary(Palette::current());
    }
    return Palette::primary(Palette::current());
}

// A button without a stored symbol keeps whatever icon it has.
void retintSymbol(QAbstractButton *button)
{
    const QString key = button->property(kSymbolProperty).toString();
    if (!key.isEmpty())
        button->setIcon(SymbolIcons::icon(key, symbolColor(button, buttonStyleOf(button))));
}

} // namespace

void applyButtonStyle(QAbstractButton *button, ButtonStyle style, ControlSize size, std::optional<QColor> tint)
{
    button->setProperty(kStyleProperty, int(style));
    // An invalid variant removes the property, so a tint from an earlier call doesn't survive
    // restyling without one.
    button->setProperty(kTintProperty, tint ? QVariant::fromValue(*tint) : QVariant());
    const bool small = size == ControlSize::Small;
    button->setFont(TextStyle::font(small ? TextStyle::SystemSmall : TextStyle::SystemRegular));
    const QPalette pal = Palette::current();
    const QColor accent = tint.value_or(Palette::accent(pal));
    const QString pad = small ? QStringLiteral("2px 8px") : QStringLiteral("4px 12px");

    QString sheet;
    switch (style) {
    case ButtonStyle::Prominent: {
        // The shades scale the accent's brightness: a value of 200 becomes 220 on hover and about
        // 174 when pressed. The disabled fill keeps the hue at 40% opacity.
        QColor hover = accent.lighter(110);
        QColor pressed = accent.darker(115);
        QColor disabled = accent;
        disabled.setAlphaF(0.4);
        sheet = QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:5px;padding:%3;}"
                               "QPushButton:hover{background:%4;}QPushButton:pressed{background:%5;}"
                               "QPushButton:disabled{background:%6;}")
                    .arg(rgba(accent), rgba(pal.color(QPalette::HighlightedText)), pad, rgba(hover),
                         rgba(pressed), rgba(disabled));
        break;
    }
    case ButtonStyle::Bordered:
        // Setting an empty sheet drops the one from an earlier style, which brings back the
        // desktop's own drawing.
        sheet.clear();
        break;
    case ButtonStyle::Borderless: {
        QColor disabled = accent;
        disabled.setAlphaF(0.4);
        sheet = QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:%2;}"
                               "QPushButton:pressed{color:%3;}QPushButton:disabled{color:%4;}")
                    .arg(rgba(accent), small ? QStringLiteral("1px 2px") : QStringLiteral("2px 4px"),
                         rgba(accent.darker(130)), rgba(disabled));
        break;
    }
    case ButtonStyle::Plain:
        sheet = QStringLiteral("QPushButton,QToolButton{background:transparent;border:none;padding:0px;}");
        break;
    }
    button->setStyleSheet(sheet);
    // Only push buttons have a flat mode; other button types skip this and rely on the sheet.
    if (auto *push = qobject_cast<QPushButton *>(button))
        push->setFlat(style == ButtonStyle::Plain || style == ButtonStyle::Borderless);
    button->setCursor(style == ButtonStyle::Bordered ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Has to come after the style and tint properties are written, since the icon colour is worked
    // out from them.
    retintSymbol(button);
}

void setButtonSymbol(QAbstractButton *button, const QString &symbolKey)
{
    button->setProperty(kSymbolProperty, symbolKey);
    // The icon is cleared here because retintSymbol() does nothing for an empty key and would
    // leave the old one showing.
    if (symbolKey.isEmpty())
        button->setIcon(QIcon());
    else
        retintSymbol(button);
}

QPushButton *makeButton(const QString &text, ButtonStyle style, QWidget *parent, const QString &symbolKey,
                        ControlSize size)
{
    auto *button = new QPushButton(text, parent);
    // Stored before styling, so that applyButtonStyle() creates the icon in its final colour.
    button->setProperty(kSymbolProperty, symbolKey);
    applyButtonStyle(button, style, size);
    return button;
}

ButtonStyle buttonStyleOf(const QAbstractButton *button)
{
    const QVariant v = button->property(kStyleProperty);
    return v.isValid() ? ButtonStyle(v.toInt()) : ButtonStyle::Bordered;
}

} // namespace mt
