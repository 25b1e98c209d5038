#pragma once
// The VK8's own device requests: a channel's output flag, whether the oscilloscope is built, the
// converter's range count and gain code of the last start, the main unit's register 31, and the
// write of a whole EEPROM image.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "hardware/hardwareio.h"

namespace Marlix {

constexpr std::uint32_t HW_IO_VK8_EEPROM_IMAGE_WRITE = 0x40006;
constexpr std::uint32_t HW_IO_VK8_MAIN_REGISTER_READ = 0x40007;
constexpr std::uint32_t HW_IO_VK8_MAIN_REGISTER_WRITE = 0x40008;
constexpr std::uint32_t HW_IO_VK8_CHANNEL_OUTPUT_FLAG = 0x50001;
constexpr std::uint32_t HW_IO_VK8_CONSTRUCTED = 0x50002;
constexpr std::uint32_t HW_IO_VK8_RANGE_COUNT = 0x50003;
constexpr std::uint32_t HW_IO_VK8_GAIN_CODE = 0x50004;

// The image request: a flags byte, then the image, whose part from byte 129 goes to the EEPROM
// from address 128 on.
constexpr std::uint32_t kEepromImageRequestSizeVK8 = 65541;
constexpr std::uint32_t kEepromImageSourceVK8 = 129;
constexpr std::uint16_t kEepromImageAddressVK8 = 128;
constexpr std::uint32_t kEepromImageLengthVK8 = 65408;
// An instrument with this serial number takes an image without the flag.
constexpr std::uint32_t kTestSerialNumberVK8 = 0xFFFFFFFF;

struct DeviceIoAccessVK8 {
    bool constructed = false;
    std::uint32_t serialNumber = 0;
    std::array<bool, 4> outputFlags{};
    std::uint16_t rangeCount = 0;
    std::uint16_t gainCode = 0;
    std::function<bool(std::uint16_t address, const std::uint8_t* data, std::uint32_t length)> writeEeprom;
    std::function<bool(std::uint8_t* value)> readMainRegister;
    std::function<bool(std::uint8_t value)> writeMainRegister;
};

// Nothing for ids of other layers. An input other than the request's answers IO_INVALID_ARGUMENT,
// as does a missing output or one of another size; an output where the request has none answers
// IO_BUFFER_TOO_SMALL. The output length is never changed.
std::optional<HardwareIoResult> deviceIoVK8(const DeviceIoAccessVK8& access, std::uint32_t id, const void* input,
                                            std::uint32_t inputLength, void* output, std::uint32_t* outputLength);

}  // namespace Marlix
