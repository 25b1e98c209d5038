#pragma once
// The user-interface thread's message loop, turned by a measurement run while the device thread
// works: every pending event is handled, so the point chain, the charts and the buttons go on.
#include "core/sweep/measurement.h"

class TQtMessagePump final : public TMessagePump {
  public:
    // Handles the pending events; with none pending, waits up to 10 ms for one and handles it.
    void ProcessMessages() override;
};
