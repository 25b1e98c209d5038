// Physical results of the discovered VK7 through the oscilloscope and generator front objects: the
// generator plays into both inputs, the oscilloscope measures what the emulator puts at them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

#include "core/oscilloscopechannel.h"
#include "models/vk7discovered.h"
#include "periodfit.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

// Measures the emulated VK7 end to end: its generator feeds both oscilloscope inputs, and the
// records are compared with what the emulator puts there. PhysicalBench opens both front objects;
// a test calls play() for a signal, block() for the measurement, then sets a trigger source if it
// needs one, and starts and fetches. block() switches the trigger sources off, so a source has to
// be set after it. The free functions take amplitude, phase, crossings and means out of a record,
// and each test runs under a watchdog.
constexpr double kSixteenBitRate = 6.25e6 / 6;
constexpr uint32_t kGeneratorNewPeriod = 5;

class PhysicalBench : public DiscoveredVk7 {
  public:
    explicit PhysicalBench(bool noise = true)
        : DiscoveredVk7(shippedScenario("vk7.ini", [noise](Emulator::Scenario& s) {
              Emulator::ScenarioInstrument& vk7 = s.instruments.at(0);
              // The scenario's knobs are copied, changed and put back as a new object instead of
              // being edited in place.
              auto knobs = std::make_shared<Emulator::Vk7ScenarioKnobs>(*vk7.keys<Emulator::Vk7ScenarioKnobs>());
              knobs->noise = noise;
              vk7.modelKeys = std::move(knobs);
          })) {
        openOscilloscope();
        openGenerator();
    }

    void play(uint32_t signalType, double amplitude, double hertz, double offset = 0.0) {
        generator->setSignalType(signalType);
        // For DC the amplitude and frequency arguments are ignored; the offset alone gives the
        // level.
        if (signalType != kSignalTypeDC) {
            generator->setAmplitude(amplitude);
            generator->setFrequency(hertz);
        }
        generator->setOffset(offset);
        generator->setOutputOn(true);
        ASSERT_TRUE(generator->start());
    }

    // Block mode, the given channels on at range and coupling, no trigger source yet.
    void block(uint8_t bits, double frequency, uint64_t length, std::array<bool, 2> enabled, double range = 4.0,
               uint32_t coupling = 0) {
        scope->setMeasureMode(kMeasureModeBlock);
        for (uint16_t ch = 0; ch < 2; ++ch) {
            OscilloscopeChannel& channel = *scope->getChannel(ch);
            channel.setEnabled(enabled[ch]);
            channel.setCoupling(coupling);
            channel.setRange(range, true);
        }
        scope->setResolution(bits);
        scope->setSampleFrequency(frequency);
        scope->setRecordLength(length);
        scope->setSegmentCount(1);
        scope->setPreSampleRatio(0.0);
        // Tests without a trigger source rely on this time-out of 0.1 s to get a record at all.
        scope->setTriggerTimeOut(0.1);
        // Tests call block() again on the same bench, so sources enabled for an earlier
        // measurement have to go. The channels are asked whether they have a trigger before it is
        // switched off.
        for (uint16_t ch = 0; ch < 2; ++ch) {
            if (scope->getChannel(ch)->isTriggerAvailable())
                scope->getChannel(ch)->setTriggerEnabled(false);
        }
        const TriggerInputs& inputs = *scope;
        for (uint16_t i = 0; i < inputs.getCount(); ++i)
            inputs.getInput(i)->setEnabled(false);
    }
    void risingEdgeOnChannel1() {
        OscilloscopeChannel& channel = *scope->getChannel(0);
        channel.setTriggerKind(0);
        // The level is relative to the range: 0.5 is its middle, 0 V, which is where the tests
        // look for the crossing.
        channel.setTriggerLevel(0, 0.5);
        channel.setTriggerHysteresis(0, 0.02);
        channel.setTriggerEnabled(true);
    }

