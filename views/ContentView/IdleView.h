// The detail area when no account is active: a cloud and an invitation to
// pick one.
//
//   slot->ensure("idle", [](QWidget *parent) { return new mt::IdleView(parent); });
#pragma once

#include "ContentView/PaneStateFrame.h"

namespace mt {

class IdleView : public PaneStateFrame {
    Q_OBJECT

public:
    explicit IdleView(QWidget *parent = nullptr);
};

} // namespace mt
