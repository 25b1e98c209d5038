// Each model's stream started and stopped round after round through the C interface, as a sweep
// does, two channels (where there are two) at sample frequencies that alternate: a start is never
// ready before its first record can have been taken, and every record reported ready is fetched
// whole. The instruments keep real time, so that the stopped stream's blocks and events are still on
// their way when the next one starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "acquisitionapi/acquisitionmodels.h"
#include "modelapi/scenarioapi.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace acquisitionapi::streamrestart {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kWantedFrequency = 15e6;
// The ring holds 32 records, and a loaded machine (a sanitizer, two cores) can hold up the reader
// for a good part of a second: records of a tenth of a second in real time make a ring of three
// seconds. A fast stream's records are 10 ms of emulated time that runs up to ten times as slow,
// so that the instrument also works out a tenth of the samples per real second.
constexpr double kRecordRealTime = 0.1;
constexpr double kRecordTime = 0.01;
constexpr double kTimeScaleMax = 10.0;
// A slow stream's records are longer, not so short that the library must raise the sample
// frequency to fill its smallest stream block.
constexpr uint64_t kLengthMin = 500;

class StreamRestart : public modelapi::ScenarioApi, public testing::WithParamInterface<Model> {
  protected:
    // Plugged once to learn the model's fastest stream, then again at the time scale that gives its
    // records their real time.
    void setUpStream() {
        plugAndSetUp(1.0);
        if (HasFatalFailure())
            return;
        timeScale = std::clamp(kRecordRealTime * high / static_cast<double>(length), 1.0, kTimeScaleMax);
        unplug();
        plugAndSetUp(timeScale);
    }

    void plugAndSetUp(double scale) {
        ASSERT_NE(plug<Marlix::Emulator::InstrumentBehind>(paced(GetParam().scenario, scale)), nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
        ASSERT_NE(ScpGetMeasureModes(scope) & modelapi::kStream, 0u);
        ASSERT_EQ(ScpSetMeasureMode(scope, modelapi::kStream), modelapi::kStream);
        channels = std::min<uint16_t>(ScpGetChannelCount(scope), 2);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch)
            ScpChSetEnabled(scope, ch, ch < channels ? 1 : 0);
        high = ScpSetSampleFrequency(scope, std::min(kWantedFrequency, ScpGetSampleFrequencyMax(scope)));
        low = ScpSetSampleFrequency(scope, high / 2);
        const uint64_t wanted = std::max(static_cast<uint64_t>(high * kRecordTime), kLengthMin);
        length = ScpSetRecordLength(scope, std::min(wanted, ScpGetRecordLengthMax(scope)));
        ASSERT_GT(length, 0u);
        ASSERT_LT(low, high);
    }

    // One record's real time: no start can have a record ready sooner.
    Clock::duration recordTime(double frequency) const {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(timeScale * static_cast<double>(length) / frequency));
    }

    bool awaitReady() {
        const auto deadline = Clock::now() + 20s;
        while (ScpIsDataReady(scope) == 0) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(100us);
        }
        return true;
    }

    void rounds(int count) {
        std::mt19937 random(7);
        // Records, whole or not, that go on filling the ring before the stop.
        std::uniform_int_distribution<int> recordsAfterFetch(0, 3);
        std::vector<std::vector<float>> records(channels, std::vector<float>(length));
        std::vector<float*> buffers;
        for (std::vector<float>& record : records)
            buffers.push_back(record.data());
        int checkedAtOnce = 0;
        for (int round = 0; round < count; ++round) {
            SCOPED_TRACE(round);
            const double frequency = round % 2 == 0 ? high : low;
            ASSERT_EQ(ScpSetSampleFrequency(scope, frequency), frequency);
            const auto before = Clock::now();
            ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
            const bool readyAtOnce = ScpIsDataReady(scope) != 0;
            if (Clock::now() - before < recordTime(frequency)) {
                ++checkedAtOnce;
                EXPECT_FALSE(readyAtOnce) << "ready before a record could be taken";
            }
            ASSERT_TRUE(awaitReady()) << "no record within 20 s";
            for (std::vector<float>& record : records)
                std::fill(record.begin(), record.end(), NAN);
            EXPECT_EQ(ScpGetData(scope, buffers.data(), channels, 0, length), length)
                << LibGetLastStatusStr() << (ScpIsDataOverflow(scope) != 0 ? ", the stream overflowed" : "");
            for (const std::vector<float>& record : records)
                EXPECT_TRUE(std::none_of(record.begin(), record.end(), [](float v) { return std::isnan(v); }));
            std::this_thread::sleep_for(recordTime(frequency) * recordsAfterFetch(random));
            EXPECT_EQ(ScpStop(scope), 1) << LibGetLastStatusStr();
            if (HasFailure())
                return;
        }
        RecordProperty("rounds", count);
        RecordProperty("startsCheckedForAReadyRecord", checkedAtOnce);
    }

    double timeScale = 1.0;
    uint16_t channels = 0;
    uint64_t length = 0;
    double high = 0.0;
    double low = 0.0;
};

TEST_P(StreamRestart, NoStartIsReadyAtOnceAndEveryReadyRecordIsFetchedWhole) {
    const int count = stressRounds(12);  // LIBCORE_STRESS_ROUNDS=200 for the long run
    // A sanitizer's emulated VK7 takes seconds a round to keep up with its real-time stream.
    const std::chrono::seconds limit = std::max<std::chrono::seconds>(600s, count * 30s);
    withWatchdog(GetParam().name, limit, [this, count] {
        setUpStream();
        if (!HasFatalFailure())
            rounds(count);
    });
}

ACQUISITION_SUITE_FOR_EVERY_MODEL(StreamRestart);

}  // namespace
}  // namespace acquisitionapi::streamrestart
