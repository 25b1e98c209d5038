#pragma once
// The analogue side of the emulated VK7 generator as its board behaves, with imperfections of its
// own: a gain curve per range that bends a little, an offset converter with a zero error and a slight
// bow, an offset that grows with the gain code, and a first-order output low-pass per range. The
// generator plays through it; the factory calibration is measured from it.
#include <array>
#include <cstdint>

namespace Marlix::Emulator {

inline constexpr int kVk7GeneratorRanges = 3;
// The converter's full code and the centre of its fine channels.
inline constexpr double kVk7FullCode = 4095.0;
inline constexpr double kVk7FineCentre = 0x800;
// One coarse offset step is worth this many fine steps, one gain step this many.
inline constexpr double kVk7OffsetFinePerCoarse = 2000.0;
inline constexpr double kVk7GainFinePerCoarse = 1000.0;
inline constexpr double kVk7OutputLimit = 12.6;

struct Vk7GeneratorModel {
    // Open-circuit peak volts at gain code x: scale × u × (1 + bow × (1 - u)), u = (x - zero) / 4095,
    // nothing below the zero code.
    std::array<double, kVk7GeneratorRanges> gainScale{0.1305, 1.3021, 13.083};
    std::array<double, kVk7GeneratorRanges> gainBow{0.015, 0.01, 0.012};
    std::array<double, kVk7GeneratorRanges> gainZeroCode{4.0, 2.0, 6.0};
    // Volts at the full gain code of the offset that the gain stage adds; linear in the code.
    std::array<double, kVk7GeneratorRanges> gainOffset{0.0015, 0.0025, 0.004};
    std::array<double, kVk7GeneratorRanges> cornerHz{28e6, 19e6, 9.5e6};
    // Offset volts at the combined code y: slope × (y - zero) + bow × (y - zero)².
    double offsetSlope = 24.8 / 4096.0;
    double offsetZeroCode = 2061.0;
    double offsetBow = 1.5e-8;

    // x is the coarse gain code plus (fine code - 0x800) / 1000.
    double amplitude(int range, double x) const;
    double offsetAtGain(int range, double x) const;
    // y is the coarse offset code minus (fine code - 0x800) / 2000.
    double offset(double y) const;
    // The combined code that gives the offset volts.
    double offsetCode(double volts) const;
    // The gain code that gives the amplitude on the range.
    double gainCode(int range, double volts) const;
};

}  // namespace Marlix::Emulator
