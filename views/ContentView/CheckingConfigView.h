// The detail area while a load waits for the account's readiness probe.
//
//   slot->ensure("checkingConfig", [](QWidget *parent) { return new mt::CheckingConfigView(parent); });
#pragma once

#include "ContentView/PaneStateFrame.h"

namespace mt {

class CheckingConfigView : public PaneStateFrame {
    Q_OBJECT

public:
    explicit CheckingConfigView(QWidget *parent = nullptr);
};

} // namespace mt
