/*
 * Answers numbered requests for an instrument's identity and verification data, and passes
 * hardware events on to the registered listeners. A request enters hardwareIo, which picks the
 * source by id, the device record or the installed verification object, checks the caller's
 * buffers and only then copies bytes out through the small helpers above it. A refused request
 * leaves both the output buffer and its length as they were. The constructors of derived layers
 * fill the record and install the verification object, so requests rely on a fully built object.
 * The text record and auxiliary value functions are the defaults for hardware that has neither.
 */
#include "hardware/hardware.h"

#include "base/weaklink.h"
#include "hardware/hardwareverify.h"

#include <cstring>

namespace Marlix {

namespace {

// Both conditions must hold: a non-null pointer with length 0 is refused just like real input.
bool hasNoInput(const void* input, std::uint32_t inputLength) {
    return input == nullptr && inputLength == 0;
}

// The needed size is 64 bits wide so that a computed byte count is compared before anything
// narrows it. A null buffer fails even when 0 bytes are needed.
bool outputHolds(const void* output, const std::uint32_t* outputLength, std::uint64_t bytes) {
    return output != nullptr && outputLength != nullptr && *outputLength >= bytes;
}

// Does no checking of its own; callers must have established the capacity, normally with
// outputHolds.
HardwareIoResult writeOutput(void* output, std::uint32_t* outputLength, const void* bytes,
                             std::uint32_t size) {
    // An empty answer skips the copy, because memcpy must not be given a null source even for 0
    // bytes, yet the length is still set to 0.
    if (size != 0 && bytes != nullptr) {
        std::memcpy(output, bytes, size);
    }
    *outputLength = size;
    return IO_OK;
}

HardwareIoResult writeU32(void* output, std::uint32_t* outputLength, std::uint32_t value) {
    return writeOutput(output, outputLength, &value, sizeof value);
}

// A version packed from two words; 0 means the instrument never reported one.
HardwareIoResult answerPackedVersion(const void* input, std::uint32_t inputLength, void* output,
                                     std::uint32_t* outputLength, std::uint32_t high, std::uint32_t low) {
    if (!hasNoInput(input, inputLength)) {
        return IO_INVALID_ARGUMENT;
    }
    if (!outputHolds(output, outputLength, sizeof(std::uint32_t))) {
        return IO_BUFFER_TOO_SMALL;
    }
    // The high word lands in the upper 16 bits: high 1 and low 2 give 0x00010002. A low word above
    // 0xFFFF would run into the high half.
    const std::uint32_t packed = high << 16 | low;
    if (packed == 0) {
        return IO_FAILED;
    }
    return writeU32(output, outputLength, packed);
}

}  // namespace

AbstractHardware::~AbstractHardware() = default;

// The 0 makes hasAuxiliaryValue answer false until a derived class overrides this.
std::uint32_t AbstractHardware::getAuxiliaryValue() const {
    return 0;
}

bool AbstractHardware::hasTextRecord() const {
    return false;
}

// Leaves the caller's string untouched, so only the result tells that nothing was read.
bool AbstractHardware::readTextRecord(std::string&) {
    return false;
}

bool AbstractHardware::writeTextRecord(std::string_view) {
    return false;
}

// Replaces whatever an earlier constructor level installed. Typed getters of derived classes cast
// the stored pointer statically, so the last object installed must be of the class they expect.
void AbstractHardware::installVerify(AbstractHardwareVerify* verify) {
    verify_ = ObjectRef<AbstractHardwareVerify>(verify);
}

void AbstractHardware::notifyListeners(std::uint32_t eventId, std::uint32_t value) {
    // A listener may drop the last reference (a front object going away on the event thread); the
    // list must outlive the walk over it.
    const WeakLink::Hold keepAlive = WeakLink(this).lock();
    // The hold is released when this function returns, possibly ending the object's life, so no
    // member may be used after the walk.
    listeners_.notify(this, eventId, value);
}

// Size rules differ by id: some requests accept any buffer that is large enough, others insist on
// the exact size. A buffer that is too small is not told the size it needs.
HardwareIoResult AbstractHardware::hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength,
                                              void* output, std::uint32_t* outputLength) {
    const DeviceInfo& info = deviceInfo_;
    const AbstractHardwareVerify* verify = verify_.get();
    switch (id) {
        case HW_IO_FPGA_VERSION:
            return answerPackedVersion(input, inputLength, output, outputLength, info.fpgaVersionHigh,
                                       info.fpgaVersionLow);
        case HW_IO_PCB_VERSION:
            return answerPackedVersion(input, inputLength, output, outputLength, info.pcbVersionMajor,
                                       info.pcbVersionMinor);
        case HW_IO_VERIFY_VERSION:
        case HW_IO_VERIFY_DATA_SIZE:
        case HW_IO_VERIFY_TYPE: {
            // Buffer size is judged before the verification object is looked for, so a short
            // buffer is reported as such even on hardware without one. Input is not examined for
            // the verification ids.
            if (!outputHolds(output, outputLength, sizeof(std::uint32_t))) {
                return IO_BUFFER_TOO_SMALL;
            }
            if (verify == nullptr) {
                return IO_FAILED;
            }
            const std::uint32_t value = id == HW_IO_VERIFY_VERSION     ? verify->getVersion()
                                        : id == HW_IO_VERIFY_DATA_SIZE ? verify->getDataSize()
                                                                       : verify->getType();
            return writeU32(output, outputLength, value);
        }
        case HW_IO_VERIFY_DATA: {
            // Without a verification object the size counts as 0, so the buffer check passes for
            // any non-null buffer and length, and the request then ends in IO_FAILED.
            const std::uint32_t size = verify != nullptr ? verify->getDataSize() : 0;
            if (!outputHolds(output, outputLength, size)) {
                return IO_BUFFER_TOO_SMALL;
            }
            if (verify == nullptr) {
                return IO_FAILED;
            }
            return writeOutput(output, outputLength, verify->getData(), size);
        }
        case HW_IO_VALUE_PAIR_COUNT: {
            // The length must be exactly 4 here; a larger buffer is refused too.
            if (!hasNoInput(input, inputLength) || output == nullptr || outputLength == nullptr ||
                *outputLength != sizeof(std::uint32_t)) {
                return IO_INVALID_ARGUMENT;
            }
            return writeU32(output, outputLength, static_cast<std::uint32_t>(info.valuePairs.size()));
        }
        case HW_IO_VALUE_PAIRS: {
            // Eight bytes per pair, so 3 pairs need 24; a caller can work this out from
            // HW_IO_VALUE_PAIR_COUNT. The 64-bit product keeps a large count from wrapping before
            // the comparison. A short buffer counts as an invalid argument for this id.
            const std::uint64_t bytes = 2 * sizeof(std::uint32_t) * std::uint64_t{info.valuePairs.size()};
            if (!hasNoInput(input, inputLength) || !outputHolds(output, outputLength, bytes)) {
                return IO_INVALID_ARGUMENT;
            }
            auto* out = static_cast<std::uint8_t*>(output);
            // Members are copied one by one, first then second without gaps, and memcpy spares the
            // caller's buffer any alignment demand. The size check above assumes 4 bytes per
            // member, so the two must change together.
            for (const auto& [first, second] : info.valuePairs) {
                std::memcpy(out, &first, sizeof first);
                std::memcpy(out + sizeof first, &second, sizeof second);
                out += sizeof first + sizeof second;
            }
            *outputLength = static_cast<std::uint32_t>(bytes);
            return IO_OK;
        }
        case HW_IO_EWAR_VALUE: {
            if (!hasNoInput(input, inputLength) || output == nullptr || outputLength == nullptr ||
                *outputLength != sizeof info.ewarValue) {
                return IO_INVALID_ARGUMENT;
            }
            return writeOutput(output, outputLength, &info.ewarValue, sizeof info.ewarValue);
        }
        case HW_IO_NAME_SUFFIX: {
            if (!hasNoInput(input, inputLength)) {
                return IO_INVALID_ARGUMENT;
            }
            // The text goes out without a terminating zero; the caller has to take its end from
            // the returned length.
            if (!outputHolds(output, outputLength, info.nameSuffix.size())) {
                return IO_BUFFER_TOO_SMALL;
            }
            return writeOutput(output, outputLength, info.nameSuffix.data(),
                               static_cast<std::uint32_t>(info.nameSuffix.size()));
        }
        default:
            return IO_NOT_SUPPORTED;
    }
}

}  // namespace Marlix
