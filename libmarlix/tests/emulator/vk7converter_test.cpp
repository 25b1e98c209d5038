// The emulated VK7's converter written through the controller's peripheral port as the library
// writes it: its records, its initialisation against the clock chip's mode, and the gains of its
// cores under their trims and the temperature.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vk7chipdriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

// Takes the text of the entries in log order, so back() is the converter's latest statement.
std::vector<std::string> logged(const EmulatedVk7Converter& converter) {
    std::vector<std::string> lines;
    for (const auto& entry : converter.log())
        lines.push_back(entry.what);
    return lines;
}

// The calibrated fine trims of every core on a range.
std::array<int, 8> calibratedTrims(const Vk7ConverterModel& model, int range) {
    std::array<int, 8> fine{};
    for (int core = 0; core < 8; ++core)
        fine[core] = model.calibratedFine(core, range);
    return fine;
}

}  // namespace

TEST(Vk7Converter, RecordsAreDecodedBitReversedHighByteFirst) {
    Vk7Bench bench;
    auto& converter = bench.vk7->converter();
    // Register 0x31 and value 2 as the bytes 0x8C, 0x00, 0x40.
    ASSERT_TRUE(writePeripheral(bench, 2, {0x8C, 0x00, 0x40}));
    EXPECT_EQ(converter.registerValue(0x31), 2);
    // Three records in one transfer, which the converter must split every three bytes and log in
    // order.
    ASSERT_TRUE(writeAdc(bench, {{0x3A, 0x0810}, {0x3B, 0x0402}, {0x53, 4}}));
    EXPECT_EQ(converter.registerValue(0x3A), 0x0810);
    EXPECT_EQ(converter.registerValue(0x3B), 0x0402);
    EXPECT_EQ(converter.registerValue(0x53), 4);
    EXPECT_EQ(logged(converter),
              (std::vector<std::string>{"0x31 := 0x0002", "0x3A := 0x0810", "0x3B := 0x0402", "0x53 := 0x0004"}));

    // Part records and other targets are refused.
    EXPECT_FALSE(writePeripheral(bench, 2, {0x8C, 0x00}));
    EXPECT_EQ(logged(converter).back(), "refused: 2 bytes are no whole records");
    // The converter answers to target 2. The record for target 1 would set 0x31 to 8, so the 2
    // read next shows that nothing arrived.
    EXPECT_FALSE(writePeripheral(bench, 1, adcBytes({{0x31, 8}})));
    EXPECT_EQ(converter.registerValue(0x31), 2);
}

