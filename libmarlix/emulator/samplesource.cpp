/*
 * Works out each value from the sample number alone, so samples can be asked for in any order.
 */
#include "emulator/samplesource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Marlix::Emulator {

double RampSource::valueAt(uint64_t sample, double) const {
    return static_cast<double>((sample + offset_) % 65536);
}

double SineSource::valueAt(uint64_t sample, double) const {
    return 32768.0 + amplitude_ * std::sin(2.0 * std::numbers::pi * static_cast<double>(sample) / period_);
}

double CodeListSource::valueAt(uint64_t sample, double) const {
    if (words_.empty())
        return 0.0;
    // With three words, sample 4 plays index 1 when repeating and index 2 when holding.
    const uint64_t index =
        atEnd_ == AtEnd::repeat ? sample % words_.size() : std::min<uint64_t>(sample, words_.size() - 1);
    return static_cast<double>(words_[index]);
}

}  // namespace Marlix::Emulator
