// The colour change of a folder's ">" mark when the folder opens in the next
// column or closes: 0.15 s, ease-in-out, from whatever colour the mark shows
// at that moment. One animation serves every mark of a column.
//
//   marks.animate(node, marks.colorFor(node.get()).value_or(before), after);
//   connect(&marks, &mt::DisclosureMarkAnimation::frame, column, [column] { column->repaintMarks(); });
//   QColor c = marks.colorFor(node.get()).value_or(steadyColour);   // when painting
//
// Main thread only.
#pragma once

#include "provider/CloudStorageProvider.h" // FileNodePtr

#include <QColor>
#include <QHash>
#include <QObject>
#include <QVariantAnimation>

#include <optional>
#include <vector>

namespace mt {

class DisclosureMarkAnimation : public QObject {
    Q_OBJECT

public:
    explicit DisclosureMarkAnimation(QObject *parent = nullptr);

    // Moves the mark of `node` from `from` to `to`. Marks already moving keep
    // going from the colour they show now.
    void animate(const FileNodePtr &node, const QColor &from, const QColor &to);
    // The colour of a moving mark; none once it arrived (paint the steady colour).
    std::optional<QColor> colorFor(const FileNode *node) const;
    // The nodes whose marks are moving.
    std::vector<FileNodePtr> movingNodes() const;
    void stop();

    static QColor mix(const QColor &from, const QColor &to, qreal progress);

signals:
    // A step of the animation (also its last): repaint the moving marks.
    void frame();

private:
    struct Track {
        FileNodePtr node;
        QColor from;
        QColor to;
    };
    QHash<const FileNode *, Track> m_tracks;
    QVariantAnimation m_animation;
};

} // namespace mt
