// A measurement that waits on inputs that hold still: the wait passes without taking every sample,
// and nothing of what it skips could have moved a trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "emulator/analoguepath.h"
#include "emulator/vk7/vk7triggerfinder.h"
#include "vk7scopedriver.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

constexpr double kSetUpStart = 0.5;

double afterSamples(const ScopeSetUp& s, double samples) {
    return kSetUpStart + samples / s.sampleFrequency();
}

double idealStillCode(const ScopeSetUp& s, int channel, double volts) {
    const Vk7RawCodes codes = Vk7ScopeModel::standard().rawCodes(s.bits());
    return codes.zero + volts / kVk7VoltsRangeValues[s.range[channel]] * (codes.top() - codes.zero);
}

// Both inputs on a generator terminal that is not connected yet.
std::shared_ptr<AnaloguePath> idlePath(Vk7Bench& bench) {
    std::string error;
    auto path = std::make_shared<AnaloguePath>(*parseCircuit("direct", "", error));
    for (uint8_t ch = 0; ch < 2; ++ch)
        bench.vk7->setInputSource(ch, std::make_shared<InputSource>(path, ch));
    return path;
}

GeneratorDrive sineDrive(double amplitude, double hertz) {
    constexpr int kLevels = 1000;
    GeneratorDrive drive;
    drive.connected = true;
    for (int k = 0; k < kLevels; ++k)
        drive.levels.push_back(amplitude * std::sin(2.0 * std::numbers::pi * k / kLevels));
    drive.sampleRate = hertz * kLevels;
    return drive;
}

// Sample by sample, a wait of this length takes the emulator many minutes.
constexpr auto kWatchdog = std::chrono::seconds(60);

}  // namespace

TEST(Vk7EmulatedStillWait, ALongTimeOutOnStillInputsEndsAtOnceWithTheRecordOfTheInputs) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);
    idlePath(bench);
    bench.vk7->setNoise(1e-4, 3);
    ScopeSetUp s;
    s.triggers[0] = edgeTrigger(0, 0.5, 0.02);  // sits on the level, never below the reset
    s.triggers[1] = edgeTrigger(1, 0.9, 0.02);
    s.timeOut = 0x7FFFFFFF;
    const uint64_t timeOutAt = 24 + uint64_t{s.timeOut} * s.granule();
    bench.time = kSetUpStart;
    ASSERT_TRUE(setUpMeasurement(bench, s));
    withWatchdog("the wait for the time-out", kWatchdog, [&] {
        bench.time = afterSamples(s, static_cast<double>(timeOutAt) - 1);
        EXPECT_FALSE(bench.vk7->advance());
        bench.time = afterSamples(s, static_cast<double>(timeOutAt + s.recordLength + 64));
        EXPECT_TRUE(bench.vk7->advance());
    });
    EXPECT_EQ(pipe.events(), (std::vector<uint8_t>{6, 4}));
    const auto t = readTriggers(bench, s);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].timedOut);
    EXPECT_FALSE(t[0].channel0 || t[0].channel1);
    const auto slice = static_cast<int64_t>(s.slice());
    EXPECT_EQ(t[0].position % slice, static_cast<int64_t>(timeOutAt % s.slice()));
    // Within the noise's reach of the calibrated zero, and noisy.
    for (int ch = 0; ch < 2; ++ch) {
        const double reach = kVk7NoiseBound * 1e-4 / kVk7VoltsRangeValues[s.range[ch]] * 32768.0 + 2.0;
        const auto record = recordOf(bench, s, ch, 0, t[0]);
        ASSERT_EQ(record.size(), s.recordLength);
        for (std::size_t k = 0; k < record.size(); ++k)
            ASSERT_NEAR(record[k], idealStillCode(s, ch, 0.0), reach) << "channel " << ch << " sample " << k;
        EXPECT_NE(*std::min_element(record.begin(), record.end()), *std::max_element(record.begin(), record.end()));
    }
}

