// The VK7 oscilloscope's records, trigger queries and block fetches on the emulated VK7.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "emulator/eepromimage.h"
#include "models/vk7/blockfetchvk7.h"
#include "models/vk7/eepromblockiovk7.h"
#include "models/vk7acquisitionbench.h"

namespace Marlix::Testing {
namespace {

constexpr uint32_t kExt1 = 0x300100;
constexpr uint32_t kGeneratorStart = 0x200000;

// Index of the first sample at or above the level after one below it.
std::ptrdiff_t risingCrossing(const std::vector<uint16_t>& samples, double level) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < level && samples[i] >= level)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

TEST(Vk7ScopeAcquisition, SingleAwaitedTriggerIsRecordedAtItsEvent) {
    Vk7AcquisitionBench bench;
    bench.wire(sinePath(1.0, 1300.0));
    Vk7Start start(12, 1e6, 1000, 3);
    start.risingEdge(0, 0.5, 0.02);
    start.settings.preSampleRatio = 0.5;
    start.settings.triggerHoldOffCount = std::numeric_limits<uint64_t>::max();
    ASSERT_TRUE(bench.scope->start(&start.settings, false));
    EXPECT_FALSE(bench.scope->isChannelTriggered(0)) << "nothing queued: false";
    EXPECT_EQ(bench.scope->getTriggerPosition(), 0u);

    // The trigger comes within one period; the record ends 500 samples later.
    for (int step = 0; step < 200 && bench.heardOf(kHardwareEventTriggered) == 0; ++step) {
        if (bench.run(10e-6)) {
            ASSERT_TRUE(bench.waitForEvent(kHardwareEventTriggered, 1));
        }
    }
    ASSERT_EQ(bench.heardOf(kHardwareEventTriggered), 1u);
    EXPECT_EQ(bench.heardOf(kHardwareEventDataReady), 0u);
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 1u) << "taken at the trigger event";
    EXPECT_TRUE(bench.scope->isChannelTriggered(0));
    EXPECT_FALSE(bench.scope->isChannelTriggered(1));
    EXPECT_FALSE(bench.scope->isTimeOutTriggered());
    EXPECT_FALSE(bench.scope->isForceTriggered());

    bench.run(1.0);
    ASSERT_TRUE(bench.waitForEvent(kHardwareEventDataReady, 1));
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 1u) << "data ready takes no second record";
    EXPECT_EQ(bench.scope->getValidPreSampleCount(), 500u);

    // The trigger position puts the rising crossing at the pre-samples' end.
    const std::vector<uint16_t> record = bench.fetch(0, 0, 1000);
    ASSERT_EQ(record.size(), 1000u);
    // Level 0.5 of the range is 0 V.
    const auto zero = static_cast<double>(bench.scope->getDataRawValueZero(0));
    EXPECT_NEAR(static_cast<double>(risingCrossing(record, zero)), 500.0, 4.0);
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 0u);
}

TEST(Vk7ScopeAcquisition, WithoutAwaitedTriggerTheRecordIsTakenAtDataReady) {
    Vk7AcquisitionBench bench;
    bench.wire(sinePath(1.0, 1300.0));
    Vk7Start start(12, 1e6, 1000, 3);
    start.settings.triggerTimeOut = 0.0;
    start.settings.preSampleRatio = 0.5;  // the hold-off count stays 0
    ASSERT_TRUE(bench.scope->start(&start.settings, false));
    bench.run(1.0);
    ASSERT_TRUE(bench.waitForEvent(kHardwareEventDataReady, 1));
    // No trigger event was asked for: the trigger is told with the data, set by the time-out of 0.
    EXPECT_EQ(bench.heardOf(kHardwareEventTriggered), 1u);
    EXPECT_TRUE(bench.scope->isTimeOutTriggered());
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 1u);
    EXPECT_FALSE(bench.scope->isChannelTriggered(0));
    EXPECT_FALSE(bench.scope->isTriggerInputTriggered(kExt1));
    EXPECT_EQ(bench.scope->getValidPreSampleCount(), 0u) << "hold-off 0 and no trigger awaited";
}

