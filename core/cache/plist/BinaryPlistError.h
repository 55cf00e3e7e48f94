// BinaryPlistError: why a binary property list could not be read or written. Reader and
// writer report these through optional out-parameters; describe() gives a short English
// text for log lines.
#pragma once

#include <QtGlobal>

namespace mt {

enum class BinaryPlistError : quint8 {
    None,
    TooShort,           // fewer bytes than a header, one object, one offset and a trailer
    BadHeader,          // does not start with "bplist00"
    BadTrailer,         // a size field of 0 or above 8, no objects, or the top object out of range
    BadOffsetTable,     // the offset table does not fit between the objects and the trailer
    BadOffset,          // an offset table entry outside the object area
    BadMarker,          // an unknown or unusable object marker, integer size or count form
    Overrun,            // an object's bytes run past the object area
    BadRef,             // an object reference beyond the object count
    BadText,            // invalid ASCII or UTF-16 text
    BadKey,             // a dictionary key that is not a string
    DuplicateKey,       // a dictionary holding one key twice
    Cycle,              // a container that contains itself
    TooDeep,            // containers nested deeper than the reader allows
    IntegerOutOfRange,  // a 16-byte integer outside -2^63 .. 2^64 - 1
    TooManyObjects,     // more objects than the writer can number
    Misuse,             // writer calls out of order (an array left open, a second finish)
};

const char* describe(BinaryPlistError error);

} // namespace mt
