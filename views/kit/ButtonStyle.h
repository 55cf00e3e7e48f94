// The four button looks of the window and the two control sizes:
//   Prominent  - filled with the accent (or a tint), light text: the main action
//   Bordered   - the desktop's normal push button
//   Borderless - no frame, accent-coloured text: secondary links and actions
//   Plain      - no frame, no padding: icon buttons (close, stop, expand)
//
//   auto *reconnect = mt::makeButton(tr("Reconnect account"), mt::ButtonStyle::Prominent, this,
//                                    "arrow.triangle.2.circlepath");
//   mt::applyButtonStyle(rescan, mt::ButtonStyle::Prominent, mt::ControlSize::Small, mt::Palette::orange());
//   mt::buttonStyleOf(reconnect);   // ButtonStyle::Prominent (tests read it back)
//
// Main thread only. The look is fixed when applied; apply again after a
// palette change.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace mt {

enum class ButtonStyle { Prominent, Bordered, Borderless, Plain };
enum class ControlSize { Regular, Small };

// Styles `button`. `tint` replaces the accent of a Prominent or Borderless
// button. The button's symbol (see setButtonSymbol) is re-tinted to match.
void applyButtonStyle(QAbstractButton *button, ButtonStyle style, ControlSize size = ControlSize::Regular,
                      std::optional<QColor> tint = std::nullopt);

// Gives the button a symbol icon in the colour of its style (text beside icon).
void setButtonSymbol(QAbstractButton *button, const QString &symbolKey);

// A push button with its text, style and, when given, symbol.
QPushButton *makeButton(const QString &text, ButtonStyle style, QWidget *parent = nullptr,
                        const QString &symbolKey = {}, ControlSize size = ControlSize::Regular);

// The style applied last (Bordered for a button never styled).
ButtonStyle buttonStyleOf(const QAbstractButton *button);

} // namespace mt
