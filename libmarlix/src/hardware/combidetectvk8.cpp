#include "hardware/combidetectvk8.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kBusyBee = 0x34;
// Written as the levels of the output pins, read as the states of all pins.
constexpr std::uint8_t kLevels = 22;
constexpr std::uint8_t kDirection = 24;

// The chain-end and master bits are active low.
constexpr std::uint16_t kChainEndBit = 0x0008;
constexpr std::uint16_t kMasterBit = 0x0800;

constexpr std::uint16_t lineBit(std::uint32_t line) {
    return line == 0 ? 0x0020 : 0x0010;
}

}  // namespace

CombiDetectVK8::CombiDetectVK8(const ObjectRef<AbstractFX>& controller)
    : controller_(controller),
      levelRegister_(*controller_, kBusyBee, kLevels),
      directionRegister_(*controller_, kBusyBee, kDirection) {
    directionRegister_.load();
    levelRegister_.load();
    const std::uint16_t direction = directionRegister_.value();
    directionRegister_.store(static_cast<std::uint16_t>((direction & 0xFF00) | (direction & 0x3F) | 0x3808));
    // Master line released, bits 0x3000 cleared, 0x00C0 set; the chain-end bit stays as read.
    const std::uint16_t levels = levelRegister_.value();
    levelRegister_.store(
        static_cast<std::uint16_t>((levels & 0x00FF) | 0x00C0 | ((((levels >> 8) & 0xCF) | 0x08) << 8)));
}

bool CombiDetectVK8::senseLine(std::uint32_t line) {
    if (line > 1)
        return false;
    const std::uint16_t bit = lineBit(line);
    // While the pin is still an output it reads back this instrument's own level.
    if (directionRegister_.setBits(bit, false) != I2C_OK)
        return false;
    levelRegister_.setBits(bit, true);
    std::uint16_t pins = 0;
    return controller_->i2cReadRegister16(kBusyBee, kLevels, &pins) == I2C_OK && (pins & bit) != 0;
}

void CombiDetectVK8::setChainEnd(bool chainEnd) {
    levelRegister_.setBits(kChainEndBit, !chainEnd);
}

void CombiDetectVK8::driveLine(std::uint32_t line, bool level) {
    if (line > 1)
        return;
    const std::uint16_t bit = lineBit(line);
    directionRegister_.setBits(bit, true);
    levelRegister_.setBits(bit, level);
}

void CombiDetectVK8::setMasterLine(bool master) {
    levelRegister_.setBits(kMasterBit, !master);
}

}  // namespace Marlix
