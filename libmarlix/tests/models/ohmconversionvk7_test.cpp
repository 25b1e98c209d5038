// The VK7's resistance option: codes to ohms through each level's network, and the connection
// test's expectations and verdicts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "models/vk7/ohmconversionvk7.h"

namespace Marlix {
namespace {

// The index counts floats, not bytes: index 5 fills bytes 20 to 23. Floats that are not listed
// stay 0, and nothing checks that an index fits the record.
OhmCalibrationVK7 floats(const std::vector<std::pair<std::size_t, float>>& values) {
    OhmCalibrationVK7 calibration{};
    for (const auto& [index, value] : values)
        std::memcpy(calibration.data() + 4 * index, &value, 4);
    return calibration;
}

// 16-bit codes, zero at mid-scale, on a 4 V range.
OhmConversionVK7 conversion(uint16_t level, uint32_t source) {
    // The level and source are stored unchecked, so the refusal tests can ask for sources outside
    // the tables; any level other than 1 or 2 gets the level 3 calibration.
    OhmConversionVK7 c;
    c.level = level;
    c.source = source;
    c.voltsRange = 4.0;
    // Far above the largest resistor in the round-trip test, 33 kΩ, so the clamp to the range does
    // not hide an error there.
    c.ohmRange = 1e6;
    c.rawZero = 32768;
    c.rawMax = 65535;
    c.sourceVolts = 3.0;
    if (level == 1)  // source 5 V through 2 kΩ, 100 kΩ across the input, 50 Ω in series with the resistor
        c.calibration = floats({{0, 2000.0F}, {1, 50.0F}, {2, 1e5F}, {3, 5.0F}});
    else if (level == 2)  // source resistors 1 kΩ and 10 kΩ, 1 MΩ across the input, 5 V
        c.calibration = floats({{0, 1000.0F}, {1, 10000.0F}, {2, 1e6F}, {3, 5.0F}});
    else  // 1 MΩ across the input, source resistors 1 kΩ and 20 kΩ
        c.calibration = floats({{0, 1e6F}, {1, 1000.0F}, {2, 20000.0F}});
    return c;
}

double parallel(double a, double b) { return a * b / (a + b); }

// The input's volts with the resistor in the level's network, as a converter code.
double codeFor(const OhmConversionVK7& c, double ohms) {
    const auto f = [&](std::size_t i) { return double{ohmCalibrationFloatVK7(c.calibration, i)}; };
    double volts = 0.0;
    if (c.level == 1) {
        // For 100 Ω, 150 Ω parallel to 100 kΩ is about 149.8 Ω; behind 2 kΩ at 5 V that shows
        // about 0.348 V, which is code 35622.
        const double load = parallel(f(2), f(1) + ohms);
        volts = f(3) * load / (load + f(0));
    } else if (c.level == 2) {
        const double load = parallel(f(2), ohms);
        // Sources count from 1. Level 2 keeps their resistors from float 0 on, hence the minus 1;
        // in level 3 float 0 is the input resistor, so the source number is the index itself.
        volts = f(3) * load / (load + f(c.source - 1));
    } else {
        const double load = parallel(f(0), ohms);
        volts = c.sourceVolts * load / (load + f(c.source));
    }
    // Rounding to a whole code loses up to half a step, so the round trip can only be checked
    // within a tolerance.
    return std::round(c.rawZero + volts / c.voltsRange * (c.rawMax - c.rawZero));
}

TEST(OhmConversionVK7, EachLevelGivesBackTheResistorInItsNetwork) {
    struct Case {
        uint16_t level;
        uint32_t source;
        double ohms;
    };
    for (const Case c : {Case{1, 1, 100.0}, Case{1, 1, 2200.0}, Case{2, 1, 1000.0}, Case{2, 2, 15000.0},
                         Case{3, 1, 1000.0}, Case{3, 2, 33000.0}}) {
        const OhmConversionVK7 conv = conversion(c.level, c.source);
        EXPECT_NEAR(ohmsFromCodeVK7(codeFor(conv, c.ohms), conv), c.ohms, c.ohms * 5e-4)
            << "level " << c.level << " source " << c.source;
    }
}

TEST(OhmConversionVK7, ReadingsStayBetweenZeroAndTheRange) {
    for (const uint16_t level : {1, 2, 3}) {
        OhmConversionVK7 conv = conversion(level, 1);
        for (const double code : {32768.0, 32767.0, 0.0})
            EXPECT_EQ(ohmsFromCodeVK7(code, conv), 0.0F) << "level " << level << " code " << code;
        conv.ohmRange = 500.0;
        // 1000 Ω lies above the lowered range of 500 Ω, so the result must be exactly the range's
        // end.
        EXPECT_EQ(ohmsFromCodeVK7(codeFor(conv, 1000.0), conv), 500.0F) << "level " << level;
    }
    OhmConversionVK7 noSource = conversion(3, 1);
    // Without source volts, any resistor shows zero volts, so the code at zero does not determine
    // a resistance.
    noSource.sourceVolts = 0.0;
    EXPECT_EQ(ohmsFromCodeVK7(32768.0, noSource), 0.0F) << "no number is not a reading";
}

TEST(OhmConversionVK7, SourcesAndLevelsOutsideTheTablesAreRefused) {
    // Code 40000 is an ordinary reading above zero, so the exception has to come from the source
    // or the level.
    EXPECT_THROW(ohmsFromCodeVK7(40000, conversion(2, 0)), std::out_of_range);
    EXPECT_THROW(ohmsFromCodeVK7(40000, conversion(3, 3)), std::out_of_range);
    OhmConversionVK7 none = conversion(1, 1);
    none.level = 0;
    EXPECT_THROW(ohmsFromCodeVK7(40000, none), std::out_of_range);
}

TEST(OhmConversionVK7, InPlaceConversionKeepsEveryCodeUntilItIsRead) {
    const OhmConversionVK7 wide = conversion(2, 1);
    const std::vector<uint16_t> codes{32768, 40000, 45000, 50000, 55000, 60000, 65000};
    // Four bytes per sample leave room for the floats, while the codes fill only the first half.
    // The float of sample 1 covers bytes 4 to 7, where codes 2 and 3 lie, so writing it before
    // those are read would spoil them.
    std::vector<uint8_t> buffer(4 * codes.size());
    std::memcpy(buffer.data(), codes.data(), 2 * codes.size());
    convertOhmSamplesVK7(buffer.data(), codes.size(), 2, wide);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        float ohms = 0;
        std::memcpy(&ohms, buffer.data() + 4 * i, 4);
        EXPECT_EQ(ohms, ohmsFromCodeVK7(codes[i], wide)) << i;
    }

