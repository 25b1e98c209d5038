// The emulated VK8 of vk8.ini measured through the C interface: the ladder of three RC sections at
// its four inputs, the sample clock in every converter mode, and where each trigger source puts the
// trigger. Each result is checked against the circuit, never against what the library wrote.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "emulator/vk8/vk8board.h"
#include "scenarioapi.h"
#include "sinefit.h"
#include "watchdog.h"

namespace modelapi::vk8measure {
namespace {

using Complex = std::complex<double>;

constexpr double kSourceVolts = 1.5;
constexpr double kSourceOhms = 50.0;
constexpr double kSectionOhms = 1e3;
constexpr double kShuntFarads = 159.155e-9;
constexpr double kInputOhms = 2e6;
constexpr uint64_t kRecord = 10000;

Emulator::ScenarioSource sineOf(double hertz) {
    Emulator::ScenarioSource source;
    source.amplitude = kSourceVolts;
    source.frequencyHz = hertz;
    source.sourceOhms = kSourceOhms;
    return source;
}

// The source off: the circuit rests at 0 V.
Emulator::ScenarioSource sourceOff() {
    Emulator::ScenarioSource source;
    source.wave = Emulator::ScenarioSource::Wave::Dc;
    return source;
}

// The terminal's peak volts: the ladder's input impedance with every node loaded by an input.
double terminalVolts(double hertz) {
    const Complex shunt = 1.0 / (Complex(0, 2 * std::numbers::pi * hertz * kShuntFarads) + 1.0 / kInputOhms);
    Complex z = shunt;
    for (int section = 0; section < 2; ++section)
        z = 1.0 / (1.0 / shunt + 1.0 / (kSectionOhms + z));
    const Complex terminal = 1.0 / (1.0 / kInputOhms + 1.0 / (kSectionOhms + z));
    return kSourceVolts * std::abs(terminal / (terminal + kSourceOhms));
}

// The component at a frequency, its phase taken at sample `origin`.
Complex phasor(const std::vector<float>& x, double hertz, double rate, double origin = 0.0) {
    Complex sum;
    for (std::size_t k = 0; k < x.size(); ++k)
        sum += static_cast<double>(x[k]) * std::polar(1.0, -2 * std::numbers::pi * hertz * (static_cast<double>(k) - origin) / rate);
    return 2.0 * sum / static_cast<double>(x.size());
}

class Vk8Measure : public ScenarioApi {
  protected:
    void SetUp() override {
        board = plug<Emulator::Vk8Board>(Marlix::Testing::shippedScenario("vk8.ini"));
        ASSERT_NE(board, nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
    }

    // The channels of the mask DC on the widest bandwidth, no trigger source; block mode unless
    // asked otherwise.
    void configure(uint8_t bits, uint8_t mask, double rate, const std::array<double, 4>& ranges = {2, 2, 2, 2},
                   uint32_t mode = kBlock) {
        ASSERT_EQ(ScpSetMeasureMode(scope, mode), mode);
        for (uint16_t ch = 0; ch < 4; ++ch) {
            const bool on = (mask >> ch & 1) != 0;
            ScpChSetEnabled(scope, ch, on ? 1 : 0);
            ScpChTrSetEnabled(scope, ch, 0);
            if (!on)
                continue;
            ScpChSetCoupling(scope, ch, MARLIX_COUPLING_DC_VOLTS);
            ScpChSetBandwidth(scope, ch, 1e12);
            ScpChSetRange(scope, ch, ranges[ch]);
        }
        for (uint16_t input = 0; input < DevTrGetInputCount(scope); ++input)
            DevTrInSetEnabled(scope, input, 0);
        ASSERT_EQ(ScpSetResolution(scope, bits), bits);
        ScpSetSampleFrequency(scope, rate);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecord), kRecord);
        ScpSetPreSampleRatio(scope, 0.0);
        // Hold off for all pre-samples.
        ScpSetTriggerHoldOffCount(scope, UINT64_MAX);
        ScpSetTriggerTimeOut(scope, 0.0);
    }

    void risingOnChannel0(double level, double hysteresis) {
        ScpChTrSetEnabled(scope, 0, 1);
        ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, 0, 0, level);
        ScpChTrSetHysteresis(scope, 0, 0, hysteresis);
    }

