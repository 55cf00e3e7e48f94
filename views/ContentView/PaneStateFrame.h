// The frame the small pane views share (idle, checking the configuration,
// loading the cache, error): one column of children, each centred
// horizontally, 16 pixels apart, the column centred in the whole detail area.
//
//   class IdleView : public mt::PaneStateFrame {
//       IdleView(QWidget *parent) : PaneStateFrame(parent) { addCentred(symbol); addCentred(label); }
//   };
//   mt::PaneStateFrame::plainLabel(tr("Checking configuration…"), mt::TextStyle::Body, Role::Secondary);
#pragma once

#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mt {

class PaneStateFrame : public QWidget {
    Q_OBJECT

public:
    explicit PaneStateFrame(QWidget *parent = nullptr);

    // A label for a text shown as its characters (never markup), in a style
    // and colour role.
    static QLabel *plainLabel(const QString &text, TextStyle::Role style, Palette::Role role,
                              QWidget *parent = nullptr);

protected:
    // Appends a child to the column, centred; `extraSpaceAbove` adds to the
    // column's spacing above it.
    void addCentred(QWidget *child, int extraSpaceAbove = 0);
    // Appends a nested column (its own spacing) as one child.
    void addCentred(QLayout *column);

private:
    QVBoxLayout *column_;
};

} // namespace mt
