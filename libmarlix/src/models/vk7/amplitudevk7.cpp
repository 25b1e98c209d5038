#include "models/vk7/amplitudevk7.h"

#include "models/roundedsteps.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Marlix {

namespace {

// Steps in mV; a range beyond the last takes its steps.
constexpr std::array<double, 3> kStepsPerRange{0.01, 0.1, 1.0};

}  // namespace

double quantizeAmplitudeVK7(double amplitude, std::uint32_t rangeIndex) {
    const double stepsPerVolt =
        1000.0 / kStepsPerRange[std::min<std::size_t>(rangeIndex, kStepsPerRange.size() - 1)];
    return roundedToSteps(amplitude, stepsPerVolt);
}

}  // namespace Marlix
