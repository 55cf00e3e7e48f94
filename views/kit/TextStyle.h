// The named text styles of the window (body, callout, caption, ...) as fonts of
// fixed pixel sizes, and the one place that measures text in them. Painting and
// measuring go through the same font, so a width measured here is the width
// drawn.
//
//   label->setFont(mt::TextStyle::font(mt::TextStyle::Title2));
//   mt::TextStyle::apply(label, mt::TextStyle::Caption, QFont::DemiBold);
//   qreal w = mt::TextStyle::width(mt::TextStyle::Body, node->name());
//   QFont digits = mt::TextStyle::monospacedFont(mt::TextStyle::Title2, QFont::Bold);
//
// Sizes are pixels (one point of the layout is one device-independent pixel),
// never point sizes, which would grow with the screen's DPI. The family is the
// desktop's sans serif, DejaVu Sans wherever it is installed. Main thread only:
// the metrics are cached per style and weight.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <optional>

class QWidget;

namespace mt::TextStyle {

enum Role {
    Body,         // 13
    Callout,      // 12
    Subheadline,  // 11
    Headline,     // 13, bold
    Title3,       // 15
    Title2,       // 17
    Caption,      // 10
    Caption2,     // 10
    SystemSmall,  // 11, the toolkit's small control font
    SystemRegular // 13, the toolkit's regular control font
};

// The pixel size of a style.
int pixelSize(Role role);

// The font of a style. `weight` overrides the style's own weight (Headline is
// bold, the others normal) when given.
QFont font(Role role, std::optional<QFont::Weight> weight = std::nullopt);

// The style's font at another pixel size (symbols and badges sized by the layout).
QFont fontOfSize(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// A fixed-pitch font at the style's size, for counters whose digits must not
// move while they change.
QFont monospacedFont(Role role, QFont::Weight weight = QFont::Normal);

// Cached metrics of font(role, weight).
const QFontMetricsF &metrics(Role role, std::optional<QFont::Weight> weight = std::nullopt);

// The advance width of `text` in the style, as it will be painted.
qreal width(Role role, const QString &text, std::optional<QFont::Weight> weight = std::nullopt);

// Sets the style's font on a widget.
void apply(QWidget *widget, Role role, std::optional<QFont::Weight> weight = std::nullopt);

} // namespace mt::TextStyle
