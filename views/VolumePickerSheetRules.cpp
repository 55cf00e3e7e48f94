/*
 * Answers whether a scan may start, for which account and from which path, keeping no state
 * between calls.
 */
#include "VolumePickerSheetRules.h"

namespace mt::VolumePickerSheetRules {

bool startScanEnabled(const std::optional<QString> &pendingRemoteID, const QString &selection)
{
    return pendingRemoteID && !pendingRemoteID->isEmpty() && !selection.isEmpty();
}

QString confirmedRemoteID(const std::optional<QString> &pendingRemoteID)
{
    return pendingRemoteID.value_or(QString());
}

QString scanPathOf(const std::vector<LocalVolumePickerOptions::Choice> &choices, const QString &selection)
{
    // The first match wins, so of two rows with the same id the earlier one gives the path.
    for (const LocalVolumePickerOptions::Choice &choice : choices) {
        if (choice.id == selection)
            return choice.scanPath;
    }
    return QStringLiteral("/");
}

} // namespace mt::VolumePickerSheetRules