TEST(Vk7ScopeAcquisition, ValidPreSamplesNeverExceedThePreSampleCount) {
    Vk7AcquisitionBench bench;
    bench.wire(sinePath(1.0, 1300.0));
    Vk7Start start(12, 1e6, 1000, 3);
    start.settings.preSampleRatio = 0.2;
    start.settings.triggerHoldOffCount = std::numeric_limits<uint64_t>::max();
    start.inputs[0].enabled = true;  // EXT 1, rising
    ASSERT_TRUE(bench.scope->start(&start.settings, false));
    // Long after the pre-samples were taken: the memory holds many more before the trigger.
    bench.vk7->fireExternal(0, bench.time + 0.005);
    bench.run(1.0);
    ASSERT_TRUE(bench.waitForEvent(kHardwareEventDataReady, 1));
    ASSERT_EQ(bench.scope->getCompletedSegmentCount(), 1u);
    EXPECT_TRUE(bench.scope->isTriggerInputTriggered(kExt1));
    EXPECT_FALSE(bench.scope->isTriggerInputTriggered(kGeneratorStart));
    EXPECT_FALSE(bench.scope->isTriggerInputTriggered(0x12345)) << "not an input of the instrument";
    EXPECT_EQ(bench.scope->getValidPreSampleCount(), 200u);
}

// Puts the head record's trigger at position with valid pre-samples, through moves of the head
// alone: a chain of backward moves empties the valid count, then one forward move sets it.
void placeHead(AbstractHardwareOscilloscope& scope, uint64_t position, uint64_t valid, uint64_t size) {
    const uint64_t base = (position + size - valid) % size;
    for (int k = 6; k >= 0; --k)
        scope.setTriggerPosition((base + static_cast<uint64_t>(k) * 5000) % size);
    ASSERT_EQ(scope.getValidPreSampleCount(), 0u);
    scope.setTriggerPosition(position);
    ASSERT_EQ(scope.getValidPreSampleCount(), valid);
}

TEST(Vk7ScopeAcquisition, TriggerMovesTakeTheShorterWayRoundTheMemory) {
    Vk7AcquisitionBench bench;
    Vk7Start start(12, 1e6, 10080, 3);
    start.settings.triggerTimeOut = 0.0;
    start.settings.preSampleRatio = 0.9;  // no cap on the counts below
    bench.measure(start.settings);
    ASSERT_EQ(bench.scope->getSampleMemorySize(), 10204u);
    struct Case {
        uint64_t from, valid, to, validAfter;
    };
    const Case cases[] = {
        {10200, 30, 5, 39},  // past the memory's end: 9 forward
        {5, 30, 10200, 21},  // back over its start: 9 backward
        {100, 5, 90, 0},     // never below 0
        {10, 0, 5112, 5102},  // half the memory: still forward
        {10, 0, 5113, 0},     // just beyond: backward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        placeHead(*bench.scope, c.from, c.valid, 10204);
        bench.scope->setTriggerPosition(c.to);
        EXPECT_EQ(bench.scope->getTriggerPosition(), c.to);
        EXPECT_EQ(bench.scope->getValidPreSampleCount(), c.validAfter);
    }
}

// Both channels at 12 bits, no trigger awaited; the count of memory reads before any fetch.
std::size_t measureSegments(Vk7AcquisitionBench& bench, double frequency, uint64_t length, uint32_t segments) {
    bench.wire(sinePath(1.0, 1300.0));
    Vk7Start start(12, frequency, length, 3);
    start.settings.triggerTimeOut = 0.0;
    start.settings.segmentCount = segments;
    bench.measure(start.settings);
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), segments);
    return bench.vk7->memoryReads().size();
}

TEST(Vk7ScopeAcquisition, RecordsOfTwoMebibytesAreReadOneAtATime) {
    Vk7AcquisitionBench bench;
    const std::size_t before = measureSegments(bench, 1e8, 1048452, 2);

    uint32_t got = 0;
    EXPECT_FALSE(bench.fetch(1, 0, 1000, &got).empty());
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 1u);
    bench.fetch(1, 0, 1000, &got);
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 0u);

    const auto reads = bench.vk7->memoryReads();
    ASSERT_EQ(reads.size(), before + 2);
    EXPECT_EQ(reads[before].selector, 2);
    EXPECT_EQ(reads[before].address, 0u);
    EXPECT_EQ(reads[before].samples, 0x100000u);  // 2 MiB of 16-bit words
    EXPECT_EQ(reads[before + 1].address, 0x200000u / 4) << "the second segment";
    EXPECT_EQ(reads[before + 1].samples, 0x100000u);
}

