#pragma once
// The emulated VK7's lines in its set-up log (setuplogfile.h): the stages a run through the library
// went through at each frequency (the generator's, while it plays), and after a set-up's line a
// line for each trigger it found, at the trigger, with the seconds its segment waited for it once
// armed, which a real instrument waits too.
//
//   t_s=0.012000 gen_hz=1000.000000 accepted=1 bits=16 clock_mode=3 sample_hz=1041666.666666666744 record=9375 pre=0 segments=1 channels=1,1 ranges=3,5
//   t_s=0.012415 trigger_wait_s=0.000391
//   t_s=0.020000 accepted=0 refused="why"
#include <string>

#include "emulator/setuplogfile.h"
#include "emulator/vk7/vk7instrument.h"

namespace Marlix::Emulator {

class Vk7SetUpLogFile {
  public:
    explicit Vk7SetUpLogFile(std::string path) : file_(std::move(path)) {}

    // False when the line could not be written.
    bool append(const EmulatedVk7::SetUpLogEntry& entry) { return file_.append(lineOf(entry)); }
    bool appendTrigger(const Vk7TriggerInstant& trigger) { return file_.append(triggerLineOf(trigger)); }

    static std::string lineOf(const EmulatedVk7::SetUpLogEntry& entry);
    static std::string triggerLineOf(const Vk7TriggerInstant& trigger);

  private:
    SetUpLogFile file_;
};

}  // namespace Marlix::Emulator
