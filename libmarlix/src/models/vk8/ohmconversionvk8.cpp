/*
 * Scales a code to the volts at the input, then solves the network for the one unknown resistance.
 * Both formulas are the volts formulas of ohmLevelFractionVK8 solved for its resistance, so a
 * change to one file's formulas needs the same change in the other.
 */
#include "models/vk8/ohmconversionvk8.h"

#include <algorithm>

#include "models/codesasfloats.h"

namespace Marlix {

float ohmsFromCodeVK8(double code, const OhmConversionVK8& conversion) {
    const OhmNetworkVK8& w = conversion.network;
    const double b = w.b, d = w.d, c = w.c, i = w.i, k = w.k, j = w.j;
    const double h = b * w.n;
    const double vr = conversion.voltsRange;
    // Codes outside rawZero to rawMax count as 0 V or full range. With rawZero 0, rawMax 200 and a
    // 2 V range, code 50 gives 0.5 V.
    const double o = std::clamp(vr / (conversion.rawMax - conversion.rawZero) * (code - conversion.rawZero), 0.0, vr);
    double ohms = 0;
    if (conversion.safeGround) {
        ohms = -o * (d * k + b * k + d * b) / (b * o - h + d * o);
    } else {
        const double co = c * o;
        ohms = -o * (c * d * b + d * b * i + c * c * i + d * c * i) /
               (c * co + d * co + i * co + d * o * i - c * h - h * i - c * c * j - d * c * j);
    }
    // Also 0 where the network gives no number at all.
    return ohms >= 0 ? static_cast<float>(std::min(ohms, conversion.ohmRange)) : 0.0F;
}

void convertOhmSamplesVK8(void* samples, std::uint64_t count, std::uint32_t codeSize,
                          const OhmConversionVK8& conversion) {
    rewriteCodesAsFloats(samples, count, codeSize,
                         [&conversion](std::uint16_t code) { return ohmsFromCodeVK8(code, conversion); });
}

}  // namespace Marlix
