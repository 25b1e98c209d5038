#include "models/vk1/datalengthvk1.h"

#include "base/numberutils.h"
#include "hardware/generatorinfo.h"

#include <algorithm>
#include <stdexcept>

namespace Marlix {

namespace {

constexpr std::uint32_t kLengthMax = 262144;

}  // namespace

std::uint32_t quantizeDataLengthVK1(std::uint32_t signalType, double symmetry, std::uint32_t length) {
    if (signalType > kSignalTypeArbitrary) {
        throw std::runtime_error("Unsupported signal type");
    }
    // Generated waveforms take the library's buffer length for their type and symmetry.
    if (signalType != kSignalTypeArbitrary) {
        return Common::generatorBufferLength(signalType, symmetry);
    }
    return Common::nextPowerOfTwo(std::clamp(length, 2u, kLengthMax));
}

}  // namespace Marlix
