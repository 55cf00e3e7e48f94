/*
 * Wraps a path to the widget's width and, if it takes too many lines, shortens its middle until it
 * fits. layoutLines does this work without touching the widget; linesFor calls it with the current
 * path and font. Both heightForWidth and paintEvent go through linesFor, so the height asked for
 * and the lines drawn agree at the same width. No lines are stored: a new path or font only
 * requests a new layout and a repaint.
 */
#include "forms/ElidedPathLabel.h"

#include "kit/Palette.h"
#include "kit/TextStyle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace mt {

namespace {

// Lines of `text` broken at `width`: at word boundaries ("/" counts), else
// anywhere, since a path may have no break opportunity at all.
QStringList wrapped(const QString &text, const QFont &font, qreal width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

// A limit below one is raised to one, so a non-empty path has at least one line to go on.
ElidedPathLabel::ElidedPathLabel(int maximumLines, QWidget *parent)
    : QWidget(parent), m_maximumLines(std::max(1, maximumLines))
{
    TextStyle::apply(this, TextStyle::Caption);
    Palette::setForeground(this, Palette::Role::Secondary);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedPathLabel::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    setToolTip(path);
    setAccessibleDescription(path);
    // The hints depend on the path's length, so the layout has to ask again.
    updateGeometry();
    update();
}

QStringList ElidedPathLabel::layoutLines(const QString &path, const QFont &font, qreal width, int maximumLines)
{
    if (path.isEmpty() || width <= 0)
        return {};
    QStringList lines = wrapped(path, font, width);
    if (lines.size() <= maximumLines)
        return lines;
    // Cut the middle against the room of all lines together, then tighten the
    // budget by about a character until the wrapped result fits: each line
    // end can waste part of a character's width.
    const QFontMetricsF metrics(font);
    const qreal step = std::max<qreal>(1.0, metrics.averageCharWidth());
    // At width 100 with two lines and a step of 6, the budgets tried are 200, 194, 188 and so on,
    // and the first whose text wraps into two lines is used.
    for (qreal budget = width * maximumLines; budget > 0; budget -= step) {
        const QString elided = metrics.elidedText(path, Qt::ElideMiddle, budget);
        lines = wrapped(elided, font, width);
        if (lines.size() <= maximumLines)
            return lines;
    }
    // Reached when no budget gave a fitting result; the path is then cut to a single line's width.
    return {metrics.elidedText(path, Qt::ElideMiddle, width)};
}

QStringList ElidedPathLabel::linesFor(int width) const
{
    return layoutLines(m_path, font(), width, m_maximumLines);
}

QSize ElidedPathLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int natural = int(std::ceil(metrics.horizontalAdvance(m_path)));
    // Short paths ask for their own width, long ones for 320 pixels and the height of the lines
    // they wrap into there. A path 500 pixels long thus asks for 320.
    return {std::min(natural, 320), heightForWidth(std::min(natural, 320))};
}

QSize ElidedPathLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.averageCharWidth() * 8)), int(std::ceil(metrics.height()))};
}

int ElidedPathLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    // An empty path gives no lines but still takes the height of one.
    const int lines = std::max<int>(1, int(linesFor(width).size()));
    return int(std::ceil(metrics.lineSpacing() * lines));
}

void ElidedPathLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    // drawText places the baseline at y, so the first line starts one ascent below the top edge.
    qreal y = metrics.ascent();
    for (const QString &line : linesFor(width())) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}

void ElidedPathLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another font changes where lines break and how tall they are.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
}

} // namespace mt