    std::vector<std::vector<float>> fetchAll(uint8_t mask) {
        std::vector<std::vector<float>> data(4);
        std::array<float*, 4> buffers{};
        for (uint16_t ch = 0; ch < 4; ++ch)
            if ((mask >> ch & 1) != 0) {
                data[ch].resize(kRecord);
                buffers[ch] = data[ch].data();
            }
        EXPECT_EQ(ScpGetData(scope, buffers.data(), 4, 0, kRecord), kRecord) << LibGetLastStatusStr();
        return data;
    }

    std::shared_ptr<Emulator::Vk8Board> board;
};

// Block mode triggered on channel 0, and a stream's first record, whose channels come interleaved
// in the order of its slots, of all four channels and of three: the same ratios either way.
TEST_F(Vk8Measure, LadderRatiosAmplitudeAndTriggerPoint) {
    struct Row {
        uint32_t mode;
        uint8_t mask;
    };
    withWatchdog("ladder", kHangLimit, [&] {
        for (const Row row : {Row{kBlock, 0xF}, Row{kStream, 0xF}, Row{kStream, 0xB}}) {
            const bool stream = row.mode == kStream;
            SCOPED_TRACE(std::string(stream ? "stream" : "block") + " of mask " + std::to_string(row.mask));
            configure(14, row.mask, 1e6, {2, 0.8, 0.4, 0.4}, row.mode);
            if (!stream) {
                ScpSetPreSampleRatio(scope, 0.5);
                ScpSetTriggerTimeOut(scope, 0.1);
                risingOnChannel0(0.5, 0.05);
            }
            ASSERT_TRUE(measure()) << LibGetLastStatusStr();
            const auto log = board->setUpLog();
            ASSERT_TRUE(log.back().reading) << log.back().refusal;
            EXPECT_EQ(log.back().reading->stream, stream);
            if (!stream) {
                EXPECT_FALSE(ScpIsTimeOutTriggered(scope));
                EXPECT_GE(ScpGetValidPreSampleCount(scope), kRecord / 2);
            }
            const auto data = fetchAll(row.mask);
            if (stream) {
                EXPECT_TRUE(ScpStop(scope)) << LibGetLastStatusStr();
            }
            const Complex reference = phasor(data[0], 1e3, 1e6);
            EXPECT_NEAR(std::abs(reference), 1.4537, 1.4537e-3);
            struct Expected {
                double decibels;
                double degrees;
            };
            const std::array<Expected, 3> expected{{{-6.5865, -38.650}, {-13.1194, -83.636}, {-16.1319, -128.621}}};
            for (std::size_t ch = 1; ch < 4; ++ch) {
                if ((row.mask >> ch & 1) == 0)
                    continue;
                const Complex ratio = phasor(data[ch], 1e3, 1e6) / reference;
                EXPECT_NEAR(20 * std::log10(std::abs(ratio)), expected[ch - 1].decibels, 0.01) << "channel " << ch;
                EXPECT_NEAR(std::arg(ratio) * 180 / std::numbers::pi, expected[ch - 1].degrees, 0.05) << "channel " << ch;
            }
            if (stream)
                continue;
            const auto crossing = crossingNear(data[0], kRecord / 2);
            ASSERT_TRUE(crossing.has_value());
            EXPECT_NEAR(*crossing, kRecord / 2.0, 2.0) << "within the granule of four channels";
        }
    });
}

TEST_F(Vk8Measure, SampleFrequencyInEveryConverterMode) {
    struct Case {
        uint8_t bits;
        uint8_t mask;
        double rate;
        double sourceHertz;
    };
    // Modes 0, 2, 3, 4 and 5 at 14 and 16 bits, grouped so that each mode settles once.
    const std::array<Case, 6> cases{{{8, 0x1, 1e9, 1e6},
                                     {8, 0xF, 2e8, 1e6},
                                     {12, 0x1, 5e8, 1e6},
                                     {12, 0x3, 2e8, 1e6},
                                     {14, 0xF, 1e6, 1e3},
                                     {16, 0xF, 6.25e6 / 64, 1e3}}};
    withWatchdog("modes", kHangLimit, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.bits) + " bits at " + std::to_string(c.rate));
            board->setSource(sineOf(c.sourceHertz));
            configure(c.bits, c.mask, c.rate);
            EXPECT_DOUBLE_EQ(ScpGetSampleFrequency(scope), c.rate);
            ASSERT_TRUE(measure()) << LibGetLastStatusStr();
            const auto data = fetchAll(c.mask);
            const SineFit fit = leastSquaresSine(data[0], c.rate);
            EXPECT_NEAR(fit.hertz / c.sourceHertz, 1.0, 1e-5);
            const double terminal = terminalVolts(c.sourceHertz);
            EXPECT_NEAR(fit.amplitude / terminal, 1.0, c.bits == 8 ? 1e-2 : 1e-3);
        }
    });
}

