// The two animation curves of the window, as cubic Bézier easing curves:
// ease-in-out (0.42, 0) (0.58, 1) and ease-out (0, 0) (0.58, 1).
//
//   animation->setEasingCurve(mt::Easing::easeInOut());
//   animation->setDuration(200);   // durations are given where each view animates
#pragma once

#include <QEasingCurve>
#include <QPointF>

namespace mt::Easing {

inline QEasingCurve cubicBezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

inline QEasingCurve easeInOut() { return cubicBezier({0.42, 0.0}, {0.58, 1.0}); }
inline QEasingCurve easeOut() { return cubicBezier({0.0, 0.0}, {0.58, 1.0}); }

} // namespace mt::Easing
