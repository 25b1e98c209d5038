/*
 * Computes the input's volts by reducing the network to one source behind one resistance and
 * dividing its volts with the resistor on the input. The connection-test drive takes the same last
 * step with its own level and resistance. The calibration record is written from the same struct,
 * so the emulated input and the stored values stay in agreement.
 */
#include "emulator/vk8/vk8ohmnetwork.h"

#include <bit>
#include <span>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

// A source behind a resistance, as the input sees it.
struct Equivalent {
    double volts = 0;
    double ohms = 0;
};

Equivalent equivalent(const Vk8OhmNetwork& w, uint16_t code, std::size_t subRange, bool safeGround) {
    const double n = vk8OhmSourceVolts(w, code);
    // A sub-range above 1 throws std::out_of_range here.
    const double d = w.d.at(subRange);
    // With the default values, code 3000 and sub-range 0, this gives 4.995 V behind 1099 ohms; a
    // 1000 ohm resistor then brings the input to about 2.38 V.
    if (safeGround)
        return {n * w.b / (w.b + d), w.k + w.b * d / (w.b + d)};
    const double j = vk8OhmSourceVolts(w, code, true);
    const double i = w.i.at(subRange);
    return {n * w.b / (w.c + d) + j * w.c / (w.c + i), d * w.b / (w.c + d) + w.c * i / (w.c + i)};
}

// No resistor means no current and the full volts, while a resistor of 0 ohms is a short and gives
// 0 V.
double loaded(double volts, double ohms, std::optional<double> resistor) {
    return resistor ? volts * *resistor / (*resistor + ohms) : volts;
}

// The drive's phases: each holds its level a while before and after the sample window that the
// instrument's test looks at.
struct Phase {
    uint64_t first;
    uint64_t end;
};
constexpr std::array<Phase, 4> kPhases{{{15500, 22500}, {27500, 34500}, {47400, 54400}, {59400, 66400}}};

void putRecordFloat(std::span<uint8_t> out, std::size_t at, double value) {
    writeLE32(out.subspan(at, 4), std::bit_cast<uint32_t>(static_cast<float>(value)));
}

}  // namespace

double vk8OhmSourceVolts(const Vk8OhmNetwork& w, uint16_t code, bool second) {
    const double low = second ? w.secondLow : w.voltsLow;
    const double high = second ? w.secondHigh : w.voltsHigh;
    // Equal codes define no slope, and the division below would be by zero.
    if (w.codeHigh == w.codeLow)
        return low;
    // Working in double lets codes below codeLow extend the line downwards: with the defaults,
    // code 2000 gives 2.5 V and code 0 gives -2.5 V.
    const double span = static_cast<double>(w.codeHigh) - w.codeLow;
    return low + (static_cast<double>(code) - w.codeLow) * (high - low) / span;
}

double vk8OhmInputVolts(const Vk8OhmNetwork& network, uint16_t code, std::size_t subRange,
                        std::optional<double> resistorOhms, bool safeGround) {
    const Equivalent source = equivalent(network, code, subRange, safeGround);
    return loaded(source.volts, source.ohms, resistorOhms);
}

double vk8ConnectionDriveVolts(const Vk8OhmNetwork& w, uint8_t drive, std::optional<double> resistorOhms,
                               uint64_t sample) {
    // Only phases 0 and 2 can raise the level; phases 1 and 3 stay at 0 V like the gaps, so each
    // step's height is the level itself. At sample 16000 with bit 1 set, the default open input
    // shows 0.8 V, and a 10 kilohm resistor halves it to 0.4 V.
    double level = 0;
    if ((drive & kVk8DriveFirstStep) != 0 && sample >= kPhases[0].first && sample < kPhases[0].end)
        level = w.openFirst;
    if ((drive & kVk8DriveSecondStep) != 0 && sample >= kPhases[2].first && sample < kPhases[2].end)
        level = w.openSecond;
    return loaded(level, w.driveOhms, resistorOhms);
}

std::array<uint8_t, kVk8OhmRecordSize> vk8OhmRecord(const Vk8OhmNetwork& w) {
    std::array<uint8_t, kVk8OhmRecordSize> out{};
    const std::span<uint8_t> bytes(out);
    putRecordFloat(bytes, 0, w.b);
    putRecordFloat(bytes, 4, w.d[0]);
    putRecordFloat(bytes, 8, w.d[1]);
    // Each code sits in a four-byte slot whose last two bytes stay zero, which keeps the floats on
    // multiples of four.
    writeLE16(bytes.subspan(12, 2), w.codeLow);
    putRecordFloat(bytes, 16, w.voltsLow);
    writeLE16(bytes.subspan(20, 2), w.codeHigh);
    putRecordFloat(bytes, 24, w.voltsHigh);
    putRecordFloat(bytes, 28, w.openFirst);
    putRecordFloat(bytes, 32, w.c);
    putRecordFloat(bytes, 36, w.i[0]);
    putRecordFloat(bytes, 40, w.i[1]);
    putRecordFloat(bytes, 44, w.k);
    // The second source follows the same two codes, so they are stored again with its volts.
    writeLE16(bytes.subspan(48, 2), w.codeLow);
    putRecordFloat(bytes, 52, w.secondLow);
    writeLE16(bytes.subspan(56, 2), w.codeHigh);
    putRecordFloat(bytes, 60, w.secondHigh);
    putRecordFloat(bytes, 64, w.openSecond);
    return out;
}

}  // namespace Marlix::Emulator
