/*
 * Maps each error value to a fixed English phrase. The switch has no default label, so a compiler
 * that warns about unhandled enumerators can point at a new one that has no text yet. The phrases
 * are string literals: the pointer stays valid for the whole run and the caller must not free it.
 */
#include "cache/plist/BinaryPlistError.h"

namespace mt {

const char* describe(BinaryPlistError error)
{
    switch (error) {
    case BinaryPlistError::None: return "no error";
    case BinaryPlistError::TooShort: return "file too short for a binary property list";
    case BinaryPlistError::BadHeader: return "missing bplist00 header";
    case BinaryPlistError::BadTrailer: return "invalid trailer";
    case BinaryPlistError::BadOffsetTable: return "offset table out of place";
    case BinaryPlistError::BadOffset: return "object offset outside the object area";
    case BinaryPlistError::BadMarker: return "invalid object marker";
    case BinaryPlistError::Overrun: return "object runs past the object area";
    case BinaryPlistError::BadRef: return "object reference out of range";
    case BinaryPlistError::BadText: return "invalid string encoding";
    case BinaryPlistError::BadKey: return "dictionary key is not a string";
    case BinaryPlistError::DuplicateKey: return "duplicate dictionary key";
    case BinaryPlistError::Cycle: return "container contains itself";
    case BinaryPlistError::TooDeep: return "containers nested too deeply";
    case BinaryPlistError::IntegerOutOfRange: return "integer out of range";
    case BinaryPlistError::TooManyObjects: return "too many objects";
    case BinaryPlistError::Misuse: return "writer calls out of order";
    }
    // Reached only by a value that matches no case, for example a number cast to the enum, so the
    // result is never null.
    return "unknown error";
}

} // namespace mt
