/*
 * Runs one clock from 0 to 1 for all marks, while each track holds its own pair of colours.
 * colorFor() mixes that pair at the clock's current value, and frame() tells the column to
 * repaint. Because the clock is shared, starting one mark restarts it for the others too.
 */
#include "TreeDetailView/DisclosureMarkAnimation.h"

#include "TreeDetailView/ColumnRow.h"
#include "kit/Easing.h"

namespace mt {

DisclosureMarkAnimation::DisclosureMarkAnimation(QObject *parent) : QObject(parent)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(ColumnRow::kMarkAnimationMs);
    m_animation.setEasingCurve(Easing::easeInOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, &DisclosureMarkAnimation::frame);
    // The tracks go before this last frame, so a listener that repaints now gets no colour from
    // colorFor() and paints the steady one.
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_tracks.clear();
        emit frame();
    });
}

QColor DisclosureMarkAnimation::mix(const QColor &from, const QColor &to, qreal progress)
{
    const auto lerp = [progress](float a, float b) { return a + (b - a) * float(progress); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

void DisclosureMarkAnimation::animate(const FileNodePtr &node, const QColor &from, const QColor &to)
{
    if (!node)
        return;
    const qreal progress = m_animation.state() == QAbstractAnimation::Running ? m_animation.currentValue().toReal() : 1;
    // The clock is about to return to 0. Taking the present colour as the new start keeps moving
    // marks from jumping back: one halfway from black to white goes on from mid grey, with the
    // full duration ahead of it.
    for (Track &track : m_tracks)
        track.from = mix(track.from, track.to, progress);
    // Replaces an earlier track of the same node, and precedes start() so that a frame emitted
    // there already finds it.
    m_tracks.insert(node.get(), Track{node, from, to});
    m_animation.stop();
    m_animation.start();
}

std::optional<QColor> DisclosureMarkAnimation::colorFor(const FileNode *node) const
{
    const auto found = m_tracks.constFind(node);
    if (found == m_tracks.constEnd())
        return std::nullopt;
    return mix(found->from, found->to, m_animation.currentValue().toReal());
}

std::vector<FileNodePtr> DisclosureMarkAnimation::movingNodes() const
{
    std::vector<FileNodePtr> nodes;
    for (const Track &track : m_tracks)
        nodes.push_back(track.node);
    return nodes;
}

void DisclosureMarkAnimation::stop()
{
    // Stopping midway does not emit finished(), so no closing frame() follows.
    m_animation.stop();
    m_tracks.clear();
}

} // namespace mt
