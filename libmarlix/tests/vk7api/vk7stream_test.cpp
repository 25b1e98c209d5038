// Stream-mode measurements of the emulated VK7 through the exported functions: the generator wired
// straight to both inputs, read back from the driver's stream blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vk7api/vk7apibench.h"

namespace vk7api {
namespace {

using namespace std::chrono_literals;

constexpr double kStreamRate = 1e6;
constexpr uint64_t kStreamLength = 100000;  // 100 periods of 1 kHz

// The peak the emulated inputs carry: their largest magnitude over one period, finely sampled.
double inputPeak(const Emulator::ScenarioVk7& vk7, int channel, double hertz) {
    double peak = 0.0;
    const double t0 = vk7.now();
    for (int k = 0; k < 20000; ++k)
        peak = std::max(peak, std::abs(vk7.inputsAt(t0 + k / (20000.0 * hertz))[channel]));
    return peak;
}

TEST_F(Vk7Api, AStreamMeasuresTheSineOnBothChannels) {
    withWatchdog("stream at 1 MHz", 300s, [this] {
        plug(shippedScenario("vk7.ini"));
        EXPECT_EQ(ScpGetMeasureModes(scope), kStream | kBlock);
        play(2.0, 1000.0);
        const double hertz = GenGetFrequency(generator);
        setUp(kStream, 14, kStreamRate, kStreamLength);
        ASSERT_EQ(ScpGetMeasureMode(scope), kStream);
        ASSERT_EQ(ScpGetSampleFrequency(scope), kStreamRate);
        ASSERT_EQ(ScpGetRecordLength(scope), kStreamLength);
        ASSERT_TRUE(measure());
        const auto data = fetch(kStreamLength);
        EXPECT_EQ(ScpStop(scope), 1);
        for (int ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch);
            const SineFit fit = fitSine(data[ch], kStreamRate);
            EXPECT_NEAR(fit.hertz / hertz, 1.0, 1e-5);
            EXPECT_NEAR(fit.amplitude / inputPeak(*vk7, ch, hertz), 1.0, 1e-3);
        }
    });
}

// The stream owns the instrument's transfers: while it runs the generator refuses changes and keeps
// playing what it played; once the stream stops the generator takes them again.
TEST_F(Vk7Api, AStreamHandsTheGeneratorBackWhenItStops) {
    withWatchdog("stream and generator", 300s, [this] {
        plug(shippedScenario("vk7.ini"));
        play(2.0, 1000.0);
        setUp(kStream, 14, kStreamRate, kStreamLength);
        ASSERT_TRUE(measure());
        EXPECT_EQ(GenIsControllable(generator), 0);
        GenSetFrequency(generator, 2000.0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_CONTROLLABLE);
        EXPECT_DOUBLE_EQ(GenGetFrequency(generator), 1000.0);
        EXPECT_NEAR(fitSine(fetch(kStreamLength)[0], kStreamRate).hertz / 1000.0, 1.0, 1e-5);
        EXPECT_EQ(ScpStop(scope), 1);

        EXPECT_EQ(GenIsControllable(generator), 1);
        for (const double hertz : {2000.0, 500.0}) {
            SCOPED_TRACE(hertz);
            GenSetFrequency(generator, hertz);
            EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
            EXPECT_DOUBLE_EQ(GenGetFrequency(generator), hertz);
            setUp(kBlock, 14, kStreamRate, kStreamLength);
            ASSERT_TRUE(measure());
            EXPECT_NEAR(fitSine(fetch(kStreamLength)[0], kStreamRate).hertz / hertz, 1.0, 1e-5);
            // A stream again between the changes.
            setUp(kStream, 14, kStreamRate, kStreamLength);
            ASSERT_TRUE(measure());
            EXPECT_EQ(ScpStop(scope), 1);
        }
    });
}

}  // namespace
}  // namespace vk7api
