// The volume picker's button rules, as plain functions of the pending account
// and the selected row.
//
//   start->setEnabled(mt::VolumePickerSheetRules::startScanEnabled(vm->pendingLocalDiskPickerRemoteID(), sel));
//   vm->confirmLocalDiskScan(mt::VolumePickerSheetRules::confirmedRemoteID(pending),
//                            mt::VolumePickerSheetRules::scanPathOf(choices, sel));
#pragma once

#include "local/LocalVolumePickerOptions.h"

#include <QString>

#include <optional>
#include <vector>

namespace mt::VolumePickerSheetRules {

// "Start scan" needs a pending account (not empty) and a selected row.
bool startScanEnabled(const std::optional<QString> &pendingRemoteID, const QString &selection);
// The account handed to the confirmation: the pending one, else the empty text.
QString confirmedRemoteID(const std::optional<QString> &pendingRemoteID);
// The scan path of the selected row; "/" when no row has that id.
QString scanPathOf(const std::vector<LocalVolumePickerOptions::Choice> &choices, const QString &selection);

} // namespace mt::VolumePickerSheetRules
