// The oscilloscope verification classes of the FX2 models other than the VK7.
#include "models/lq930/hardwareoscilloscopeverifylq930.h"
#include "models/rn4/hardwareoscilloscopeverifyrn4.h"
#include "models/vk1/hardwareoscilloscopeverifyvk1.h"
#include "models/vk2/hardwareoscilloscopeverifyvk2.h"
#include "modelcapabilities.h"
#include "timingexpectations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Marlix;
using namespace Marlix::ModelTests;

namespace {

// One request and the frequency it must be turned into. An expected 0.0 means that the mode or
// resolution is not supported.
struct SampleFrequencyCase {
    std::uint32_t mode;
    std::uint8_t resolution;
    double request;
    double expected;
};

// Takes the abstract base, so one helper serves the verification classes of all four models.
void expectSampleFrequencies(const AbstractHardwareOscilloscopeVerify& verify,
                             const std::vector<SampleFrequencyCase>& cases) {
    for (const auto& c : cases) {
        // Compares to within a few units in the last place, so the tables give inexact frequencies
        // as quotients such as 100e6 / 3 and not as rounded decimals.
        EXPECT_DOUBLE_EQ(verify.verifySampleFrequency(c.request, c.mode, c.resolution, kChannel0), c.expected)
            << c.request << " in mode " << c.mode << " at " << int{c.resolution} << " bits";
    }
}

// The FX2 steps of 10 ms up to 655.35 s.
const std::vector<TimingCase> kFx2TimeOuts{
    {1234.567, kMeasureModeBlock, 1e6, 655.35},
    {0.004, kMeasureModeBlock, 1e6, 0.0},
    {0.126, kMeasureModeBlock, 1e6, 0.13},
    {-1.0, kMeasureModeBlock, 1e6, -1.0},
    {2.0, kMeasureModeStream, 1e6, 0.0},
};

// Time-outs of whole samples, up to 2^32 - 1 of them.
const std::vector<TimingCase> kSampleTimeOuts{
    {2.5 / 1048576, kMeasureModeBlock, 1048576, 3 / 1048576.0},  // half a sample rounds up
    {1000.0, kMeasureModeBlock, 25e6, 4294967295 / 25e6},
    {1.0, kMeasureModeBlock, 25e6, 1.0},
    {1234.567, kMeasureModeBlock, 1e6, 1234.567},  // beyond the FX2 steps
    {1e-9, kMeasureModeBlock, 25e6, 0.0},
    {-1.0, kMeasureModeBlock, 25e6, -1.0},
    {-5.0, kMeasureModeBlock, 25e6, 0.0},
    {2.0, kMeasureModeStream, 25e6, 0.0},
    {2.0, kMeasureModeBlock, 0.0, 0.0},
};

// Only block mode is bound by the memory, 262144 samples at 8 bits and 131072 at 12 or 16. The
// stream case keeps its 300000, and a length of 0 is raised to one sample.
TEST(OscilloscopeVerifyVK1, BlockMemoryHalvesAbove8Bits) {
    const VerifyOn<HardwareOscilloscopeVerifyVK1, OscilloscopeInfo> verify(fillVK1Oscilloscope);
    const struct {
        std::uint64_t length;
        std::uint32_t mode;
        std::uint8_t resolution;
        std::uint64_t expected;
    } cases[] = {
        {300000, kMeasureModeBlock, 8, 262144},  {300000, kMeasureModeBlock, 12, 131072},
        {300000, kMeasureModeBlock, 16, 131072}, {100000, kMeasureModeBlock, 16, 100000},
        {300000, kMeasureModeStream, 16, 300000}, {0, kMeasureModeBlock, 12, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verify->verifyRecordLength(c.length, c.mode, c.resolution, kBothChannels), c.expected)
            << c.length << " in mode " << c.mode << " at " << int{c.resolution} << " bits";
    }
}

// Requests are moved to a frequency the clock can produce, which may lie above them: 3 MHz becomes
// 3.125 MHz. The 0.1 Hz request ends just above 1 Hz, at 19531.25 / 19531.
TEST(OscilloscopeVerifyVK1, SampleFrequencyOfTheLimitsThenTheClock) {
    const VerifyOn<HardwareOscilloscopeVerifyVK1, OscilloscopeInfo> verify(fillVK1Oscilloscope);
    expectSampleFrequencies(*verify, {
                                         {kMeasureModeBlock, 12, 3e6, 3.125e6},
                                         {kMeasureModeBlock, 12, 12.5e6, 12.5e6},
                                         {kMeasureModeBlock, 8, 200e6, 100e6},
                                         {kMeasureModeBlock, 16, 100e3, 97656.25},
                                         // The first clock's counter wraps at 16 bits; a slower clock wins.
                                         {kMeasureModeBlock, 12, 0.1, 19531.25 / 19531},
                                         {kMeasureModeStream, 12, 1e6, 10000},
                                         {kMeasureModeBlock, 10, 1e6, 0.0},  // no such resolution
                                         {2, 12, 1e6, 0.0},                  // no such mode
                                     });
    // Time-outs are rounded to the nearest 10 ms, so 0.126 s becomes 0.13 s and 4 ms becomes 0.
    // The value -1 passes through unchanged, and a stream gets no time-out.
    expectTimeOuts(*verify, kFx2TimeOuts);
}

// Even a request that divides the clock exactly can move: at 14 bits 1 MHz becomes 100 MHz / 96,
// about 1.042 MHz, and not 100 MHz / 100.
TEST(OscilloscopeVerifyVK2, SampleFrequencyAndTimeOutInWholeSamples) {
    const VerifyOn<HardwareOscilloscopeVerifyVK2, OscilloscopeInfo> verify(fillVK2Oscilloscope);
    expectSampleFrequencies(*verify, {
                                         {kMeasureModeBlock, 12, 30e6, 25e6},
                                         {kMeasureModeBlock, 12, 100e6, 50e6},
                                         {kMeasureModeBlock, 14, 1e6, 100e6 / 96},
                                         {kMeasureModeStream, 12, 1e6, 500e3},
                                         {kMeasureModeBlock, 8, 1e6, 0.0},
                                     });
    // The limit in seconds depends on the sample frequency: at 25 MHz, 2^32 - 1 samples last about
    // 171.8 s, so 1000 s is cut to that. Only -1 is kept as a negative value, while -5 becomes 0.
    // A frequency of 0 gives 0, so it must not lead to a division by zero.
    expectTimeOuts(*verify, kSampleTimeOuts);
}

// The period is rounded, not the frequency. 30 MHz asks for 3.33 clocks and gets 3, while 40 MHz
// asks for 2.5 and gets 3 as well, so both end at 33.3 MHz. A request of 0 must not divide by zero
// and gets the longest period, 2^30 clocks. Streaming stops at 10 MHz.
TEST(OscilloscopeVerifyRN4, SamplePeriodsOfWhole10nsClocks) {
    const VerifyOn<HardwareOscilloscopeVerifyRN4, OscilloscopeInfo> verify(fillRN4Oscilloscope);
    expectSampleFrequencies(*verify, {
                                         {kMeasureModeBlock, 10, 30e6, 100e6 / 3},
                                         {kMeasureModeBlock, 10, 40e6, 100e6 / 3},  // 2.5 clocks round up
                                         {kMeasureModeBlock, 10, 200e6, 100e6},
                                         {kMeasureModeBlock, 10, 1e3, 1e3},
                                         {kMeasureModeBlock, 10, 0.0, 100e6 / 1073741824.0},
                                         {kMeasureModeStream, 10, 30e6, 10e6},
                                         {kMeasureModeBlock, 12, 1e6, 0.0},
                                     });
    expectTimeOuts(*verify, kSampleTimeOuts);
}

// 100 kHz is no whole fraction of 250 kHz, so it needs the other clock. For 90 kHz the third of
// 250 kHz, 83.3 kHz, is nearer than 100 kHz and is chosen. Requests outside the limits end at 250
// kHz or 1 Hz.
TEST(OscilloscopeVerifyLQ930, SampleFrequencyOfTwoBaseClocks) {
    const VerifyOn<HardwareOscilloscopeVerifyLQ930, OscilloscopeInfo> verify(fillLQ930Oscilloscope);
    expectSampleFrequencies(*verify, {
                                         {kMeasureModeStream, 16, 100e3, 100e3},
                                         {kMeasureModeStream, 16, 125e3, 125e3},
                                         {kMeasureModeStream, 16, 90e3, 250e3 / 3},
                                         {kMeasureModeStream, 16, 500e3, 250e3},
                                         {kMeasureModeStream, 16, 0.5, 1.0},
                                         {kMeasureModeBlock, 16, 100e3, 0.0},  // streams only
                                     });
    expectTimeOuts(*verify, kFx2TimeOuts);
}

TEST(OscilloscopeVerifyLQ930, StreamRecordsKeepOneSample) {
    // Not const, unlike the other tests, because the info is changed after construction. The
    // verification has to read it at the time of the call for the change to count.
    VerifyOn<HardwareOscilloscopeVerifyLQ930, OscilloscopeInfo> verify(fillLQ930Oscilloscope);
    EXPECT_EQ(verify->verifyRecordLength(5000, kMeasureModeStream, 16, kChannel0), 5000u);
    EXPECT_EQ(verify->verifyRecordLength(0, kMeasureModeStream, 16, kChannel0), 1u);
    // A driver buffer too small for even one sample twice.
    verify.info.streamBufferSize = 3;
    EXPECT_EQ(verify->verifyRecordLength(5000, kMeasureModeStream, 16, kChannel0), 1u);
    // An unknown mode answers 0, which the minimum of one sample must not hide.
    EXPECT_EQ(verify->verifyRecordLength(5000, 2, 16, kChannel0), 0u);
}

}  // namespace
