// The longest record every model reports can be started: with every channel enabled, in block and in
// stream mode, the record length the setter takes for the reported maximum starts, and in block
// mode its last samples can be fetched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "recordapi/modelbench.h"
#include "watchdog.h"

namespace recordapi::recordlengthmax {
namespace {

using namespace std::chrono_literals;

const char* const kDivider = "series 1 kOhm, node out, shunt 1 kOhm";
constexpr double kHertz = 1000.0;
constexpr uint64_t kTail = 1000;
constexpr uint64_t kReadLengthMax = uint64_t{1} << 20;

class RecordLengthMax : public ModelBench {};

TEST_F(RecordLengthMax, TheReportedMaximumStartsInBlockAndStreamModeOnEveryModel) {
    for (Model m : allModels()) {
        SCOPED_TRACE(m.name);
        // As fast as they compute where the emulator takes a record's samples only when they are
        // read; the VK8's emulator takes them as the clock passes them, in real time; the stream-only
        // model's block mode is its stream, kept here in a tenth of its time.
        const std::string name = m.name;
        m.section += name == "LQ930" ? "TimeScale=0.1\n" : name == "VK8" ? "TimeScale=1\n" : "TimeScale=0\n";
        withWatchdog(m.name, 300s, [&] {
            plug(m, kDivider, kHertz);
            const uint16_t channels = ScpGetChannelCount(scope);
            for (const uint32_t mode : {kBlock, kStream}) {
                SCOPED_TRACE(mode == kBlock ? "block" : "stream");
                ASSERT_NE(ScpGetMeasureModes(scope) & mode, 0u);
                ScpSetMeasureMode(scope, mode);
                for (uint16_t ch = 0; ch < channels; ++ch)
                    ScpChSetEnabled(scope, ch, 1);
                ScpSetTriggerTimeOut(scope, 0.0);
                ScpSetSampleFrequency(scope, ScpGetSampleFrequencyMax(scope));
                const uint64_t maximum = ScpGetRecordLengthMax(scope);
                ScpSetRecordLength(scope, maximum);
                const uint64_t length = ScpGetRecordLength(scope);
                ASSERT_GT(length, kTail);
                ASSERT_LE(length, maximum);
                ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr() << ", " << length << " samples";
                // Reading a record computes every sample of it: megasamples are only started.
                if (mode == kStream) {
                    EXPECT_EQ(ScpStop(scope), 1) << LibGetLastStatusStr();
                    continue;
                }
                if (length > kReadLengthMax) {
                    ScpStop(scope);  // also when the record came before it
                    continue;
                }
                ASSERT_TRUE(Marlix::Testing::waitForData(scope, 120s)) << "no record";
                std::vector<float> tail(kTail);
                std::vector<float*> buffers(channels, nullptr);
                buffers[static_cast<std::size_t>(m.output)] = tail.data();
                EXPECT_EQ(ScpGetData(scope, buffers.data(), channels, length - kTail, kTail), kTail)
                    << LibGetLastStatusStr();
            }
            unplugAll();
        });
    }
}

}  // namespace
}  // namespace recordapi::recordlengthmax