    void start() {
        scope->startMeasurement();
        ASSERT_TRUE(waitForData()) << "no data ready";
    }
    // Both vectors get their full length before their addresses are passed on. A channel that is
    // off still has its vector, so the caller should use only the channels it enabled.
    std::array<std::vector<float>, 2> fetch(uint64_t length) {
        std::array<std::vector<float>, 2> data{std::vector<float>(length), std::vector<float>(length)};
        float* buffers[2] = {data[0].data(), data[1].data()};
        const uint64_t got = scope->getData(buffers, 2, 0, length);
        EXPECT_EQ(got, length);
        return data;
    }
    std::array<std::vector<float>, 2> measure() {
        start();
        return fetch(scope->getRecordLength());
    }
    // Code has to match the resolution's raw type: uint16_t at 16 bits, uint8_t at 8. The other
    // channel's buffer stays null, since only one is wanted.
    template <typename Code>
    std::vector<Code> measureRaw(uint16_t ch) {
        start();
        std::vector<Code> codes(scope->getRecordLength());
        void* buffers[2] = {nullptr, nullptr};
        buffers[ch] = codes.data();
        EXPECT_EQ(scope->getDataRaw(buffers, 2, 0, codes.size()), codes.size());
        return codes;
    }

    // The emulated times of the next record's samples, from where the instrument found its trigger.
    std::vector<double> recordInstants() {
        // The last entry of the set-up log is the time from which samples are counted, so this may
        // be called only after start(), and before another measurement adds to the log.
        const double t0 = vk7->setUpLog().back().time;
        const auto starts = vk7->segmentStarts();
        const double rate = scope->getSampleFrequency();
        // Counts from t0 to the record's first sample: the segment's start plus the trigger
        // position, less the valid pre-samples. Both sides are turned into double first, so the
        // difference can't wrap. At 6.25e6 / 6 Hz one sample is 0.96 us, so a first of 100 lies 96
        // us after t0.
        const auto first = static_cast<double>(starts.at(0) + scope->hardwareOscilloscope().getTriggerPosition()) -
                           static_cast<double>(scope->getValidPreSampleCount());
        std::vector<double> instants(scope->getRecordLength());
        for (std::size_t k = 0; k < instants.size(); ++k)
            instants[k] = t0 + (first + static_cast<double>(k)) / rate;
        return instants;
    }
};

// The record's component at a frequency, as a complex peak amplitude.
template <typename Samples>
std::complex<double> bin(const Samples& x, double hertz, double rate) {
    std::complex<double> sum;
    for (std::size_t k = 0; k < x.size(); ++k)
        sum += static_cast<double>(x[k]) * std::polar(1.0, -2.0 * std::numbers::pi * hertz * static_cast<double>(k) / rate);
    // The factor 2 makes this a peak amplitude. It is exact when the record holds whole periods:
    // 9375 samples at 6.25e6 / 6 Hz last 9 ms, nine periods of 1 kHz, so offset and mirror terms
    // cancel.
    return 2.0 * sum / static_cast<double>(x.size());
}

// Rising crossings of level, interpolated; a record that starts above it after a rise has its
// crossing extrapolated before sample 0. Hysteresis keeps noise from counting twice.
std::vector<double> risingCrossings(const std::vector<float>& x, double level, double hysteresis) {
    std::vector<double> found;
    // The line through the first two samples is followed backwards: with level 0, x[0] = 0.02 and
    // x[1] = 0.03 the crossing is at -2. A trigger just before the first sample is found this way
    // instead of being missed.
    if (x.size() > 1 && x[0] >= level && x[0] < level + hysteresis && x[1] > x[0])
        found.push_back(-(x[0] - level) / (x[1] - x[0]));
    // A record that starts below the level may count its first rise at once; after that the signal
    // has to fall below level - hysteresis again.
    bool armed = !x.empty() && x[0] < level;
    for (std::size_t k = 1; k < x.size(); ++k) {
        if (x[k] < level - hysteresis)
            armed = true;
        if (armed && x[k - 1] < level && x[k] >= level) {
            // The position between the two samples is linear: from -0.01 to 0.03 across level 0 it
            // is a quarter past k - 1.
            found.push_back(static_cast<double>(k - 1) + (level - x[k - 1]) / (x[k] - x[k - 1]));
            armed = false;
        }
    }
    return found;
}

