// Byte counts as the text every view shows: whole bytes below 1000 ("999 bytes",
// also "1 bytes" and "-5 bytes"), else decimal (1000-based) KB, MB, GB or TB with
// at most one decimal below 100 and none from 100 on ("1.3 KB", "150 KB",
// "2.5 GB", "5000 TB"). The unit is picked before rounding, so 999,999 bytes read
// "1000 KB".
//
//   label->setText(mt::formatBytes(node.size()));           // any thread
//   mt::sharedSizeFormatter().string(node.size());          // main thread, per row
//
// The text is always in the fixed C locale: a point as decimal separator and no
// grouping, whatever the user's locale.
#pragma once

#include <QString>

#include <cstdint>

namespace mt {

class SizeFormatter {
public:
    SizeFormatter() = default;

    // The display text of a signed byte count.
    QString string(int64_t byteCount) const;
};

// The formatter the views use on the main thread for every visible row, so no
// formatter is built per call. Created on first use.
SizeFormatter &sharedSizeFormatter();

// Formats with a formatter of its own; safe on any thread.
QString formatBytes(int64_t byteCount);

} // namespace mt
