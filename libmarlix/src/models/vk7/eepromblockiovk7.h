#pragma once
// The VK7's device requests on the checksummed EEPROM block: read it out, check a signed block
// against it, write a signed block. A block is accepted only when it decodes with the instrument
// key and names this instrument's serial number.
#include <cstdint>
#include <functional>
#include <optional>

#include "hardware/hardwareio.h"

namespace Marlix {

class AbstractFX;

constexpr std::uint32_t HW_IO_EEPROM_BLOCK_READ = 0x3000000;
constexpr std::uint32_t HW_IO_EEPROM_BLOCK_CHECK = 0x3000001;
constexpr std::uint32_t HW_IO_EEPROM_BLOCK_WRITE = 0x3000002;

// The stored block, as the EEPROM block functions reach it.
struct EepromBlockAccessVK7 {
    // Lowers length to what the block holds.
    std::function<bool(std::uint8_t* destination, std::uint32_t& length)> read;
    std::function<bool(const std::uint8_t* data, std::uint32_t length)> equals;
    std::function<bool(const std::uint8_t* data, std::uint32_t length)> write;
};
EepromBlockAccessVK7 eepromBlockAccessVK7(AbstractFX& controller);

// Nothing for ids of other layers. Bad arguments answer IO_INVALID_ARGUMENT (input) or
// IO_BUFFER_TOO_SMALL (output); a block that is not this instrument's answers IO_FAILED. A tree that
// decodes but does not parse throws the parser's exception.
std::optional<HardwareIoResult> eepromBlockIoVK7(const EepromBlockAccessVK7& access, std::uint32_t serialNumber,
                                                 std::uint32_t id, const void* input, std::uint32_t inputLength,
                                                 void* output, std::uint32_t* outputLength);

}  // namespace Marlix
