#pragma once
// The emulated VK8's log of set-ups and starts, and its line in a scenario's set-up log file
// (setuplogfile.h), the seconds since the board was built first:
//
//   t_s=0.412000 what=setup accepted=1 mode=block bits=14 converter_mode=5 sample_hz=1000000.000000 channels=1,1,1,1 ranges=2,0.4,2,2 post=5128 holdoff=56 timeout=50000 triggers=rising,none,none,none
//   t_s=0.413000 what=start accepted=0 refused="no set-up to start"
#include <optional>
#include <string>

#include "emulator/vk8/vk8setupreading.h"

namespace Marlix::Emulator {

// A set-up block written to register 20, or a start through register 24, with what the board read
// from it: the measurement it runs, or why it runs none.
struct Vk8SetUpLogEntry {
    bool start = false;
    uint8_t control = 0;  // register 24 of a start
    std::optional<Vk8SetUpReading> reading;
    std::string refusal;
};

std::string vk8SetUpLogLine(const Vk8SetUpLogEntry& entry, double seconds);

}  // namespace Marlix::Emulator