TEST(Vk7ScopeAcquisition, HundredSmallRecordsComeFromOneReadPerChannel) {
    Vk7AcquisitionBench bench;
    const std::size_t before = measureSegments(bench, 1e6, 1924, 100);

    std::vector<uint16_t> first;
    std::vector<uint16_t> samples[2];
    for (uint32_t record = 0; record < 100; ++record) {
        for (auto& channel : samples)
            channel.assign(1924, 0);
        void* buffers[2] = {samples[0].data(), samples[1].data()};
        ASSERT_EQ(bench.scope->getData(buffers, 2, 0, 1924), 1924u) << record;
        EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 99u - record);
        if (record == 0)
            first = samples[0];
    }
    EXPECT_NE(samples[0], first) << "each fetch its own record";

    const auto reads = bench.vk7->memoryReads();
    ASSERT_EQ(reads.size(), before + 2);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reads[before + i].selector, i + 1);
        EXPECT_EQ(reads[before + i].address, 0u);
        EXPECT_EQ(reads[before + i].samples * 2, 409600u);
    }
    uint32_t got = 1;
    bench.fetch(0, 0, 1924, &got);
    EXPECT_EQ(got, 0u) << "nothing left";
}

// A fetch once copied from the record's first sample whatever the start.
TEST(Vk7ScopeAcquisition, FetchFromALaterStartDeliversThoseSamples) {
    Vk7AcquisitionBench bench;
    bench.wire(sinePath(1.0, 1300.0));
    Vk7Start start(16, 6.25e6 / 6, 1000, 3);
    start.settings.triggerTimeOut = 0.0;
    // The instrument runs the same measurement each time from its set-up.
    bench.measure(start.settings);
    const std::vector<uint16_t> whole = bench.fetch(0, 0, 1000);
    ASSERT_EQ(whole.size(), 1000u);
    bench.measure(start.settings);
    const std::vector<uint16_t> later = bench.fetch(0, 500, 500);
    ASSERT_EQ(later.size(), 500u);
    EXPECT_EQ(later, std::vector<uint16_t>(whole.begin() + 500, whole.end()));

    // Never more than the slice holds from the start on.
    bench.measure(start.settings);
    const uint64_t slice = bench.scope->getSampleMemorySize();
    uint32_t got = 0;
    bench.fetch(0, static_cast<uint32_t>(slice - 10), 1000, &got);
    EXPECT_EQ(got, 10u);
}

// A stop after the data ready of a multi-segment measurement once collected its segments again,
// which doubled the records.
TEST(Vk7ScopeAcquisition, SegmentsAreRecordedOnceWhetherStopOrDataReadyComesFirst) {
    Vk7AcquisitionBench bench;
    bench.wire(sinePath(1.0, 1300.0));
    Vk7Start start(12, 1e6, 1000, 3);
    start.settings.triggerTimeOut = 0.0;
    start.settings.segmentCount = 4;
    bench.measure(start.settings);
    ASSERT_EQ(bench.scope->getCompletedSegmentCount(), 4u);
    EXPECT_TRUE(bench.scope->stop());
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 4u);

    // Stopped half-way: the segments completed by then, and no data ready follows.
    ASSERT_TRUE(bench.scope->start(&start.settings, false));
    bench.run(0.0025);
    const std::size_t completed = bench.vk7->segmentStarts().size();
    ASSERT_GT(completed, 0u);
    ASSERT_LT(completed, 4u);
    EXPECT_TRUE(bench.scope->stop());
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), completed);
    EXPECT_FALSE(bench.run(1.0));
    for (std::size_t left = completed; left > 0; --left) {
        uint32_t got = 0;
        bench.fetch(0, 0, 1000, &got);
        EXPECT_EQ(got, 1000u);
    }
    EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 0u);
}

// Takes a fetch's 16-bit codes as float values; with the values offered, the instrument may read
// the record into them first.
class CodeValuesSink final : public RawSampleSink {
  public:
    CodeValuesSink(uint32_t count, bool offered)
        : offered_(offered), values_{std::vector<float>(count, kUntouched), std::vector<float>(count, kUntouched)} {}

    void take(uint16_t channel, uint64_t first, const void* samples, uint32_t count) override {
        std::vector<float>& values = values_.at(channel);
        writtenBeforeTaken_ = writtenBeforeTaken_ || (taken_.at(channel) == 0 && std::any_of(values.begin(), values.end(), [](float v) {
                                                          return std::memcmp(&v, &kUntouched, sizeof v) != 0;
                                                      }));
        ASSERT_LE(first + count, values.size());
        for (uint32_t k = 0; k < count; ++k) {
            uint16_t code = 0;
            std::memcpy(&code, static_cast<const uint8_t*>(samples) + 2 * k, 2);
            values[first + k] = code;
        }
        taken_.at(channel) += count;
    }
    float* values(uint16_t channel, uint32_t count) override {
        return offered_ && count <= values_.at(channel).size() ? values_.at(channel).data() : nullptr;
    }

    static constexpr float kUntouched = -1.0f;
    bool offered_;
    std::array<std::vector<float>, 2> values_;
    std::array<uint64_t, 2> taken_{};
    bool writtenBeforeTaken_ = false;  // the record was read into the values
};

