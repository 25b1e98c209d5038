/*
 * Answers the VK8's own device requests by id. The raw buffers are bundled into one Request, whose
 * size checks the handlers use before they touch data or hardware; the hardware itself is reached
 * through the callbacks of the access structure. An id not listed yields an empty optional, which
 * differs from a failed request and lets the caller try elsewhere.
 */
#include "models/vk8/deviceiovk8.h"

#include <cstring>

namespace Marlix {
namespace {

constexpr std::uint8_t kWriteImageFlag = 0x01;

struct Request {
    const void* input;
    std::uint32_t inputLength;
    void* output;
    std::uint32_t* outputLength;

    // No input means a null pointer and a zero length together; a non-null pointer with length 0
    // is refused.
    bool inputIs(std::uint32_t size) const {
        return size == 0 ? input == nullptr && inputLength == 0 : input != nullptr && inputLength == size;
    }
    bool outputIs(std::uint32_t size) const {
        return output != nullptr && outputLength != nullptr && *outputLength == size;
    }
    // A length pointer that holds 0 does not count as output, so callers may pass one along with a
    // null buffer.
    bool anyOutput() const { return output != nullptr || (outputLength != nullptr && *outputLength != 0); }
    const std::uint8_t* in() const { return static_cast<const std::uint8_t*>(input); }
};

// Copies without checking, so outputIs(size) must have held before the call.
HardwareIoResult put(const Request& request, const void* value, std::uint32_t size) {
    std::memcpy(request.output, value, size);
    return IO_OK;
}

// A value of a request without input.
HardwareIoResult answer(const Request& request, const void* value, std::uint32_t size) {
    if (!request.inputIs(0) || !request.outputIs(size))
        return IO_INVALID_ARGUMENT;
    return put(request, value, size);
}

HardwareIoResult outputFlag(const DeviceIoAccessVK8& access, const Request& request) {
    if (!request.inputIs(sizeof(std::uint16_t)) || !request.outputIs(1))
        return IO_INVALID_ARGUMENT;
    std::uint16_t channel = 0;
    // Copied out because the caller's buffer need not be aligned for a 16-bit value.
    std::memcpy(&channel, request.input, sizeof channel);
    if (channel >= access.outputFlags.size())
        return IO_INVALID_ARGUMENT;
    const std::uint8_t flag = access.outputFlags[channel] ? 1 : 0;
    return put(request, &flag, 1);
}

HardwareIoResult writeImage(const DeviceIoAccessVK8& access, const Request& request) {
    if (!request.inputIs(kEepromImageRequestSizeVK8))
        return IO_INVALID_ARGUMENT;
    if (request.anyOutput())
        return IO_BUFFER_TOO_SMALL;
    const bool asked = (request.in()[0] & kWriteImageFlag) != 0;
    // Without the flag only a test instrument takes an image: a write that did not happen fails.
    if (!asked && access.serialNumber != kTestSerialNumberVK8)
        return IO_FAILED;
    // The flags byte shifts the image by one, so request byte 129 is image byte 128 and lands at
    // address 128. The part ends at 128 + 65408 = 65536, the end of the 16-bit address range, and
    // the image's first 128 bytes are never written.
    return access.writeEeprom(kEepromImageAddressVK8, request.in() + kEepromImageSourceVK8, kEepromImageLengthVK8)
               ? IO_OK
               : IO_FAILED;
}

HardwareIoResult readMainRegister(const DeviceIoAccessVK8& access, const Request& request) {
    if (!request.inputIs(0) || !request.outputIs(1))
        return IO_INVALID_ARGUMENT;
    // Read into a local first, so a failed read leaves the caller's buffer untouched.
    std::uint8_t value = 0;
    if (!access.readMainRegister(&value))
        return IO_FAILED;
    return put(request, &value, 1);
}

HardwareIoResult writeMainRegister(const DeviceIoAccessVK8& access, const Request& request) {
    if (!request.inputIs(1))
        return IO_INVALID_ARGUMENT;
    if (request.anyOutput())
        return IO_BUFFER_TOO_SMALL;
    return access.writeMainRegister(request.in()[0]) ? IO_OK : IO_FAILED;
}

}  // namespace

std::optional<HardwareIoResult> deviceIoVK8(const DeviceIoAccessVK8& access, std::uint32_t id, const void* input,
                                            std::uint32_t inputLength, void* output, std::uint32_t* outputLength) {
    const Request request{input, inputLength, output, outputLength};
    switch (id) {
        case HW_IO_VK8_EEPROM_IMAGE_WRITE:
            return writeImage(access, request);
        case HW_IO_VK8_MAIN_REGISTER_READ:
            return readMainRegister(access, request);
        case HW_IO_VK8_MAIN_REGISTER_WRITE:
            return writeMainRegister(access, request);
        case HW_IO_VK8_CHANNEL_OUTPUT_FLAG:
            return outputFlag(access, request);
        case HW_IO_VK8_CONSTRUCTED: {
            const std::uint8_t constructed = access.constructed ? 1 : 0;
            return answer(request, &constructed, 1);
        }
        case HW_IO_VK8_RANGE_COUNT:
        case HW_IO_VK8_GAIN_CODE: {
            // Tested before the arguments: until the oscilloscope is built, even a malformed
            // request gets IO_NOT_SUPPORTED.
            if (!access.constructed)
                return IO_NOT_SUPPORTED;
            // Both values are 16 bits wide, so the two ids share one path and one output size.
            const std::uint16_t value = id == HW_IO_VK8_RANGE_COUNT ? access.rangeCount : access.gainCode;
            return answer(request, &value, sizeof value);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace Marlix
