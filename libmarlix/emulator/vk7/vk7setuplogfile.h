#pragma once
// The emulated VK7's log of set-up readings as a text file that a scenario names: one line per
// set-up packet, appended as the packet comes, so that a run through the library can be checked
// afterwards for the stages it went through at each frequency (the generator's, while it plays).
//
//   t_s=0.012000 gen_hz=1000.000000 accepted=1 bits=16 clock_mode=3 sample_hz=1041666.666666666744 record=9375 pre=0 segments=1 channels=1,1 ranges=3,5
//   t_s=0.020000 accepted=0 refused="why"
#include <mutex>
#include <string>

#include "emulator/vk7/vk7instrument.h"

namespace Marlix::Emulator {

class Vk7SetUpLogFile {
  public:
    // The file starts empty: one instrument's life per file.
    explicit Vk7SetUpLogFile(std::string path);

    // False when the line could not be written.
    bool append(const EmulatedVk7::SetUpLogEntry& entry);

    static std::string lineOf(const EmulatedVk7::SetUpLogEntry& entry);

  private:
    const std::string path_;
    std::mutex mutex_;  // one line at a time
};

}  // namespace Marlix::Emulator
