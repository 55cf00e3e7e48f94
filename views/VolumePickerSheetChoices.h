// Reads the volume picker's choices and the choice the saved scan path
// selects, off the main thread and within a time limit.
//
//   const auto loaded = co_await mt::VolumePickerSheetChoices::load(vm->savedLocalScanPath(id));
//   if (!self) co_return;                  // the sheet went away meanwhile
//   show(loaded.choices, loaded.selection);
//
// Every volume costs a realpath() and a statvfs(), and the saved path's match
// may resolve more paths; on a dead network or FUSE mount each can block in
// the kernel for minutes. Each such call runs on a thread of its own and is
// given up after `perCall` (and once `total` has passed since the read began,
// the remaining calls are not started): a mount that does not answer keeps its
// unresolved path and shows no capacity, and a saved path that cannot be
// resolved selects the first choice. A thread left blocked ends when its call
// returns; it holds nothing but its own copies.
#pragma once

#include "local/LocalVolumePickerOptions.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <vector>

namespace mt::VolumePickerSheetChoices {

struct Limits {
    std::chrono::milliseconds perCall{std::chrono::milliseconds(1500)};
    std::chrono::milliseconds total{std::chrono::seconds(5)};
};

struct Loaded {
    std::vector<LocalVolumePickerOptions::Choice> choices;   // never empty
    QString selection;   // the saved path's choice, else the first one's id
};

// The read on the calling thread (blocks for at most about `total`).
Loaded read(const QString &savedPath, const LocalVolumePickerOptions::SystemView &system, Limits limits);

// The read on a worker thread; called and resumed on the main thread.
QCoro::Task<Loaded> load(QString savedPath,
                         LocalVolumePickerOptions::SystemView system = LocalVolumePickerOptions::systemView(),
                         Limits limits = {});

} // namespace mt::VolumePickerSheetChoices
