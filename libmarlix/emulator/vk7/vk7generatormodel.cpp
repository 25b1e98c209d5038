/*
 * Computes the board's output amplitude and offset from converter codes, and inverts both curves
 * numerically to find the code for a wanted voltage.
 */
#include "emulator/vk7/vk7generatormodel.h"

#include <cmath>

namespace Marlix::Emulator {
namespace {

// Both curves rise monotonically over the codes the board uses, so bisection finds the one code.
template <class Curve>
double solve(Curve curve, double target, double low, double high) {
    // A hundred halvings shrink the bracket to the spacing of doubles, so no tolerance is needed.
    for (int i = 0; i < 100; ++i) {
        const double middle = 0.5 * (low + high);
        (curve(middle) < target ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

}  // namespace

double Vk7GeneratorModel::amplitude(int range, double x) const {
    const double u = (x - gainZeroCode[range]) / kVk7FullCode;
    if (u <= 0.0)
        return 0.0;
    return gainScale[range] * u * (1.0 + gainBow[range] * (1.0 - u));
}

double Vk7GeneratorModel::offsetAtGain(int range, double x) const {
    return gainOffset[range] * x / kVk7FullCode;
}

double Vk7GeneratorModel::offset(double y) const {
    const double d = y - offsetZeroCode;
    return offsetSlope * d + offsetBow * d * d;
}

double Vk7GeneratorModel::offsetCode(double volts) const {
    return solve([this](double y) { return offset(y); }, volts, -1000.0, kVk7FullCode + 1000.0);
}

double Vk7GeneratorModel::gainCode(int range, double volts) const {
    // The curve is flat at 0 below the zero code, so no single code answers for 0 V.
    if (volts <= 0.0)
        return gainZeroCode[range];
    // The bracket reaches past 4095, so a caller that needs a real code has to cap the result.
    return solve([this, range](double x) { return amplitude(range, x); }, volts, gainZeroCode[range],
                 2.0 * kVk7FullCode);
}

}  // namespace Marlix::Emulator