double nearest(const std::vector<double>& values, double target) {
    // Without any crossing the result is 1e300, so the caller's comparison fails instead of
    // reading an empty list.
    double best = 1e300;
    for (const double v : values)
        if (std::abs(v - target) < std::abs(best - target))
            best = v;
    return best;
}

double mean(const auto& x) {
    // The start value 0.0 makes the sum a double, so integer codes don't overflow and floats keep
    // their precision.
    return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

TEST(Vk7Physical, ChannelTriggerPlacesTheCrossingAtThePreSampleRatio) {
    withWatchdog("trigger positions", 120s, [] {
        PhysicalBench bench;
        bench.play(kSignalTypeSine, 2.0, 1000.0);
        bench.block(16, kSixteenBitRate, 9375, {true, true});
        bench.risingEdgeOnChannel1();
        for (const double ratio : {0.0, 0.5}) {
            SCOPED_TRACE(ratio);
            bench.scope->setPreSampleRatio(ratio);
            const auto data = bench.measure();
            // Half of 9375 is 4687.5, taken as 4688. One period is about 1042 samples, so a
            // tolerance of 4 can't be met by a neighbouring period's crossing.
            const double expected = ratio == 0.0 ? 0.0 : 4688.0;
            EXPECT_NEAR(nearest(risingCrossings(data[0], 0.0, 0.05), expected), expected, 4.0);
        }
    });
}

TEST(Vk7Physical, AmplitudeAndPhaseOfBothChannelsMatchTheInputs) {
    withWatchdog("single-bin amplitude", 120s, [] {
        PhysicalBench bench;
        bench.play(kSignalTypeSine, 2.0, 1000.0);
        bench.block(16, kSixteenBitRate, 9375, {true, true});
        bench.risingEdgeOnChannel1();
        bench.start();
        // The instants are worked out between start and fetch, while the log and segment starts
        // still belong to this record.
        const std::vector<double> instants = bench.recordInstants();
        const auto data = bench.fetch(instants.size());
        const double hertz = bench.generator->getFrequency();
        const double rate = bench.scope->getSampleFrequency();

        std::array<std::complex<double>, 2> measured;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            std::vector<double> input(instants.size());
            for (std::size_t k = 0; k < instants.size(); ++k)
                input[k] = bench.vk7->inputsAt(instants[k])[ch];
            // The reference is the emulator's own input at the same instants, put through the same
            // bin, so any error of the method falls on both sides alike.
            const std::complex<double> reference = bin(input, hertz, rate);
            measured[ch] = bin(data[ch], hertz, rate);
            // Guards the reference itself: a 2 V peak is 1.414 V RMS, so an input that isn't
            // driven can't pass.
            EXPECT_NEAR(std::abs(reference) / std::sqrt(2.0), std::sqrt(2.0), 0.01) << ch;
            EXPECT_NEAR(std::abs(measured[ch]) / std::abs(reference), 1.0, 1e-3) << ch;
            // The same instants: the record follows the input sample by sample.
            EXPECT_LT(std::abs(std::arg(measured[ch] / reference)), 0.002) << ch;
        }
        // The two channels must agree within 0.01 dB, about 0.12 percent, and within 0.05 degrees,
        // which is tighter than the check of each against its reference.
        EXPECT_LT(std::abs(20.0 * std::log10(std::abs(measured[1]) / std::abs(measured[0]))), 0.01);
        EXPECT_LT(std::abs(std::arg(measured[1] / measured[0])) * 180.0 / std::numbers::pi, 0.05);
    });
}

