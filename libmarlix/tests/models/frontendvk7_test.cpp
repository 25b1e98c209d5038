/*
 * Checks the VK7's front-end arithmetic and its ohm source calculation without an instrument.
 * Channel settings, an option level and a connection-test pass go in, and a control byte with its
 * volt range comes out. That byte and the previous one then decide the settling delay and the
 * sequence of relay writes. For resistance, a range mapping and the calibration bytes give the
 * wanted source voltage, the converter code and the divider through which thresholds are
 * converted.
 */
#include "models/vk7/frontendvk7.h"
#include "models/vk7/ohmsourcevk7.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "models/ohmcalibrationvk7bytes.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

// In the tables below coupling 0 is DC, 1 is AC and 4 is resistance. The range index counts volt
// ranges for the first two and ohm ranges for the last.
OscilloscopeChannelSettings channel(std::uint32_t coupling, std::uint32_t range) {
    OscilloscopeChannelSettings c;
    c.enabled = true;
    c.coupling = coupling;
    c.rangeIndex = range;
    return c;
}

// The expected bytes are made of 0x80 for DC, one relay bit out of 0x70, a step in 0x0C and the
// source in the two lowest bits. For example 0x9A is DC, relay 0x10, step 0x08 and source 2, which
// is volt range 2.
TEST(FrontEndVK7, ControlByteOfEveryKindOfChannel) {
    const struct {
        std::uint32_t coupling, range;
        std::uint16_t level;
        std::uint32_t pass;
        std::uint8_t control;
        std::uint32_t voltsRange;
    } cases[] = {
        {0, 0, 0, 0, 0x90, 0},  // DC
        {1, 8, 0, 0, 0x48, 8},  // AC: no DC bit
        {0, 6, 3, 0, 0xC0, 6},
        {4, 7, 1, 0, 0xA5, 4},  // level 1 always source 1
        {4, 0, 2, 0, 0x95, 1},
        {4, 5, 2, 0, 0x92, 0},  // level 2 switches to source 2 from 5 kΩ
        {4, 13, 2, 0, 0xA6, 4},
        {4, 3, 3, 0, 0x91, 0},
        {4, 9, 3, 0, 0x92, 0},
        {4, 11, 3, 0, 0x9A, 2},
        // Connection test: a fixed range per option generation, sources on in the first pass only.
        {1, 2, 1, 1, 0x25, 4},
        {4, 2, 2, 1, 0xA6, 4},
        {0, 2, 2, 2, 0xA4, 4},
        {4, 0, 3, 1, 0xCA, 8},
        {1, 0, 3, 2, 0x48, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "coupling " << c.coupling << " range " << c.range << " level " << c.level
                                        << " pass " << c.pass);
        const auto frontEnd = frontEndVK7(channel(c.coupling, c.range), c.level, c.pass);
        EXPECT_EQ(frontEnd.control, c.control);
        EXPECT_EQ(frontEnd.voltsRange, c.voltsRange);
    }
}

// The limit depends on the level: range 10 is too high for level 1, while level 2 accepts 13
// above. Level 0 has no resistance range at all, so even range 0 throws.
TEST(FrontEndVK7, ResistanceRangeOutsideTheOptionIsRefused) {
    EXPECT_THROW(frontEndVK7(channel(4, 10), 1, 0), std::out_of_range);
    EXPECT_THROW(frontEndVK7(channel(4, 14), 3, 0), std::out_of_range);
    EXPECT_THROW(frontEndVK7(channel(4, 0), 0, 0), std::out_of_range);
    EXPECT_THROW(frontEndVK7(channel(0, 9), 0, 0), std::out_of_range);
}

// The wait depends on the new volt range and on the source bits going from set to clear. In the
// last row source 1 gives way to source 2 (0x91 to 0x92), and that needs no wait.
TEST(FrontEndVK7, SettlesOnlyWhenTheSourceGoesOff) {
    const struct {
        std::uint8_t previous;
        std::uint32_t coupling, range;
        std::uint32_t micros;
    } cases[] = {
        {0x91, 0, 0, 50000}, {0x92, 1, 1, 20000}, {0xA5, 0, 4, 10000},
        {0x91, 0, 5, 0},  // the insensitive ranges need no wait
        {0x90, 0, 0, 0},  // no source before
        {0x91, 4, 9, 0},  // still a resistance range: source stays on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "previous " << int{c.previous} << " range " << c.range);
        EXPECT_EQ(settleDelayVK7(c.previous, frontEndVK7(channel(c.coupling, c.range), 3, 0)), c.micros);
    }
}