// Fetches in pieces through the cache and inside the caller's values, the trigger moved round the
// memory so that the record wraps at either end or not at all; each must deliver the memory's words
// from the trigger on, as the instrument holds them.
TEST(Vk7ScopeAcquisition, AFetchDecodedInTheCallersValuesDeliversTheRecordAsTheCacheDoes) {
    Vk7AcquisitionBench bench;
    bench.wire(sinePath(1.0, 1300.0));
    constexpr uint32_t kLength = 30000;
    Vk7Start start(16, 6.25e6 / 6, kLength, 3);
    start.settings.triggerTimeOut = 0.0;
    start.settings.preSampleRatio = 0.0;
    bench.measure(start.settings);
    const auto slice = static_cast<uint32_t>(bench.scope->getSampleMemorySize());
    ASSERT_GE(slice, kLength);
    for (const uint32_t position : {0u, slice / 3, 2 * slice / 3, slice - 5}) {
        for (const bool offered : {false, true}) {
            SCOPED_TRACE(testing::Message() << "trigger at " << position << (offered ? ", in place" : ", cached"));
            bench.measure(start.settings);
            bench.scope->setTriggerPosition(position);
            std::vector<uint16_t> expected[2];
            for (uint8_t ch = 0; ch < 2; ++ch) {
                std::vector<uint8_t> memory(2 * std::size_t{slice});
                ASSERT_TRUE(bench.vk7->readSampleMemory(static_cast<uint8_t>(ch + 1), 0, 0, 2, memory));
                expected[ch].resize(kLength);
                const RecordWindowVK7 window{position, 0, 2 * slice, false};
                ASSERT_EQ(copyRecordSamplesVK7(memory.data(), window, 0, kLength, 2, expected[ch].data()), kLength);
                // Clipped to the codes the instrument delivers.
                const auto low = static_cast<uint16_t>(bench.scope->getDataRawValueMin(ch));
                const auto high = static_cast<uint16_t>(bench.scope->getDataRawValueMax(ch));
                for (uint16_t& code : expected[ch])
                    code = std::clamp(code, low, high);
            }
            CodeValuesSink sink(kLength, offered);
            const std::optional<uint32_t> got = bench.scope->getDataInPieces({true, true}, 0, kLength, sink);
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, kLength);
            EXPECT_EQ(sink.writtenBeforeTaken_, offered);
            for (uint8_t ch = 0; ch < 2; ++ch) {
                ASSERT_EQ(sink.taken_.at(ch), kLength);
                ASSERT_EQ(sink.values_.at(ch), std::vector<float>(expected[ch].begin(), expected[ch].end())) << "channel " << int{ch};
            }
        }
    }
}

TEST(Vk7ScopeAcquisition, EepromBlockRequestsCheckTheirArguments) {
    Vk7AcquisitionBench bench;
    Emulator::EepromContent content;
    content.serialNumber = 27001;
    const std::vector<uint8_t> ours = Emulator::signMessage(Emulator::identityTree(content), Emulator::kTestSigningKey, 7);
    content.serialNumber = 27002;
    const std::vector<uint8_t> other = Emulator::signMessage(Emulator::identityTree(content), Emulator::kTestSigningKey, 7);
    const auto ourLength = static_cast<uint32_t>(ours.size());

    uint8_t answer[2] = {9, 9};
    uint32_t length = 2;
    EXPECT_EQ(bench.scope->hardwareIo(HW_IO_EEPROM_BLOCK_CHECK, ours.data(), ourLength, answer, &length),
              IO_BUFFER_TOO_SMALL);
    length = 1;
    EXPECT_EQ(bench.scope->hardwareIo(HW_IO_EEPROM_BLOCK_CHECK, other.data(), static_cast<uint32_t>(other.size()),
                                      answer, &length),
              IO_FAILED) << "another instrument's block";
    EXPECT_EQ(bench.scope->hardwareIo(HW_IO_EEPROM_BLOCK_CHECK, ours.data(), ourLength, answer, &length), IO_OK);
    EXPECT_EQ(answer[0], 1) << "the erased EEPROM holds another block";
    EXPECT_EQ(bench.scope->hardwareIo(HW_IO_EEPROM_BLOCK_WRITE, ours.data(), ourLength, answer, &length),
              IO_BUFFER_TOO_SMALL) << "the write has no output";
    EXPECT_EQ(bench.scope->hardwareIo(HW_IO_EEPROM_BLOCK_READ, ours.data(), ourLength, answer, &length),
              IO_INVALID_ARGUMENT) << "the read has no input";
}

}  // namespace
}  // namespace Marlix::Testing
