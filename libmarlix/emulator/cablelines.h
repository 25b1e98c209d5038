#pragma once
// The combination lines carried by the cables: each cable end's pin reads high while the pin at the
// other end is an output driven high, and low otherwise; a pin without a cable reads low. A change
// of the cables or of what a pin drives shows at the other ends at once.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "emulator/cabling.h"
#include "emulator/combinationpins.h"

namespace Marlix::Emulator {

class CableLines : public std::enable_shared_from_this<CableLines> {
  public:
    void setCables(std::vector<Cable> cables);
    // The instrument of this serial number has these pins on its lines from now on.
    void attach(uint32_t serialNumber, std::shared_ptr<CombinationPins> pins);
    void detach(uint32_t serialNumber);

  private:
    void relevel();
    uint16_t levelsAt(uint32_t serialNumber) const;

    // Taken before the pins' own locks.
    std::mutex mutex_;
    std::vector<Cable> cables_;
    std::map<uint32_t, std::shared_ptr<CombinationPins>> pins_;
};

}  // namespace Marlix::Emulator
