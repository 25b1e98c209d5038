/*
 * Emulates the combination port expander and decodes the front-end control byte. The expander
 * works out its pins afresh at each read from its stored registers and the levels set from
 * outside, and signals a change of drive when a write may have altered it.
 */
#include "emulator/vk7/vk7wordchip.h"

#include <array>

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kInputPort = 0;
constexpr uint8_t kOutputPort = 2;
constexpr uint8_t kPolarity = 4;
constexpr uint8_t kConfiguration = 6;

constexpr std::array<uint8_t, 9> kRangeCodes{16, 20, 24, 32, 36, 40, 64, 68, 72};
constexpr uint8_t kRangeBits = 0x7C;
constexpr uint8_t kVk7DcBit = 0x80;
constexpr uint8_t kSourceBits = 0x03;

}  // namespace

EmulatedVk7CombiExpander::EmulatedVk7CombiExpander()
    // Our power-on state: every pin an input, outputs low, no inversion.
    : RegisterChip({true, 2, false}, {{kOutputPort, 0}, {kPolarity, 0}, {kConfiguration, 0xFFFF}}) {}

uint16_t EmulatedVk7CombiExpander::drivenHigh() const {
    const auto outputs = static_cast<uint16_t>(~value(kConfiguration));
    return static_cast<uint16_t>(outputs & value(kOutputPort) &
                                 (kCombinationLineBits[0] | kCombinationLineBits[1]));
}

void EmulatedVk7CombiExpander::setOutsideLevels(uint16_t levels) {
    outside_ = levels;
}

// The polarity register alters only what is read back, not what the pins drive, so writing it
// signals nothing.
void EmulatedVk7CombiExpander::written(uint8_t reg) {
    if (reg == kOutputPort || reg == kConfiguration)
        driveChanged();
}

uint64_t EmulatedVk7CombiExpander::readValueLocked(uint8_t reg) const {
    if (reg != kInputPort)
        return storedLocked(reg);
    // With configuration 0x00FF, outside levels 0x0101 and output 0x0200, the pins read 0x0201;
    // polarity 0x0001 turns that into 0x0200.
    const auto inputs = static_cast<uint16_t>(storedLocked(kConfiguration));
    const auto pins = static_cast<uint16_t>((inputs & outside_.load()) | (~inputs & storedLocked(kOutputPort)));
    return static_cast<uint16_t>(pins ^ storedLocked(kPolarity));
}

Vk7FrontEndState decodeVk7FrontEnd(uint8_t control) {
    Vk7FrontEndState state;
    state.control = control;
    // The range is the code's place in the table: control 0x94 holds code 20, so range 1 with DC
    // on. A code not listed, such as 28, leaves the range empty.
    for (std::size_t r = 0; r < kRangeCodes.size(); ++r)
        if ((control & kRangeBits) == kRangeCodes[r])
            state.voltsRange = static_cast<int>(r);
    state.dc = (control & kVk7DcBit) != 0;
    state.source = control & kSourceBits;
    return state;
}

}  // namespace Marlix::Emulator
