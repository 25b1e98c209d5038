// Streams of instruments that compute as fast as they can (TimeScale=0) through the C interface, on
// every model and on combined instruments: with no real time to keep, the stream waits for its
// reader, so a reader that takes its records one by one gets every record whole, however long it
// takes between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "acquisitionapi/acquisitionmodels.h"
#include "chainscenarios.h"
#include "modelapi/scenarioapi.h"
#include "watchdog.h"

namespace acquisitionapi::readerpacedstream {
namespace {

using namespace std::chrono_literals;

constexpr int kStarts = 20;
constexpr int kRecordsPerStart = 3;
constexpr double kWantedFrequency = 250e3;
constexpr uint64_t kWantedLength = 600;
// A reader busy for a while before it takes a start's first record: long enough for the instrument
// to fill its ring many times over.
constexpr auto kReaderBusy = 100ms;

class ReaderPacedStream : public modelapi::ScenarioApi {
  protected:
    // A combined instrument streams every channel, so that each member has one.
    void setUpStream(uint16_t channelsMax) {
        ASSERT_NE(ScpGetMeasureModes(scope) & modelapi::kStream, 0u);
        ASSERT_EQ(ScpSetMeasureMode(scope, modelapi::kStream), modelapi::kStream);
        channels = std::min(ScpGetChannelCount(scope), channelsMax);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch)
            ScpChSetEnabled(scope, ch, ch < channels ? 1 : 0);
        ScpSetSampleFrequency(scope, std::min(kWantedFrequency, ScpGetSampleFrequencyMax(scope)));
        length = ScpSetRecordLength(scope, std::min(kWantedLength, ScpGetRecordLengthMax(scope)));
        ASSERT_GT(length, 0u);
    }

    // Each start's records, fetched while the instrument runs far ahead of real time: none may
    // come short or overflowed.
    void startsOfWholeRecords() {
        std::vector<std::vector<float>> records(channels, std::vector<float>(length));
        std::vector<float*> buffers;
        for (std::vector<float>& record : records)
            buffers.push_back(record.data());
        for (int start = 0; start < kStarts; ++start) {
            ASSERT_EQ(ScpStart(scope), 1) << "start " << start << ": " << LibGetLastStatusStr();
            for (int taken = 0; taken < kRecordsPerStart; ++taken) {
                SCOPED_TRACE("start " + std::to_string(start) + ", record " + std::to_string(taken));
                ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "no record within the limit";
                if (taken == 0)
                    std::this_thread::sleep_for(kReaderBusy);
                for (std::vector<float>& record : records)
                    std::fill(record.begin(), record.end(), NAN);
                ASSERT_EQ(ScpGetData(scope, buffers.data(), channels, 0, length), length)
                    << LibGetLastStatusStr()
                    << (ScpIsDataOverflow(scope) != 0 ? ", the stream overflowed" : "");
                EXPECT_EQ(ScpIsDataOverflow(scope), 0);
                for (const std::vector<float>& record : records)
                    ASSERT_TRUE(
                        std::none_of(record.begin(), record.end(), [](float v) { return std::isnan(v); }));
            }
            ASSERT_EQ(ScpStop(scope), 1) << LibGetLastStatusStr();
        }
    }

    uint16_t channels = 0;
    uint64_t length = 0;
};

class ReaderPacedModel : public ReaderPacedStream, public testing::WithParamInterface<Model> {};

TEST_P(ReaderPacedModel, EveryRecordOfEveryStartIsWhole) {
    withWatchdog(GetParam().name, 300s, [this] {
        ASSERT_NE(plug<Marlix::Emulator::InstrumentBehind>(paced(GetParam().scenario, 0.0)), nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
        // Two channels where there are more: fewer samples to work out, a ring filled sooner.
        setUpStream(2);
        if (!HasFatalFailure())
            startsOfWholeRecords();
    });
}

ACQUISITION_SUITE_FOR_EVERY_MODEL(ReaderPacedModel);

// The members of a combined instrument each wait for the reader of their own ring.
class ReaderPacedChain : public ReaderPacedStream, public testing::WithParamInterface<const char*> {
  protected:
    void openCombined() {
        served = std::make_unique<Marlix::Testing::ServedScenario>(paced(GetParam(), 0.0));
        LibInit();
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no combined instrument listed";
        scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
    }
};

TEST_P(ReaderPacedChain, EveryRecordOfEveryStartIsWhole) {
    withWatchdog(GetParam(), 300s, [this] {
        openCombined();
        if (!HasFatalFailure())
            setUpStream(UINT16_MAX);
        if (!HasFatalFailure())
            startsOfWholeRecords();
    });
}

INSTANTIATE_TEST_SUITE_P(Chains, ReaderPacedChain,
                         testing::Values("vk7-chain-of-two.ini", "vk8-chain-of-two.ini"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 3) + "Pair";
                         });

}  // namespace
}  // namespace acquisitionapi::readerpacedstream
