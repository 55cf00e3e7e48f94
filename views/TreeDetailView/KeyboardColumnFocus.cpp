/*
 * Stores the value before emitting, so listeners already read the new one; an equal value emits
 * nothing, which ends write-backs between listeners.
 */
#include "TreeDetailView/KeyboardColumnFocus.h"

namespace mt {

void KeyboardColumnFocus::setValue(std::optional<int> value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit changed(m_value);
}

} // namespace mt
