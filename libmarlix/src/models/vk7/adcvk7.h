#pragma once
// The VK7's converter, reached through the controller's peripheral port: its initialisation for a
// clock mode and the gain trim of its eight cores, four per channel.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "usb/fx2.h"

namespace Marlix {

struct AdcRecordVK7 {
    std::uint8_t reg;
    std::uint16_t value;
};

class AdcVK7 {
  public:
    explicit AdcVK7(FX2& controller) : controller_(controller) {}

    // Through the peripheral port in the form of adcRecordBytesVK7.
    bool writeRegisters(std::span<const AdcRecordVK7> records);
    // Clock mode 0 to 3; std::out_of_range for any other.
    bool init(std::uint32_t clockMode);
    // One fine byte per core, core 0 in the low byte of the first word. The factors are the
    // channels' gain changes since calibration (null: none); the coarse byte takes over what the
    // fine range cannot hold, and a correction neither can hold leaves the fine bytes as calibrated.
    bool setGain(std::uint32_t clockMode, std::uint8_t coarse, const std::array<std::uint32_t, 2>& fineWords,
                 const std::array<double, 2>* factors);

  private:
    FX2& controller_;
};

// Each value high byte first, every byte bit-reversed, as the converter's port expects.
std::vector<std::uint8_t> adcRecordBytesVK7(std::span<const AdcRecordVK7> records);

// The fine trim a byte stands for, -63 to 63, and back.
int decodeFineTrimVK7(std::uint8_t byte);
std::uint8_t encodeFineTrimVK7(int trim);

}  // namespace Marlix