// A change in the relay bits 0x70 takes two writes: first the new byte with those bits cleared,
// then the full byte. From 0x90 to 0xC8 that is 0x88, then 0xC8. With the relay bits unchanged a
// single write is enough.
TEST(FrontEndVK7, RelayChangesPassThroughAllReleased) {
    using Writes = std::vector<std::uint8_t>;
    EXPECT_EQ(frontEndWritesVK7(0x90, 0x90), Writes{});
    EXPECT_EQ(frontEndWritesVK7(0x90, 0x10), Writes{0x10});  // coupling only
    EXPECT_EQ(frontEndWritesVK7(0x91, 0x90), Writes{0x90});  // source only
    EXPECT_EQ(frontEndWritesVK7(0x90, 0xC8), (Writes{0x88, 0xC8}));
    EXPECT_EQ(frontEndWritesVK7(0x48, 0x24), (Writes{0x04, 0x24}));
    EXPECT_EQ(offsetConverterValueVK7(0x8FF0), 0x8FF);
}

TEST(OhmSourceVK7, Level3SourceForTheRangeAndItsConverterCode) {
    const auto bytes = level3OhmCalibration();
    const auto mapping = ohmRangeMappingVK7(3, 3);  // 1 kΩ
    // The source must put 0.2 V across 1 kΩ in parallel with 1 MΩ, behind 10 kΩ in series: 0.2 ×
    // (1 + 10000 / 999.001) = 2.202 V.
    const double wanted = ohmSourceVoltsWantedVK7(bytes, 1000.0, mapping);
    EXPECT_NEAR(wanted, 2.202, 1e-6);
    const auto setting = ohmSourceSettingVK7(bytes, wanted);
    // Codes 100 to 4000 span 0 to 10 V, so 2.202 V lies at 100 + 0.2202 × 3900 = 958.8, rounded to
    // 959. The volts returned are those of the rounded code, 859 / 3900 × 10 = 2.20256.
    EXPECT_EQ(setting.code, 959);
    EXPECT_NEAR(setting.volts, 2.20256, 1e-5);
}

TEST(OhmSourceVK7, ConverterCodeStaysWithinItsCalibratedSpan) {
    auto bytes = level3OhmCalibration();
    EXPECT_EQ(ohmSourceSettingVK7(bytes, -1.0).code, 100);
    EXPECT_EQ(ohmSourceSettingVK7(bytes, -1.0).volts, 0.0);
    EXPECT_EQ(ohmSourceSettingVK7(bytes, 25.0).code, 4000);
    EXPECT_NEAR(ohmSourceSettingVK7(bytes, 25.0).volts, 10.0, 1e-6);
    // An empty or reversed span must not divide by zero or clamp backwards.
    putU16(bytes, 14, 100);
    EXPECT_EQ(ohmSourceSettingVK7(bytes, 2.0).code, 100);
    EXPECT_EQ(ohmSourceSettingVK7(bytes, 2.0).volts, 0.0);
    putU16(bytes, 14, 50);
    EXPECT_EQ(ohmSourceSettingVK7(bytes, 2.0).code, 100);
}

TEST(OhmSourceVK7, Level2ThresholdThroughTheDivider) {
    // f0 = 1 kΩ series (source 1), f1 = 2 kΩ, f2 = 1 MΩ parallel, f3 = 5 V.
    OhmCalibrationBytesVK7 bytes{};
    putFloat(bytes, 0, 1000.0f);
    putFloat(bytes, 4, 2000.0f);
    putFloat(bytes, 8, 1e6f);
    putFloat(bytes, 12, 5.0f);
    const auto mapping = ohmRangeMappingVK7(2, 3);  // 1 kΩ on 2 V, source 1
    const auto divider = ohmDividerVK7(2, bytes, 1000.0, mapping, 99.0);
    // Level 2 takes the source voltage from the calibration, so the 99.0 passed in must not show
    // up here.
    EXPECT_EQ(divider.sourceVolts, 5.0);
    EXPECT_EQ(divider.seriesOhms, 1000.0);
    EXPECT_EQ(divider.parallelOhms, 1e6);
    const struct {
        std::int64_t in, out;
    } cases[] = {{29491, 58182}, {32768, 60064}, {0, 32767}, {-5, 32767}, {70000, 73706}};
    for (const auto& c : cases)
        EXPECT_EQ(ohmThresholdVK7(divider, c.in), c.out) << c.in;
}

TEST(OhmSourceVK7, Level3DividerTakesTheSourceSetAndTheSourcesOwnSeries) {
    const auto bytes = level3OhmCalibration();
    const auto divider = ohmDividerVK7(3, bytes, 1000.0, ohmRangeMappingVK7(3, 3), 2.20256);
    // Unlike level 2, the voltage passed in is used, so it should be the one returned with the
    // converter code and not the one wanted.
    EXPECT_EQ(divider.sourceVolts, 2.20256);
    EXPECT_EQ(divider.seriesOhms, 1e4);
    EXPECT_EQ(divider.parallelOhms, 1e6);
    EXPECT_FLOAT_EQ(divider.rangeVolts, 0.2f);
}

}  // namespace
