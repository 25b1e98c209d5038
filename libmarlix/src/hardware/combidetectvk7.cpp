#include "hardware/combidetectvk7.h"

#include <stdexcept>

namespace Marlix {
namespace {

constexpr std::uint16_t kExpander = 39;
constexpr std::uint8_t kInputPort = 0;
constexpr std::uint8_t kOutputPort = 2;
constexpr std::uint8_t kPolarity = 4;
constexpr std::uint8_t kConfiguration = 6;

constexpr std::uint16_t kChainEndBits = 0x0084;
// The master and clock lines are active low.
constexpr std::uint16_t kMasterBit = 0x0002;
constexpr std::uint16_t kClockBit = 0x0040;

constexpr std::uint16_t lineBit(std::uint32_t line) {
    return line == 0 ? 0x0100 : 0x0200;
}

}  // namespace

CombiDetectVK7::CombiDetectVK7(const ObjectRef<AbstractFX>& controller)
    : controller_(controller),
      configRegister_(*controller_, kExpander, kConfiguration),
      outputRegister_(*controller_, kExpander, kOutputPort) {
    if (configRegister_.load() != I2C_OK || outputRegister_.load() != I2C_OK ||
        controller_->i2cWriteRegister16(kExpander, kPolarity, 0) != I2C_OK)
        throw std::runtime_error("I2C failed!");
    // The combination lines keep their direction; 0x0C00 become inputs, 0x00FE outputs.
    configRegister_.store(static_cast<std::uint16_t>((configRegister_.value() & 0xF301) | 0x0C00));
    // Master and clock lines released, no chain end.
    outputRegister_.store(0x0042);
}

bool CombiDetectVK7::senseLine(std::uint32_t line) {
    if (line > 1)
        return false;
    const std::uint16_t bit = lineBit(line);
    // While the pin is still an output it reads back this instrument's own level.
    if (configRegister_.setBits(bit, true) != I2C_OK)
        return false;
    std::uint16_t pins = 0;
    return controller_->i2cReadRegister16(kExpander, kInputPort, &pins) == I2C_OK && (pins & bit) != 0;
}

void CombiDetectVK7::setChainEnd(bool chainEnd) {
    outputRegister_.setBits(kChainEndBits, chainEnd);
}

void CombiDetectVK7::driveLine(std::uint32_t line, bool level) {
    if (line > 1)
        return;
    const std::uint16_t bit = lineBit(line);
    configRegister_.setBits(bit, false);
    outputRegister_.setBits(bit, level);
}

void CombiDetectVK7::setMasterLine(bool master) {
    outputRegister_.setBits(kMasterBit, !master);
}

void CombiDetectVK7::setClockLine(bool clock) {
    outputRegister_.setBits(kClockBit, !clock);
}

}  // namespace Marlix