    OhmConversionVK7 narrow = conversion(3, 1);
    // One-byte codes overlap more tightly: the float of sample 0 alone covers codes 0 to 3. Code
    // 100 lies below this zero.
    narrow.rawZero = 128;
    narrow.rawMax = 255;
    const std::vector<uint8_t> bytes{100, 128, 150, 200, 250};
    std::vector<uint8_t> small(4 * bytes.size());
    std::memcpy(small.data(), bytes.data(), bytes.size());
    convertOhmSamplesVK7(small.data(), bytes.size(), 1, narrow);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        float ohms = 0;
        std::memcpy(&ohms, small.data() + 4 * i, 4);
        EXPECT_EQ(ohms, ohmsFromCodeVK7(bytes[i], narrow)) << i;
    }
}

TEST(OhmConnectionTestVK7, OpenInputExpectationOfLevelsOneAndTwo) {
    const OhmCalibrationVK7 calibration = floats({{0, 1000.0F}, {1, 10000.0F}, {2, 1e6F}, {3, 5.0F}});
    EXPECT_EQ(connectionTestExpectationVK7(1, calibration), 5.0F);
    // With nothing connected, level 2 still has 1 MΩ across the input behind the 10 kΩ source
    // resistor, so about 4.95 V of the 5 V is expected.
    EXPECT_NEAR(connectionTestExpectationVK7(2, calibration), 5.0 * 1e6 / 1.01e6, 1e-5);
}

// A level-3 test record: code 0 outside the windows, each window at its own code.
std::vector<uint16_t> testRecord(const std::array<uint16_t, 6>& windowCodes, uint64_t length = 160000) {
    // The length must reach the end of the last window, since the writes below are not
    // bounds-checked.
    std::vector<uint16_t> samples(length, 0);
    for (std::size_t k = 0; k < 6; ++k) {
        for (uint64_t i = 0; i < kOhmTestWindowLengthVK7; ++i)
            samples[kOhmTestWindowStartsVK7[k] + i] = windowCodes[k];
    }
    return samples;
}

TEST(OhmConnectionTestVK7, LevelThreeComparesEachSourceStepWithTheOpenInput) {
    // 2 V range: 0.4 V over the codes, 49152 codes make 0.3 V.
    OhmConnectionTestVK7 test;
    test.voltsRange = 2.0;
    test.rawMin = 0;
    test.rawMax = 65535;
    test.rawZero = 32768;
    // Floats 5 to 7 hold the open-input swing of the three source steps. A pair of windows at
    // kHigh and kLow differs by 57344 - 8192 = 49152 codes and so matches it.
    test.calibration = floats({{5, 0.3F}, {6, 0.3F}, {7, 0.3F}});
    constexpr uint16_t kHigh = 57344;
    constexpr uint16_t kLow = 8192;
    constexpr uint16_t kZero = 32768;
    struct Case {
        const char* what;
        std::array<uint16_t, 6> windows;
        uint64_t length;
        MlTriState_t verdict;
    };
    // The windows go in pairs, one per source step. Verdict 1 means open, and a single step that
    // looks open is enough for it; 2 means connected, and 0 that the record ends before the last
    // window does.
    const std::vector<Case> cases{
        {"open input", {kHigh, kLow, kHigh, kLow, kHigh, kLow}, 160000, 1},
        {"connected", {kZero, kZero, kZero, kZero, kZero, kZero}, 160000, 2},
        {"last step as if open", {kZero, kZero, kZero, kZero, kHigh, kLow}, 160000, 1},
        {"first step as if open", {kHigh, kLow, kZero, kZero, kZero, kZero}, 160000, 1},
        {"record just long enough", {kZero, kZero, kZero, kZero, kZero, kZero}, 142500, 2},
        {"record too short for the last window", {kZero, kZero, kZero, kZero, kZero, kZero}, 142499, 0},
    };
    for (const Case& c : cases) {
        // The buffer holds at least 142500 samples so that testRecord can fill the last window;
        // the short case differs only in the length passed to the verdict function.
        const std::vector<uint16_t> record = testRecord(c.windows, std::max<uint64_t>(c.length, 142500));
        EXPECT_EQ(ohmConnectionVerdictVK7(record.data(), c.length, test), c.verdict) << c.what;
    }
}

}  // namespace
}  // namespace Marlix
