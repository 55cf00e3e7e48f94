// How the progress of decoding a cached tree reaches the loading pane: the
// decoder's fraction f (0 to 1) is shown as 0.1 + 0.88 x f, so the bar moves on
// from the 0.1 it shows once the file has been read and stops short of the
// end, which belongs to publishing the tree; and a value is passed on only when
// it is at least 0.04 above the last one passed on, so a decode wakes the main
// thread at most 22 times, whatever the size of the tree.
//
//   mt::DecodeProgressThrottle throttle;       // starts at 0.1
//   throttle.next(0.02);   // nothing (0.1176)
//   throttle.next(0.04);   // nothing (0.1352)
//   throttle.next(0.06);   // 0.1528
//
// Not thread-safe: one decode, one thread.
#pragma once

#include <optional>

namespace mt {

class DecodeProgressThrottle {
public:
    static constexpr double kStart = 0.1;
    static constexpr double kSpan = 0.88;
    static constexpr double kMinStep = 0.04;

    // The pane progress to post for decode fraction `fraction`, when one is due.
    std::optional<double> next(double fraction)
    {
        const double shown = kStart + kSpan * fraction;
        if (shown - m_lastPosted < kMinStep)
            return std::nullopt;
        m_lastPosted = shown;
        return shown;
    }

private:
    double m_lastPosted = kStart;
};

} // namespace mt