TEST(Vk7Physical, FrequencyFromTheRecordIsTheGeneratorsAtEveryResolution) {
    struct Case {
        uint8_t bits;
        double rate;
        double hertz;
        uint64_t length;
        std::array<bool, 2> channels;
    };
    // A period has about 1042, 100, 200 and 50 samples in turn, so 20000 samples hold from 19 to
    // 400 periods, more than the ten crossings asked for below. The 8-bit case runs with channel 1
    // alone.
    const Case cases[] = {
        {16, 6.25e6 / 6, 1e3, 20000, {true, true}},
        {14, 1e7, 1e5, 20000, {true, true}},
        {12, 2e8, 1e6, 20000, {true, true}},
        {8, 5e8, 1e7, 20000, {true, false}},
    };
    withWatchdog("frequency per resolution", 180s, [&] {
        PhysicalBench bench;
        for (const Case& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.bits));
            bench.play(kSignalTypeSine, 2.0, c.hertz);
            bench.block(c.bits, c.rate, c.length, c.channels);
            bench.risingEdgeOnChannel1();
            // The rate asked for is used below to turn samples into hertz, so it has to be the
            // rate really set.
            ASSERT_NEAR(bench.scope->getSampleFrequency(), c.rate, c.rate * 1e-9);
            const auto data = bench.measure();
            // At 8 bits one code of the 8 V span is 31 mV; a hysteresis of 0.2 V is several codes
            // wide, so noise around zero isn't counted as extra periods.
            const auto crossings = risingCrossings(data[0], 0.0, 0.2);
            ASSERT_GT(crossings.size(), 10u);
            // The period comes out in samples, and the rate divided by it is the frequency.
            const double measured = c.rate / periodThroughCrossings(crossings);
            EXPECT_NEAR(measured / bench.generator->getFrequency(), 1.0, 1e-5);
        }
    });
}

