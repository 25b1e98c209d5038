#pragma once
// The pins of an instrument's two combination lines as the cables see them: what the instrument
// drives out, and the levels the cables bring in.
#include <cstdint>
#include <functional>
#include <mutex>

namespace Marlix::Emulator {

// The line pins' bits, line 0 and line 1.
inline constexpr uint16_t kCombinationLineBits[2] = {0x0100, 0x0200};

class CombinationPins {
  public:
    virtual ~CombinationPins() = default;

    // Of the line bits, those of pins that are outputs driven high.
    virtual uint16_t drivenHigh() const = 0;
    // The levels the cables put on the pins; none: 0.
    virtual void setOutsideLevels(uint16_t levels) = 0;

    // Called after each change of what the pins may drive, under no lock of the pins.
    void setDriveChangedCallback(std::function<void()> callback);

  protected:
    void driveChanged();

  private:
    std::mutex callbackMutex_;
    std::function<void()> driveChanged_;
};

}  // namespace Marlix::Emulator
