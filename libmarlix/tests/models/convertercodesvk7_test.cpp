/*
 * Checks how wanted amplitudes and offset voltages become converter codes, and which factors
 * correct an amplitude. The calibration is made of straight lines, so that expected codes can be
 * worked out by hand. The conversion tests build their own copy and pass it to the functions under
 * test; nothing is shared between tests.
 */
#include "models/vk7/convertercodesvk7.h"

#include <gtest/gtest.h>

#include "hardware/generatorinfo.h"

using namespace Marlix;

namespace {

// Range 2 with gain codes 0, 390, ..., 3900, 4095 over the default amplitudes 0, 1.2, ..., 12.0,
// 12.6 V; offset codes 100 + 160 k at -12 + k volts, fine codes 0x800 + 10 k.
GeneratorCalibrationVK7 calibration() {
    // Only gain range 2 and, for the gain-dependent offsets, range 1 are filled in, so the tests
    // have to ask for these.
    GeneratorCalibrationVK7 c;
    for (std::size_t i = 0; i < kGainPointsVK7; ++i) {
        c.gainCodes[2][i] = static_cast<uint16_t>(i == 11 ? 4095 : 390 * i);
        c.gainAmplitudes[2][i] = i == 11 ? 12.6 : 1.2 * static_cast<double>(i);
    }
    for (uint16_t k = 0; k < kOffsetPointsVK7; ++k) {
        c.coarseOffsetCodes[k] = static_cast<uint16_t>(100 + 160 * k);
        c.fineOffsetCodes[k] = static_cast<uint16_t>(0x800 + 10 * k);
    }
    for (uint16_t k = 0; k < kGainOffsetPointsVK7; ++k) {
        c.fineOffsetByRange[1][k] = static_cast<uint16_t>(0x800 + 3 * k);
        c.gainOffsets[1][k] = 0.001 * k;
    }
    return c;
}

}  // namespace

// A volt is 390 / 1.2 = 325 codes. 5.01 V gives 1628.25: the whole part is the gain code, and the
// rest goes to the fine code at 1000 steps a code, 0x800 + 250 = 0x8FA. Above 12.6 V the last
// point holds.
TEST(Vk7ConverterCodes, GainCodesInterpolateBetweenTheCalibratedPoints) {
    struct Case {
        double volts;
        uint16_t code;
        uint16_t fine;
    };
    const GeneratorCalibrationVK7 c = calibration();
    for (const Case k : {Case{5.0, 1625, 0x800}, Case{5.01, 1628, 0x8FA}, Case{0.0, 0, 0x800},
                         Case{6.0, 1950, 0x800}, Case{12.6, 4095, 0x800}, Case{12.7, 4095, 0x800},
                         Case{20.0, 4095, 0x800}}) {
        const GainCodesVK7 gain = gainCodesVK7(c, 2, k.volts);
        EXPECT_EQ(gain.code, k.code) << k.volts;
        EXPECT_EQ(gain.fine, k.fine) << k.volts;
    }
}

TEST(Vk7ConverterCodes, OffsetCodesCombineCoarseAndFineOrUseTheCoarseAlone) {
    struct Case {
        double volts;
        uint16_t coarse;
        uint16_t fine;
    };
    GeneratorCalibrationVK7 oneRow = calibration();
    // T[k] = 2000 E[k] - (F[k] - 0x800) = 200000 + 319990 k: at 0 V 2019 coarse and 168 fine stand for
    // 2020 coarse less 120 fine.
    for (const Case k : {Case{-12.0, 100, 0x800}, Case{-13.0, 100, 0x800}, Case{0.5, 2099, 173},
                         Case{0.0, 2019, 168}, Case{13.0, 4099, 298}}) {
        // At 0.5 V, k is 12.5 and T is 4199875. Dividing by 2000 gives coarse 2099 and leaves
        // 1875, so fine is 0x800 - 1875 = 173. Below -12 V the first point holds.
        const OffsetCodesVK7 codes = offsetCodesVK7(oneRow, k.volts, {7, 7});
        EXPECT_EQ(codes.coarse, k.coarse) << k.volts;
        EXPECT_EQ(codes.fine, k.fine) << k.volts;
    }
    GeneratorCalibrationVK7 threeRows = calibration();
    threeRows.fineOffsetHasThreeRows = true;
    for (const Case k : {Case{0.5, 2100, 7}, Case{12.0, 3940, 7}, Case{13.0, 4100, 7}}) {
        // With three rows the coarse code is used as interpolated, 2100 at 0.5 V, and the fine
        // code passed in comes back unchanged.
        const OffsetCodesVK7 codes = offsetCodesVK7(threeRows, k.volts, {9, 7});
        EXPECT_EQ(codes.coarse, k.coarse) << k.volts;
        EXPECT_EQ(codes.fine, k.fine) << k.volts;  // the fine channel belongs to the gain stage
    }
}