TEST(Vk7Physical, WithoutNoiseZeroAndDcLevelsReadTrue) {
    withWatchdog("zero and DC levels", 180s, [] {
        PhysicalBench bench(false);
        bench.block(16, kSixteenBitRate, 2000, {true, true});
        const std::vector<double> ranges = bench.scope->getChannel(0)->getRanges();
        ASSERT_NEAR(ranges.front(), 0.2, 1e-9);
        ASSERT_NEAR(ranges.back(), 80.0, 1e-9);
        for (const double range : ranges) {
            SCOPED_TRACE(range);
            bench.block(16, kSixteenBitRate, 2000, {true, true}, range);
            // Nothing is playing yet and no source is on, so the time-out ends each of these
            // measurements with the inputs at zero.
            bench.start();
            // Both channels are read raw from one record, which measureRaw() can't do as it
            // fetches a single channel.
            std::array<std::vector<uint16_t>, 2> codes{std::vector<uint16_t>(2000), std::vector<uint16_t>(2000)};
            void* buffers[2] = {codes[0].data(), codes[1].data()};
            ASSERT_EQ(bench.scope->getDataRaw(buffers, 2, 0, 2000), 2000u);
            for (uint16_t ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(mean(codes[ch]), static_cast<double>(bench.scope->getChannel(ch)->getDataRawValueZero()), 2.0) << ch;
        }

        bench.play(kSignalTypeDC, 0.0, 0.0, 1.5);
        for (const double range : {2.0, 4.0, 8.0}) {
            SCOPED_TRACE(range);
            bench.block(16, kSixteenBitRate, 2000, {true, true}, range);
            const auto data = bench.measure();
            // The level is constant, so the input read now is also the input during the record.
            const auto input = bench.vk7->inputsAt(bench.vk7->now());
            ASSERT_NEAR(input[0], 1.5, 0.05);
            // One code is the span over 65536: 0.122 mV on the 4 V range, which makes the
            // tolerance there 2 mV + 0.244 mV.
            const double code = 2.0 * range / 65536.0;
            for (std::size_t ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(mean(data[ch]), input[ch], 5e-4 * range + 2.0 * code) << ch;
        }
    });
}

TEST(Vk7Physical, OverdriveClipsAndAutoRangingStepsUpUntilItFits) {
    withWatchdog("clipping and auto ranging", 120s, [] {
        PhysicalBench bench;
        bench.play(kSignalTypeSine, 3.0, 1000.0);
        // A 3 V peak doesn't fit the 2 V range, so the record must reach both end codes.
        bench.block(16, kSixteenBitRate, 9375, {true, false}, 2.0);
        OscilloscopeChannel& channel = *bench.scope->getChannel(0);
        const auto codes = bench.measureRaw<uint16_t>(0);
        EXPECT_EQ(*std::max_element(codes.begin(), codes.end()), channel.getDataRawValueMax());
        EXPECT_EQ(*std::min_element(codes.begin(), codes.end()), channel.getDataRawValueMin());

        channel.setAutoRanging(true);
        const std::vector<double>& ranges = channel.getRanges();
        // The first entry is the range before auto ranging has seen a record, so seen[1] is the
        // range after the first fetch.
        std::vector<double> seen{channel.getRange()};
        for (int fetch = 0; fetch < 4; ++fetch) {
            bench.measure();
            seen.push_back(channel.getRange());
        }
        EXPECT_EQ(seen[1], 4.0) << "the clipped record moves the range one step";
        for (std::size_t i = 1; i < seen.size(); ++i) {
            // Steps are compared as positions in the list of ranges, since the distance in volts
            // differs from one step to the next.
            const auto before = std::find(ranges.begin(), ranges.end(), seen[i - 1]) - ranges.begin();
            const auto after = std::find(ranges.begin(), ranges.end(), seen[i]) - ranges.begin();
            EXPECT_LE(after - before, 1) << "one step per fetch";
            EXPECT_GE(after, before);
        }
        EXPECT_GE(seen.back(), 3.0);
        // The last two fetches have to agree, and the range must hold the 3 V peak; a range that
        // keeps climbing would fail here.
        EXPECT_EQ(seen.back(), seen[seen.size() - 2]) << "settled";
        const auto fitting = bench.measureRaw<uint16_t>(0);
        // Strictly inside the end codes: a record that only just touched them would still count as
        // clipped.
        EXPECT_LT(*std::max_element(fitting.begin(), fitting.end()), channel.getDataRawValueMax());
        EXPECT_GT(*std::min_element(fitting.begin(), fitting.end()), channel.getDataRawValueMin());
    });
}

TEST(Vk7Physical, AcCouplingRemovesAnOffsetAndKeepsTheAmplitude) {
    withWatchdog("AC coupling", 120s, [] {
        PhysicalBench bench;
        bench.play(kSignalTypeSine, 1.0, 1000.0, 1.0);
        const double hertz = bench.generator->getFrequency();
        std::array<std::complex<double>, 2> amplitudes;
        // The coupling also indexes the results: 0 passes the offset and 1 removes it, as the two
        // means show.
        for (const uint32_t coupling : {0u, 1u}) {
            // No trigger source is set, so the two records start at arbitrary phases; only the
            // magnitudes are compared, which don't depend on that.
            bench.block(16, kSixteenBitRate, 9375, {true, false}, 4.0, coupling);
            const auto data = bench.measure();
            amplitudes[coupling] = bin(data[0], hertz, bench.scope->getSampleFrequency());
            if (coupling == 0)
                EXPECT_NEAR(mean(data[0]), 1.0, 0.02);
            else
                EXPECT_NEAR(mean(data[0]), 0.0, 0.01);
        }
        EXPECT_NEAR(std::abs(amplitudes[1]) / std::abs(amplitudes[0]), 1.0, 5e-3);
    });
}

TEST(Vk7Physical, TimeOutAndForcedTriggerAreReported) {
    withWatchdog("time-out and forced trigger", 120s, [] {
        PhysicalBench bench;
        // No signal is played, so the channel trigger has nothing to react to and only the 10 ms
        // time-out can end the measurement.
        bench.block(16, kSixteenBitRate, 1000, {true, true});
        bench.risingEdgeOnChannel1();
        bench.scope->setTriggerTimeOut(0.01);
        bench.start();
        EXPECT_TRUE(bench.scope->isTimeOutTriggered());
        EXPECT_FALSE(bench.scope->isForceTriggered());
        bench.fetch(1000);

        // With a negative time-out the measurement waits without end, so forceTrigger() is what
        // completes it and the time-out flag must be clear again.
        bench.scope->setTriggerTimeOut(-1.0);
        bench.scope->startMeasurement();
        EXPECT_FALSE(bench.waitForData(100ms)) << "nothing triggers a silent input";
        EXPECT_TRUE(bench.scope->forceTrigger());
        ASSERT_TRUE(bench.waitForData());
        EXPECT_TRUE(bench.scope->isForceTriggered());
        EXPECT_FALSE(bench.scope->isTimeOutTriggered());
    });
}

TEST(Vk7Physical, SegmentsAreReadOneFetchEachFromTheirTrigger) {
    withWatchdog("four segments", 120s, [] {
        PhysicalBench bench;
        bench.play(kSignalTypeSine, 2.0, 1000.0);
        bench.block(16, kSixteenBitRate, 1000, {true, true});
        bench.risingEdgeOnChannel1();
        bench.scope->setSegmentCount(4);
        ASSERT_EQ(bench.scope->getSegmentCount(), 4u);
        bench.start();
        // Each fetch takes one segment, so the count of completed ones goes 4, 3, 2, 1 and reaches
        // 0 after the loop.
        for (uint32_t left = 4; left > 0; --left) {
            SCOPED_TRACE(left);
            EXPECT_EQ(bench.scope->hardwareOscilloscope().getCompletedSegmentCount(), left);
            const auto data = bench.fetch(1000);
            // With no pre-samples each segment begins at its own trigger, so its rising crossing
            // belongs at sample 0.
            EXPECT_NEAR(nearest(risingCrossings(data[0], 0.0, 0.05), 0.0), 0.0, 4.0);
        }
        EXPECT_EQ(bench.scope->hardwareOscilloscope().getCompletedSegmentCount(), 0u);
    });
}

TEST(Vk7Physical, GeneratorNewPeriodStartsTheRecordAtAPeriodStart) {
    withWatchdog("generator new period", 120s, [] {
        PhysicalBench bench;
        bench.play(kSignalTypeSine, 2.0, 1000.0);
        bench.block(16, kSixteenBitRate, 2000, {true, true});
        // block() has switched the channel triggers off, leaving this input as the only source.
        // The sine begins its period with a rising zero crossing, which therefore has to lie at
        // sample 0.
        bench.scope->getInput(kGeneratorNewPeriod)->setEnabled(true);
        for (int round = 0; round < 3; ++round) {
            const auto data = bench.measure();
            EXPECT_NEAR(nearest(risingCrossings(data[0], 0.0, 0.05), 0.0), 0.0, 4.0) << round;
        }
    });
}

TEST(Vk7Physical, EightBitCodesAreTheHighBytes) {
    withWatchdog("8-bit codes", 120s, [] {
        PhysicalBench bench;
        bench.play(kSignalTypeSine, 2.0, 1e6);
        bench.block(8, 5e8, 5000, {true, false});
        bench.risingEdgeOnChannel1();
        OscilloscopeChannel& channel = *bench.scope->getChannel(0);
        // At 500 MHz the 1 MHz sine has 500 samples per period, so 5000 samples pass both peaks
        // ten times.
        const auto codes = bench.measureRaw<uint8_t>(0);
        // The raw type follows the resolution the measurement was started with.
        EXPECT_EQ(channel.getDataRawType(), 6u);
        EXPECT_LE(channel.getDataRawValueMax(), 255u);
        const auto [low, high] = std::minmax_element(codes.begin(), codes.end());
        // 4 V of the 8 V span: half the 256 codes.
        EXPECT_NEAR(*high - *low, 128.0, 6.0);
        // The codes are promoted to int before they are added, so 192 + 64 = 256 doesn't wrap;
        // half of it, 128, is the middle code.
        EXPECT_NEAR((*high + *low) / 2.0, static_cast<double>(channel.getDataRawValueZero()), 3.0);
    });
}

}  // namespace
}  // namespace Marlix::Testing
