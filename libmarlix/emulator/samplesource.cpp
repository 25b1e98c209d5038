#include "emulator/samplesource.h"

#include <cmath>
#include <numbers>

namespace Marlix::Emulator {

double RampSource::valueAt(uint64_t sample, double) const {
    return static_cast<double>(sample % 65536);
}

double SineSource::valueAt(uint64_t sample, double) const {
    return 32768.0 + amplitude_ * std::sin(2.0 * std::numbers::pi * static_cast<double>(sample) / period_);
}

}  // namespace Marlix::Emulator
