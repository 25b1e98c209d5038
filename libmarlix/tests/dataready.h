#pragma once
// Waiting for a measurement through the C interface: the limit is wide, so that a hang fails the
// test instead of hanging it, never a judgement of speed.
#include <chrono>
#include <cstdint>
#include <thread>

#include "libmarlix.h"

namespace Marlix::Testing {

// Data ready of the oscilloscope's measurement started before; false when it has not come within
// the limit.
inline bool waitForData(uint32_t scope, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (ScpIsDataReady(scope) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Marlix::Testing
