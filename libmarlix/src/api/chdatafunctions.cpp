// What an oscilloscope channel's samples can hold: scaled values and raw codes.
#include "api/scopecall.h"
#include "base/rawsamples.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// Codes of the signed raw types arrive in their own width; they cross sign-extended.
int64_t rawCode(uint32_t rawType, uint64_t code) noexcept {
    // Raw types 2 to 5 are the ones widened as signed. Codes of every other type go back with
    // their bits unchanged.
    const bool isSigned = rawType >= 2 && rawType <= 5;
    const uint32_t bits = Common::dataRawTypeSize(rawType) * 8;
    // A width of 0 would make bits - 1 wrap around, and a shift by 64 is undefined, so both leave
    // before the shifts below. A 64-bit code already fills the result and needs no extension.
    if (!isSigned || bits == 0 || bits >= 64)
        return static_cast<int64_t>(code);
    const uint64_t signBit = uint64_t{1} << (bits - 1);
    const uint64_t low = code & ((uint64_t{1} << bits) - 1);
    // Flipping the sign bit and then subtracting it spreads it through the upper bits. With 8
    // bits, 0xFF becomes 0x7F and then -1, while 0x7F becomes 0xFF and then 127. The mask above
    // first drops whatever the code carries beyond its width.
    return static_cast<int64_t>((low ^ signBit) - signBit);
}

int64_t rawValue(uint32_t handle, uint32_t ch, uint64_t (OscilloscopeChannel::*value)() const) {
    // The type and the code are read from the same channel within one call, so the width used for
    // the extension belongs to that code.
    return withChannel(handle, ch, int64_t{0}, [=](const OscilloscopeChannel& channel) {
        return rawCode(channel.getDataRawType(), (channel.*value)());
    });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;
using Marlix::OscilloscopeChannel;

MARLIX_API void ScpChGetDataValueRange(uint32_t handle, uint16_t ch, double* minimum, double* maximum) {
    withScopeChannel(handle, ch, [=](const Oscilloscope&, const OscilloscopeChannel& channel) {
        // Either pointer may be null when the caller wants just one end of the range.
        if (minimum != nullptr)
            *minimum = channel.getDataValueMin();
        if (maximum != nullptr)
            *maximum = channel.getDataValueMax();
    });
}

MARLIX_API double ScpChGetDataValueMin(uint32_t handle, uint16_t ch) {
    return channelValue(handle, ch, &OscilloscopeChannel::getDataValueMin);
}

MARLIX_API double ScpChGetDataValueMax(uint32_t handle, uint16_t ch) {
    return channelValue(handle, ch, &OscilloscopeChannel::getDataValueMax);
}

MARLIX_API uint32_t ScpChGetDataRawType(uint32_t handle, uint16_t ch) {
    return withChannel(handle, ch, 0u,
                       [](const OscilloscopeChannel& channel) { return dataRawTypeMask(channel.getDataRawType()); });
}

MARLIX_API void ScpChGetDataRawValueRange(uint32_t handle, uint16_t ch, int64_t* minimum, int64_t* zero,
                                          int64_t* maximum) {
    withScopeChannel(handle, ch, [=](const Oscilloscope&, const OscilloscopeChannel& channel) {
        // One read of the type serves all three codes, so they are widened alike. Each output is
        // optional and is skipped when null.
        const uint32_t type = channel.getDataRawType();
        if (minimum != nullptr)
            *minimum = rawCode(type, channel.getDataRawValueMin());
        if (zero != nullptr)
            *zero = rawCode(type, channel.getDataRawValueZero());
        if (maximum != nullptr)
            *maximum = rawCode(type, channel.getDataRawValueMax());
    });
}

MARLIX_API int64_t ScpChGetDataRawValueMin(uint32_t handle, uint16_t ch) {
    return rawValue(handle, ch, &OscilloscopeChannel::getDataRawValueMin);
}

MARLIX_API int64_t ScpChGetDataRawValueZero(uint32_t handle, uint16_t ch) {
    return rawValue(handle, ch, &OscilloscopeChannel::getDataRawValueZero);
}

MARLIX_API int64_t ScpChGetDataRawValueMax(uint32_t handle, uint16_t ch) {
    return rawValue(handle, ch, &OscilloscopeChannel::getDataRawValueMax);
}

}  // extern "C"