// The points lie 273 gain codes apart, so code 4095 is point 15. A code has to lie below it to be
// interpolated; at 4095 there is no value.
TEST(Vk7ConverterCodes, GainDependentOffsetFollowsTheGainCodeUpToTheLastPoint) {
    const GeneratorCalibrationVK7 c = calibration();
    EXPECT_EQ(gainFineOffsetVK7(c, 1, 0), 0x800);
    EXPECT_EQ(gainFineOffsetVK7(c, 1, 273 + 136), 0x800 + 3 + 1);  // 136/273 of one step of 3, rounded
    EXPECT_EQ(gainFineOffsetVK7(c, 1, 4094), 0x800 + 45);
    EXPECT_FALSE(gainFineOffsetVK7(c, 1, 4095));
    EXPECT_DOUBLE_EQ(*gainOffsetVK7(c, 1, 546 + 91), 0.002 + 0.001 / 3);
    EXPECT_FALSE(gainOffsetVK7(c, 1, 4095));
}

// The low-pass factor is the square root of 1 + (frequency / cut-off)²: 3 MHz against 4 MHz gives
// 1.25. A pulse gets no correction, even with few samples and a cut-off.
TEST(Vk7ConverterCodes, AmplitudeCorrectionsByTypeFrequencyAndSamplesPerPeriod) {
    struct Case {
        const char* name;
        uint32_t type;
        double amplitude;
        double frequency;
        double cutoff;
        uint64_t samples;
        double factor;
    };
    // The factors add up as the samples per period get fewer: 20 samples take only the last one, 6
    // samples take all five.
    const double fewest = 1.04 * 1.015664 * 1.005542 * 1.002767 * 1.001844;
    const Case cases[] = {
        {"square at 10 kHz", kSignalTypeSquare, 5.0, 1e4, 0.0, 1000, 1.0},
        {"square above 10 kHz", kSignalTypeSquare, 8.4, 1.1e4, 0.0, 1000, 1.11},
        {"square up to 10.8 V", kSignalTypeSquare, 10.8, 1e5, 0.0, 1000, 1.1},
        {"square above 10.8 V", kSignalTypeSquare, 11.0, 1e5, 0.0, 1000, 1.0},
        {"sine through the low-pass", kSignalTypeSine, 1.0, 3e6, 4e6, 1000, 1.25},
        {"triangle without cut-off", kSignalTypeTriangle, 1.0, 3e6, 0.0, 21, 1.0},
        {"6 samples", kSignalTypeSine, 1.0, 1e3, 0.0, 6, fewest},
        {"8 samples", kSignalTypeSine, 1.0, 1e3, 0.0, 8, fewest / 1.04},
        {"12 samples", kSignalTypeSine, 1.0, 1e3, 0.0, 12, 1.005542 * 1.002767 * 1.001844},
        {"16 samples", kSignalTypeSine, 1.0, 1e3, 0.0, 16, 1.002767 * 1.001844},
        {"20 samples", kSignalTypeSine, 1.0, 1e3, 0.0, 20, 1.001844},
        {"pulse", kSignalTypePulse, 1.0, 3e6, 4e6, 6, 1.0},
    };
    for (const Case& k : cases)
        EXPECT_DOUBLE_EQ(amplitudeCorrectionVK7(k.type, k.amplitude, k.frequency, k.cutoff, k.samples), k.factor)
            << k.name;
}
