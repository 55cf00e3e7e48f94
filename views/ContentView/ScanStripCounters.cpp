/*
 * Three formatted lines are kept as text and painted directly, one under another from the left
 * edge. setProgress rebuilds them and asks for a new layout and a repaint only if one changed.
 * sizeHint and paintEvent walk the lines with the same metrics and spacing, so a change to one
 * must be made in the other.
 */
#include "ContentView/ScanStripCounters.h"

#include "ContentView/ScanProgressTexts.h"
#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QPainter>

#include <cmath>

namespace mt {

namespace {

// Entry i of kLines styles lines_[i], so the table and the list built in setProgress must keep the
// same length and order.
struct LineStyle {
    TextStyle::Role role;
    QFont::Weight weight;
    Palette::Role colour;
};

// Items, then files and folders, then the size.
constexpr LineStyle kLines[] = {
    {TextStyle::Caption, QFont::DemiBold, Palette::Role::Primary},
    {TextStyle::Caption2, QFont::Normal, Palette::Role::Secondary},
    {TextStyle::Caption2, QFont::Normal, Palette::Role::Tertiary},
};

} // namespace

ScanStripCounters::ScanStripCounters(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Empty lines still count with their font's height in sizeHint, so the widget is as high
    // before the first report as after it.
    lines_ = QStringList(std::size(kLines), QString());
}

void ScanStripCounters::setProgress(const ScanProgress &progress)
{
    QStringList lines{tr("%1 items").arg(ScanProgressTexts::items(progress)),
                      ScanProgressTexts::filesAndFolders(progress), ScanProgressTexts::sizeAccounted(progress)};
    const QString label = ScanProgressTexts::stripAccessibleLabel(progress);
    // Setting a name notifies assistive technology, so an unchanged one is not set again.
    if (accessibleName() != label)
        setAccessibleName(label);
    if (lines == lines_)
        return;
    lines_ = std::move(lines);
    // The width follows the longest text, so the parent layout has to ask for the size hint again.
    updateGeometry();
    update();
}

QSize ScanStripCounters::sizeHint() const
{
    qreal w = 0;
    qreal h = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        const QFontMetricsF &m = TextStyle::metrics(kLines[i].role, kLines[i].weight);
        w = std::max(w, m.horizontalAdvance(lines_[i]));
        h += m.height();
    }
    // Gaps lie only between lines: three lines have two, adding 2 * 2 = 4 pixels.
    h += kLineSpacing * (lines_.size() - 1);
    // Rounded up so that a fractional extent is not cut: 81.2 becomes 82.
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize ScanStripCounters::minimumSizeHint() const
{
    return sizeHint();
}

void ScanStripCounters::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    qreal y = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        const LineStyle &s = kLines[i];
        const QFontMetricsF &m = TextStyle::metrics(s.role, s.weight);
        painter.setFont(TextStyle::font(s.role, s.weight));
        painter.setPen(Palette::color(s.colour, palette()));
        // drawText places the baseline, not the top, so the ascent is added while y stays at the
        // top of the line.
        painter.drawText(QPointF(0, y + m.ascent()), lines_[i]);
        y += m.height() + kLineSpacing;
    }
}

} // namespace mt