TEST(Vk7EmulatedStillWait, ASignalThatComesAfterAStillWaitStillTriggers) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);
    const auto path = idlePath(bench);
    ScopeSetUp s;
    s.preSamples = 500;
    s.triggers[0] = edgeTrigger(0, 0.5, 0.02);  // the rising zero crossing
    bench.time = kSetUpStart;
    ASSERT_TRUE(setUpMeasurement(bench, s));
    constexpr double kQuiet = 1e9;  // samples before the generator starts
    withWatchdog("the still wait", kWatchdog, [&] {
        bench.time = afterSamples(s, kQuiet);
        EXPECT_FALSE(bench.vk7->advance());
    });
    EXPECT_TRUE(pipe.events().empty());
    EXPECT_TRUE(bench.vk7->isPending());

    constexpr double kHertz = 1e3;
    path->setDrive(sineDrive(1.0, kHertz));
    bench.time = afterSamples(s, kQuiet + 2 * s.sampleFrequency() / kHertz + static_cast<double>(s.recordLength) + 200);
    EXPECT_TRUE(bench.vk7->advance());
    ASSERT_EQ(pipe.events(), (std::vector<uint8_t>{6, 4}));
    const auto t = readTriggers(bench, s);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].channel0);
    EXPECT_GT(t[0].time, static_cast<int64_t>(kQuiet));
    // Every sample of the record, the pre-samples included, is the input at its own instant. The
    // position has gone round the memory; the trigger's time has not.
    const auto record = recordOf(bench, s, 0, 0, t[0]);
    const int64_t position = t[0].time - (t[0].time - t[0].position) % static_cast<int64_t>(s.slice());
    for (std::size_t k = 0; k < record.size(); ++k) {
        const double sample = static_cast<double>(position - static_cast<int64_t>(s.preSamples) + static_cast<int64_t>(k));
        ASSERT_NEAR(record[k], idealStillCode(s, 0, path->voltagesAt(afterSamples(s, sample))[0]), 2.0) << "sample " << k;
    }
}

// Whatever came before, words inside a range the block calls still neither fire it nor change
// what it does with the words after them.
TEST(Vk7EmulatedStillWait, WordsOfAStillRangeLeaveTheTriggerAsItWas) {
    struct Kind {
        int kind;
        std::array<uint16_t, 4> thresholds;
    };
    const Kind kinds[] = {
        {0, {20000, 20000, 30000, 30000}}, {1, {40000, 40000, 30000, 30000}}, {4, {20000, 40000, 30000, 30000}},
        {2, {20000, 40000, 0, 0}},          {3, {20000, 40000, 0, 0}},
    };
    std::mt19937 random(5);
    std::uniform_int_distribution<int> anyWord(10000, 50000);
    int stillRuns = 0;
    for (const Kind& k : kinds) {
        SCOPED_TRACE("kind " + std::to_string(k.kind));
        Vk7TriggerBlock block;
        block.kind = k.kind;
        block.thresholds = k.thresholds;
        for (int round = 0; round < 2000; ++round) {
            Vk7ChannelTrigger trigger(block);
            for (int i = random() % 4; i > 0; --i)
                trigger.take(static_cast<uint16_t>(anyWord(random)), random() % 2 == 0);
            uint16_t low = static_cast<uint16_t>(anyWord(random));
            uint16_t high = static_cast<uint16_t>(anyWord(random));
            if (low > high)
                std::swap(low, high);
            high = static_cast<uint16_t>(std::min<int>(high, low + random() % 12000));
            if (!trigger.stillFor(low, high))
                continue;
            ++stillRuns;
            Vk7ChannelTrigger passed = trigger;
            std::uniform_int_distribution<int> inside(low, high);
            for (int i = 0; i < 8; ++i)
                ASSERT_FALSE(passed.take(static_cast<uint16_t>(inside(random)), i % 2 == 0));
            for (int i = 0; i < 6; ++i) {
                const auto word = static_cast<uint16_t>(anyWord(random));
                ASSERT_EQ(passed.take(word, true), trigger.take(word, true)) << "round " << round;
            }
        }
    }
    EXPECT_GT(stillRuns, 1000);
}
