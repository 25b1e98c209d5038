#pragma once
// Access to the combination lines of an instrument that can be cabled into a chain. The model
// oscilloscope creates it; the oscilloscope owns it.
#include <cstdint>

namespace Marlix {

class AbstractCombiDetect {
  public:
    virtual ~AbstractCombiDetect() = default;

    // Switches the line (0 or 1) to input; true when it is driven high. False for other lines.
    virtual bool senseLine(std::uint32_t line) = 0;
    virtual void setChainEnd(bool chainEnd) = 0;
    // Switches the line (0 or 1) to output at the level; other lines are left alone.
    virtual void driveLine(std::uint32_t line, bool level) = 0;

  protected:
    AbstractCombiDetect() = default;
    AbstractCombiDetect(const AbstractCombiDetect&) = delete;
    AbstractCombiDetect& operator=(const AbstractCombiDetect&) = delete;
};

}  // namespace Marlix
