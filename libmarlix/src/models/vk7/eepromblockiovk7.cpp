/*
 * Answers three device requests on the EEPROM block by checking the caller's buffers, then whose
 * block it is, and only then calling the access functions. eepromBlockAccessVK7 binds those
 * functions to a controller; eepromBlockIoVK7 dispatches on the request id and reaches the EEPROM
 * only through them. Check and write share one gate, so a block that does not carry this serial
 * number is neither compared nor written.
 */
#include "models/vk7/eepromblockiovk7.h"

#include <cstring>

#include "base/iffchunk.h"
#include "usb/abstractfx.h"
#include "usb/eepromblock.h"

namespace Marlix {

namespace {

constexpr std::uint32_t kSerialOffset = 4;

// Compares the four bytes at offset 4 of the decoded block's EIDT chunk with the serial number. A
// failed decode, a missing chunk or one shorter than 8 bytes counts as no match, so the copy stays
// inside the chunk.
bool namesInstrument(const void* input, std::uint32_t inputLength, std::uint32_t serialNumber) {
    const ObjectRef<EepromIFF> tree = decodeSignedIff(static_cast<const std::uint8_t*>(input), inputLength);
    if (tree.get() == nullptr || tree->root() == nullptr)
        return false;
    const IffChunk* identity = tree->root()->findChunk(chunkId("EIDT"));
    if (identity == nullptr || identity->size() < kSerialOffset + sizeof(std::uint32_t))
        return false;
    std::uint32_t serial = 0;
    std::memcpy(&serial, identity->data() + kSerialOffset, sizeof serial);
    return serial == serialNumber;
}

bool hasInput(const void* input, std::uint32_t inputLength) { return input != nullptr && inputLength != 0; }

bool hasOutput(const void* output, const std::uint32_t* outputLength) {
    // A null buffer with a nonzero length still counts as output, so a write passes only when the
    // buffer is null and the length is absent or zero.
    return output != nullptr || (outputLength != nullptr && *outputLength != 0);
}

}  // namespace

EepromBlockAccessVK7 eepromBlockAccessVK7(AbstractFX& controller) {
    // The lambdas hold the controller by reference, so it must outlive the returned object and its
    // copies.
    return {[&controller](std::uint8_t* destination, std::uint32_t& length) {
                return readEepromBlock(controller, destination, length);
            },
            [&controller](const std::uint8_t* data, std::uint32_t length) {
                return compareEepromBlock(controller, data, length);
            },
            [&controller](const std::uint8_t* data, std::uint32_t length) {
                return writeEepromBlock(controller, data, length);
            }};
}

std::optional<HardwareIoResult> eepromBlockIoVK7(const EepromBlockAccessVK7& access, std::uint32_t serialNumber,
                                                 std::uint32_t id, const void* input, std::uint32_t inputLength,
                                                 void* output, std::uint32_t* outputLength) {
    const auto* data = static_cast<const std::uint8_t*>(input);
    switch (id) {
        case HW_IO_EEPROM_BLOCK_READ: {
            if (input != nullptr || inputLength != 0)
                return IO_INVALID_ARGUMENT;
            if (output == nullptr || outputLength == nullptr)
                return IO_BUFFER_TOO_SMALL;
            // Working on a copy leaves the caller's length, the buffer's capacity on entry,
            // unchanged when the read fails.
            std::uint32_t length = *outputLength;
            if (!access.read(static_cast<std::uint8_t*>(output), length))
                return IO_FAILED;
            *outputLength = length;
            return IO_OK;
        }
        case HW_IO_EEPROM_BLOCK_CHECK: {
            if (!hasInput(input, inputLength))
                return IO_INVALID_ARGUMENT;
            // The answer is a single byte, 0 when the stored block equals the input and 1
            // otherwise; both come with IO_OK.
            if (output == nullptr || outputLength == nullptr || *outputLength != 1)
                return IO_BUFFER_TOO_SMALL;
            if (!namesInstrument(input, inputLength, serialNumber))
                return IO_FAILED;
            *static_cast<std::uint8_t*>(output) = access.equals(data, inputLength) ? 0 : 1;
            return IO_OK;
        }
        case HW_IO_EEPROM_BLOCK_WRITE: {
            if (!hasInput(input, inputLength))
                return IO_INVALID_ARGUMENT;
            if (hasOutput(output, outputLength))
                return IO_BUFFER_TOO_SMALL;
            if (!namesInstrument(input, inputLength, serialNumber))
                return IO_FAILED;
            return access.write(data, inputLength) ? IO_OK : IO_FAILED;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace Marlix