TEST_F(Vk8Measure, TriggerSources) {
    withWatchdog("triggers", kHangLimit, [&] {
        // "EXT 1" at a known instant: the record's pre-samples end there, at 14 bits with four
        // channels and at 8 bits with one.
        struct ExternalCase {
            uint8_t bits;
            uint8_t mask;
            double rate;
            double sourceHertz;
        };
        for (const ExternalCase& c : {ExternalCase{14, 0xF, 1e6, 1e3}, ExternalCase{8, 0x1, 1e9, 1e6}}) {
            SCOPED_TRACE(std::to_string(c.bits) + " bits");
            board->setSource(sineOf(c.sourceHertz));
            configure(c.bits, c.mask, c.rate);
            ScpSetPreSampleRatio(scope, 0.5);
            ScpSetTriggerTimeOut(scope, -1.0);
            ASSERT_EQ(DevTrInSetEnabled(scope, 0, 1), 1) << LibGetLastStatusStr();
            DevTrInSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
            ASSERT_NE(ScpStart(scope), 0) << LibGetLastStatusStr();
            const double instant = board->now() + 0.05;
            board->fireExternal(0, instant);
            ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << LibGetLastStatusStr();
            EXPECT_TRUE(ScpTrInIsTriggered(scope, 0));
            const auto data = fetchAll(c.mask);
            // The circuit's terminal over the same samples, with the trigger instant at kRecord / 2.
            std::vector<double> times(kRecord);
            for (std::size_t k = 0; k < kRecord; ++k)
                times[k] = instant + (static_cast<double>(k) - kRecord / 2.0) / c.rate;
            std::vector<float> terminal(kRecord);
            const auto voltages = board->path().voltagesAt(times);
            for (std::size_t k = 0; k < kRecord; ++k)
                terminal[k] = static_cast<float>(voltages[k][0]);
            const double lag = std::arg(phasor(data[0], c.sourceHertz, c.rate, kRecord / 2.0) /
                                        phasor(terminal, c.sourceHertz, c.rate, kRecord / 2.0));
            EXPECT_LT(std::abs(lag / (2 * std::numbers::pi * c.sourceHertz) * c.rate), 1.0) << "samples off";
            DevTrInSetEnabled(scope, 0, 0);
        }

        // The source off: a time-out ends the wait, or a forced trigger when there is none; the
        // rising trigger whose reset threshold lies below the range never arms on 0 V.
        board->setSource(sourceOff());
        struct WaitCase {
            const char* what;
            double level;
            double hysteresis;
            double timeOut;
            bool force;
        };
        for (const WaitCase c : {WaitCase{"time-out", 0.5, 0.05, 0.01, false}, WaitCase{"forced", 0.5, 0.05, -1.0, true},
                                 WaitCase{"clamped threshold", 0.02, 0.1, 0.01, false}}) {
            SCOPED_TRACE(c.what);
            configure(14, 0xF, 1e6);
            ScpSetTriggerTimeOut(scope, c.timeOut);
            risingOnChannel0(c.level, c.hysteresis);
            ASSERT_NE(ScpStart(scope), 0) << LibGetLastStatusStr();
            if (c.force) {
                // Long enough that only the forced trigger can end it.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_FALSE(ScpIsDataReady(scope));
                EXPECT_TRUE(ScpForceTrigger(scope)) << LibGetLastStatusStr();
            }
            ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << LibGetLastStatusStr();
            EXPECT_EQ(ScpIsTimeOutTriggered(scope), c.force ? 0 : 1);
            EXPECT_EQ(ScpIsForceTriggered(scope), c.force ? 1 : 0);
        }
    });
}

}  // namespace
}  // namespace modelapi::vk8measure
