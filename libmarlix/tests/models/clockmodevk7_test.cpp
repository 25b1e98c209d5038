/*
 * Checks how the VK7 picks its clock mode, corrects gain for temperature and refuses gain words
 * for modes it has no calibration for. The functions are called directly on settings and
 * calibration structures filled in here, with no emulated device. Expected modes come from a table
 * of resolution, rate and channels, while the factors are worked out by hand from the
 * coefficients.
 */
#include "models/vk7/clockmodevk7.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Marlix;

namespace {

TEST(ClockModeVK7, ResolutionChannelsAndRateChooseTheMode) {
    const struct {
        std::uint8_t bits;
        double frequency;
        bool channel1;
        bool connectionTest;
        // The mode the clock is in before the call. The connection test rows depend on it.
        std::uint32_t current;
        std::uint32_t mode;
    } cases[] = {
        {16, 500e6, false, false, 0, 3},
        {14, 1e3, true, false, 0, 3},
        {12, 200.1e6, false, false, 3, 0},
        {12, 200e6, false, false, 0, 1},
        {8, 100.1e6, true, false, 0, 1},
        {8, 300e6, true, false, 0, 1},       // mode 0 never serves channel 1
        {12, 200e6 / 251, true, false, 0, 1},  // 200 MHz divides closer
        {12, 1e6, true, false, 0, 3},        // both divide exactly: the tie goes to 100 MHz
        {12, 100e6 / 3, false, false, 0, 1},
        // The connection test stays where the clock is, except mode 0 with channel 1.
        {16, 1e6, true, true, 0, 1},
        {16, 1e6, false, true, 0, 0},
        {8, 500e6, true, true, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.bits} << " bits at " << c.frequency << (c.channel1 ? " with" : " without")
                                        << " channel 1" << (c.connectionTest ? ", connection test" : ""));
        // The settings hold pointers to these two, so they must live until the call below has
        // returned.
        OscilloscopeChannelSettings ch0, ch1;
        ch0.enabled = true;
        ch1.enabled = c.channel1;
        OscilloscopeSettings settings;
        settings.resolution = c.bits;
        settings.sampleFrequency = c.frequency;
        settings.connectionTest = c.connectionTest;
        settings.channelSettings = {&ch0, &ch1};
        EXPECT_EQ(clockModeVK7(settings, c.current), c.mode);
    }
}

TEST(ClockModeVK7, TemperatureFactors) {
    OscilloscopeCalibrationVK7 cal;
    // The calibration temperature is stored in 1/256 degree, so this is 25 °C.
    cal.calibrationTemperature = 25 * 256;
    // The mode is the index: at 35 °C mode 1 gives 1 - 10 * 1e-4 = 0.999, and at 15 °C mode 3
    // gives 1 + 10 * 2e-4 = 1.002.
    cal.channels[0].temperatureCoefficients = {0, 1e-4, 0, 2e-4};
    cal.channels[1].temperatureCoefficients = {0, -1e-4, 0, 0};
    auto f = temperatureFactorsVK7(cal, 1, 35.0);
    EXPECT_NEAR(f[0], 0.999, 1e-12);
    EXPECT_NEAR(f[1], 1.001, 1e-12);
    f = temperatureFactorsVK7(cal, 3, 15.0);
    EXPECT_NEAR(f[0], 1.002, 1e-12);
    // Without either temperature there is nothing to correct.
    f = temperatureFactorsVK7(cal, 1, std::nan(""));
    EXPECT_EQ(f, (std::array<double, 2>{1.0, 1.0}));
    // The smallest 16-bit value marks a calibration temperature that is not there.
    cal.calibrationTemperature = INT16_MIN;
    f = temperatureFactorsVK7(cal, 1, 35.0);
    EXPECT_EQ(f, (std::array<double, 2>{1.0, 1.0}));
}

TEST(ClockModeVK7, GainWordsOnlyForCalibratedModes) {
    OscilloscopeCalibrationVK7 cal;
    std::array<std::uint32_t, 2> words{};
    for (std::uint32_t mode : {2u, 4u})
        EXPECT_THROW(applyGainWordVK7(cal, mode, 0, 0, words), std::runtime_error) << mode;
    // Mode 1 is accepted, so this exception comes from the index 9 and has a different type.
    EXPECT_THROW(applyGainWordVK7(cal, 1, 0, 9, words), std::out_of_range);
}

}  // namespace