TEST(Vk7Converter, InitialisationMustMatchTheClockChipsMode) {
    struct Case {
        std::optional<int> clockMode;  // nothing: the chip is never programmed
        int converterMode;
        std::string why;
    };
    // Rows with equal modes expect no reason. In the others the converter is set up correctly for
    // its own mode, and only the comparison with the clock chip fails.
    const Case cases[] = {
        {0, 0, ""},
        {1, 1, ""},
        {3, 3, ""},
        {0, 1, "initialised for clock mode 1, the clock chip runs mode 0"},
        {3, 1, "initialised for clock mode 1, the clock chip runs mode 3"},
        {1, 2, "initialised for clock mode 2, the clock chip runs mode 1"},
        {std::nullopt, 0, "initialised for clock mode 0 without a sample clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clockMode.value_or(-1)) + " / " + std::to_string(c.converterMode));
        Vk7Bench bench;
        auto& converter = bench.vk7->converter();
        EXPECT_EQ(converter.whyNoSamples(), "not initialised");
        if (c.clockMode) {
            ASSERT_EQ(programClock(bench, *c.clockMode), "");
        }
        // True even for the mismatched rows: the reply reports the transfer, while the mismatch
        // shows only in whyNoSamples() and the log.
        ASSERT_TRUE(initAdc(bench, c.converterMode));
        EXPECT_EQ(converter.initialisedMode(), c.converterMode);
        EXPECT_EQ(converter.whyNoSamples(), c.why);
        EXPECT_EQ(logged(converter).back(),
                  c.why.empty() ? "initialised for clock mode " + std::to_string(c.converterMode)
                                : "no valid samples: " + c.why);
    }
}

TEST(Vk7Converter, SamplesStopWhenTheClockChangesUnderIt) {
    Vk7Bench bench;
    auto& converter = bench.vk7->converter();
    ASSERT_EQ(programClock(bench, 0), "");
    ASSERT_TRUE(initAdc(bench, 0));
    ASSERT_EQ(converter.whyNoSamples(), "");

    bench.i2cWrite(kVk7ClockChipAddress, {230, 0x10});
    EXPECT_EQ(converter.whyNoSamples(), "no sample clock from the clock chip");
    // The initialisation outlasts the pause of the clock: samples are valid again without a new
    // initAdc().
    bench.i2cWrite(kVk7ClockChipAddress, {230, 0});
    EXPECT_EQ(converter.whyNoSamples(), "");

    // Programming the clock again does not carry the converter along; it keeps mode 0 until
    // initAdc() runs for mode 3.
    ASSERT_EQ(programClock(bench, 3), "");
    EXPECT_EQ(converter.whyNoSamples(), "initialised for clock mode 0, the clock chip runs mode 3");
    ASSERT_TRUE(initAdc(bench, 3));
    EXPECT_EQ(converter.whyNoSamples(), "");

    // A mode register that names no mode.
    ASSERT_TRUE(writeAdc(bench, {{0x31, 3}, {0x0F, 0x0200}, {0x0F, 0}}));
    EXPECT_FALSE(converter.initialisedMode());
    EXPECT_EQ(converter.whyNoSamples(), "register 0x31 = 0x0003 names no clock mode");
}

TEST(Vk7Converter, CoresOfEachChannelByMode) {
    struct Case {
        int mode;
        std::vector<int> channel0;
        std::vector<int> channel1;
    };
    // Mode 0 gives all eight cores to channel 0 and none to channel 1. Mode 3 uses two cores for
    // each channel and leaves 2, 3, 6 and 7 idle.
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {1, {0, 1, 2, 3}, {4, 5, 6, 7}},
        {3, {0, 1}, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Vk7Bench bench;
        // Without an initialisation there is no mode to divide the cores by, so the list is empty.
        EXPECT_TRUE(bench.vk7->converter().coresOf(0).empty());
        ASSERT_EQ(programClock(bench, c.mode), "");
        ASSERT_TRUE(initAdc(bench, c.mode));
        EXPECT_EQ(bench.vk7->converter().coresOf(0), c.channel0);
        EXPECT_EQ(bench.vk7->converter().coresOf(1), c.channel1);
    }
}

TEST(Vk7Converter, ErrorsLieInsideTheTrimRangeAndCalibratedTrimsCancelThem) {
    // The trims come from this model but the gains from the bench's converter, so the test relies
    // on both holding the same errors.
    const auto model = Vk7ConverterModel::standard();
    Vk7Bench bench;
    auto& converter = bench.vk7->converter();
    for (int range = 0; range < kVk7VoltsRanges; ++range) {
        SCOPED_TRACE(range);
        const auto fine = calibratedTrims(model, range);
        ASSERT_TRUE(setAdcGain(bench, kVk7CoarseCentre, fine));
        for (int core = 0; core < 8; ++core) {
            // Trims reach 63 either way; staying within 40 leaves 23 steps, enough for the 16 that
            // the temperature test takes off.
            EXPECT_LE(std::abs(fine[core]), 40);
            // Each core's error is its own.
            if (core > 0) {
                EXPECT_NE(model.gainError[core][range], model.gainError[core - 1][range]);
            }
            EXPECT_EQ(converter.fineTrim(core), fine[core]);
            // Trims are whole steps, so rounding can leave up to half a step of error.
            EXPECT_NEAR(converter.coreGain(core, range), 1.0, 0.5 * kVk7FineStep);
        }
    }
}

TEST(Vk7Converter, FineAndCoarseStepsMoveTheGain) {
    struct Case {
        uint8_t coarse;
        int fine;
        double steps;  // the gain change, in fine steps, against the centre without fine trim
    };
    // The coarse value works in the opposite direction and one step of it is worth 25.6 fine
    // steps: centre + 2 with fine 10 gives 10 - 51.2 = -41.2. The rows for 0 and 63 put the centre
    // at 32.
    const Case cases[] = {
        {kVk7CoarseCentre, 1, 1.0},
        {kVk7CoarseCentre, 63, 63.0},
        {kVk7CoarseCentre, -1, -1.0},
        {kVk7CoarseCentre, -63, -63.0},
        {kVk7CoarseCentre - 1, 0, 25.6},
        {kVk7CoarseCentre + 2, 10, 10.0 - 51.2},
        {0, 0, 32 * 25.6},
        {63, 0, -31 * 25.6},
    };
    // One bench serves all rows, as each writes the coarse value and all eight trims and so leaves
    // nothing over from the row before.
    Vk7Bench bench;
    auto& converter = bench.vk7->converter();
    const auto& model = converter.model();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.coarse) + " / " + std::to_string(c.fine));
        ASSERT_TRUE(setAdcGain(bench, c.coarse, {c.fine, c.fine, c.fine, c.fine, c.fine, c.fine, c.fine, c.fine}));
        for (int core = 0; core < 8; ++core)
            EXPECT_NEAR(converter.coreGain(core, 4) - (1.0 + model.gainError[core][4]), c.steps * kVk7FineStep, 1e-12);
    }
    // The raw fine bytes of the negative half: 0x40 is -63, 0x7F is 0.
    ASSERT_TRUE(writeAdc(bench, {{0x34, 0x7F40}}));
    EXPECT_EQ(converter.fineTrim(0), -63);
    EXPECT_EQ(converter.fineTrim(1), 0);
}

TEST(Vk7Converter, GainDriftsWithTemperatureAndLoweredFineTrimsBringItBack) {
    const auto model = Vk7ConverterModel::standard();
    Vk7Bench bench;
    auto& converter = bench.vk7->converter();
    const int range = 6;
    auto fine = calibratedTrims(model, range);
    ASSERT_TRUE(setAdcGain(bench, kVk7CoarseCentre, fine));
    // The trims stay as they were, so each core keeps its rounding error of up to half a step and
    // all of them rise by the same drift.
    converter.setTemperature(model.calibrationTemperature + 10.0);
    for (int core = 0; core < 8; ++core)
        EXPECT_NEAR(converter.coreGain(core, range), 1.0 + 10.0 * model.gainDriftPerDegree, 0.5 * kVk7FineStep);

    // 1e-3 is 16.384 fine steps: each trim lowered by 16 leaves the cores within one step.
    for (int& trim : fine)
        trim -= 16;
    ASSERT_TRUE(setAdcGain(bench, kVk7CoarseCentre, fine));
    for (int core = 0; core < 8; ++core)
        EXPECT_NEAR(converter.coreGain(core, range), 1.0, kVk7FineStep);
}
