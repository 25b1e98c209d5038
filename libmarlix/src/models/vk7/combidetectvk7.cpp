/*
 * Sets up the port expander's pins for the combination lines and drives the master and clock
 * lines. The line and chain-end handling comes from PinCombiDetect, which works from the pin
 * layout given here and shares the direction and level registers with this class.
 */
#include "models/vk7/combidetectvk7.h"

#include <exception>
#include <stdexcept>

namespace Marlix {
namespace {

constexpr std::uint16_t kExpander = 39;
constexpr std::uint8_t kPolarity = 4;

// The two lines sit on bits 8 and 9, the chain end on bits 2 and 7, which the constructor makes
// outputs.
const CombiPinLayout kLayout = {
    .device = kExpander,
    .directionRegister = 6,
    .levelRegister = 2,
    .pinRegister = 0,
    .inputBitSet = true,
    .lineBits = {0x0100, 0x0200},
    .chainEndBits = 0x0084,
    .chainEndLevel = true,
    .senseSetsLevel = false,
};

// The master and clock lines are active low.
constexpr std::uint16_t kMasterBit = 0x0002;
constexpr std::uint16_t kClockBit = 0x0040;

}  // namespace

CombiDetectVK7::CombiDetectVK7(const ObjectRef<AbstractFX>& controller)
    : PinCombiDetect(controller, kLayout) {
    // Loaded first because the new direction keeps some of the old bits.
    CachedRegister16& config = directionRegister();
    CachedRegister16& output = levelRegister();
    if (config.load() != I2C_OK || output.load() != I2C_OK ||
        this->controller().i2cWriteRegister16(kExpander, kPolarity, 0) != I2C_OK)
        throw std::runtime_error("I2C failed!");
    // The combination lines keep their direction; 0x0C00 become inputs, 0x00FE outputs.
    config.store(static_cast<std::uint16_t>((config.value() & 0xF301) | 0x0C00));
    // Master and clock lines released, no chain end.
    output.store(0x0042);
}

std::unique_ptr<CombiDetectVK7> CombiDetectVK7::tryCreate(const ObjectRef<AbstractFX>& controller) {
    try {
        return std::make_unique<CombiDetectVK7>(controller);
    } catch (const std::exception&) {
        // Catches every standard exception, not only the I2C failure.
        return nullptr;
    }
}

// Inverted for the active-low line: true clears bit 1.
void CombiDetectVK7::setMasterLine(bool master) {
    setLevelBits(kMasterBit, !master);
}

void CombiDetectVK7::setClockLine(bool clock) {
    setLevelBits(kClockBit, !clock);
}

}  // namespace Marlix
