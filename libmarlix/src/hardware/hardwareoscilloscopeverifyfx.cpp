/*
 * Rounds times to whole steps and applies this to the FX2 trigger time-out after the base class
 * has limited it.
 */
#include "hardware/hardwareoscilloscopeverifyfx.h"

#include <algorithm>
#include <cmath>

namespace Marlix {

namespace {

constexpr std::uint16_t kTimeOutStepsMax = 65535;
constexpr double kTimeOutStep = 0.01;

}  // namespace

std::uint32_t quantizeToSteps(double value, std::uint16_t maxSteps, double step) {
    // Written as negated comparisons so that NaN is caught as well.
    if (!(value > 0.0) || !(step > 0.0))
        return 0;
    // Limiting before the division keeps even an infinite value within maxSteps.
    return static_cast<std::uint32_t>(std::lround(std::min(value, step * maxSteps) / step));
}

double AbstractHardwareOscilloscopeVerifyFX2::verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                                                   double sampleFrequency) const {
    const double verified =
        AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut(timeOut, measureMode, sampleFrequency);
    // Zero and negative results pass unchanged; the quantiser would turn a negative one into 0.
    if (verified <= 0.0)
        return verified;
    // 0.014 s becomes 1 step, so 0.01 s.
    return quantizeToSteps(verified, kTimeOutStepsMax, kTimeOutStep) * kTimeOutStep;
}

}  // namespace Marlix
