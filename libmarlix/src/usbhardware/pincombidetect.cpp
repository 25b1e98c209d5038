/*
 * Senses and drives two combination lines through cached direction and level registers. Sensing
 * turns the pin into an input before reading it, while driving makes it an output and then sets
 * its level. One mutex spans each whole sequence, so two threads cannot interleave their changes
 * to the shared caches.
 */
#include "usbhardware/pincombidetect.h"

namespace Marlix {

PinCombiDetect::PinCombiDetect(const ObjectRef<AbstractFX>& controller, const CombiPinLayout& layout)
    : controller_(controller),
      layout_(layout),
      direction_(*controller_, layout.device, layout.directionRegister),
      levels_(*controller_, layout.device, layout.levelRegister) {}

bool PinCombiDetect::senseLine(std::uint32_t line) {
    if (line > 1)
        return false;
    const std::uint16_t bit = layout_.lineBits[line];
    std::lock_guard lock(mutex_);
    // While the pin is still an output it reads back this instrument's own level.
    if (direction_.setBits(bit, layout_.inputBitSet) != I2C_OK)
        return false;
    if (layout_.senseSetsLevel)
        levels_.setBits(bit, true);
    std::uint16_t pins = 0;
    // A failed read gives the same answer as a low pin: false.
    return controller_->i2cReadRegister16(layout_.device, layout_.pinRegister, &pins) == I2C_OK &&
           (pins & bit) != 0;
}

void PinCombiDetect::setChainEnd(bool chainEnd) {
    // With chainEndLevel false, chainEnd true compares unequal and clears the bits.
    setLevelBits(layout_.chainEndBits, chainEnd == layout_.chainEndLevel);
}

void PinCombiDetect::setLevelBits(std::uint16_t bits, bool set) {
    std::lock_guard lock(mutex_);
    levels_.setBits(bits, set);
}

void PinCombiDetect::driveLine(std::uint32_t line, bool level) {
    if (line > 1)
        return;
    const std::uint16_t bit = layout_.lineBits[line];
    std::lock_guard lock(mutex_);
    direction_.setBits(bit, !layout_.inputBitSet);
    levels_.setBits(bit, level);
}

}  // namespace Marlix
