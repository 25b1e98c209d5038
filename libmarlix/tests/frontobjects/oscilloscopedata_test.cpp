/*
 * Checks how an oscilloscope front object hands a finished record to its caller, as raw codes or
 * as floats. A test opens the scope over a fake instrument, stores samples per channel with
 * record(), runs measure() and then fetches into buffers prefilled with a marker, so that both
 * missing and surplus writes show. The fake's log tells which part of a request reached the
 * hardware and which part the front object filled or clipped itself. Settings that belong to the
 * measurement must be made before measure(); several tests change them afterwards to prove that
 * the fetch ignores the change. The last test covers the connection-test results, which can be
 * taken once.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/rawsamples.h"
#include "frontobjects/datafixture.h"

using namespace scope_test;

namespace {

// This byte occurs in none of the zero codes or sample patterns below, so a position the fetch
// skipped cannot pass for a written one.
constexpr std::uint8_t kUntouched = 0xEE;

FakeChannelData uint16Record(std::vector<std::uint16_t> codes) {
    FakeChannelData data;  // type 7, zero 0x8000, largest code 0xFFFF reachable
    data.samples = bytesOf(codes);
    return data;
}

class ScopeData : public DataFixture {};

TEST_F(ScopeData, IfReadyTakesOneCountPerMeasurement) {
    openBlock(1000, 0.0);
    record(0, uint16Record(std::vector<std::uint16_t>(1000, 0x9000)));
    measure();
    std::vector<float> values(1000, -1.0f);
    float* buffers[] = {values.data()};
    EXPECT_EQ(scope->getDataIfReady(buffers, 1, 0, 1000), 1000u);
    // Back to the marker, so that a write by the second fetch would show. The code 0x9000 lies
    // above the zero code and scales to a positive value, which cannot be mistaken for -1.
    std::fill(values.begin(), values.end(), -1.0f);
    EXPECT_EQ(scope->getDataIfReady(buffers, 1, 0, 1000), 0u);
    EXPECT_EQ(values, std::vector<float>(1000, -1.0f)) << "a fetch without a count writes nothing";
    // The refused fetch must leave the count at zero and not take it below.
    EXPECT_EQ(dataReadyCount(), 0u);
}

// Record of 1000 samples of type 7, each code its own index, so every sample shows where it came from.
TEST_F(ScopeData, PreSampleFillAndClipping) {
    // With n = ratio * 1000 rounded, the first n - validPreSamples samples of the record are
    // missing, or none if that is negative. `filled` is the part of the request inside that gap
    // and counts towards `delivered`; the hardware call covers the remainder.
    struct Case {
        double preSampleRatio;
        std::uint64_t validPreSamples;
        std::uint64_t start;
        std::uint64_t length;
        std::uint64_t delivered;
        std::uint64_t filled;
        std::string hardwareCall;  // empty: the hardware is not asked
    };
    // Second row traced: 0.5 * 1000 asks for 500 pre-samples and 300 are valid, so indexes 0 to
    // 199 are missing. The request covers 150 to 249, so 50 samples are filled and the hardware is
    // asked for 50 from index 200. In the third row 50 to 149 lies wholly in the gap, so no call
    // is made.
    const Case cases[] = {
        {0.5, 300, 0, 1000, 1000, 200, "getData(1,200,800)"},
        {0.5, 300, 150, 100, 100, 50, "getData(1,200,50)"},
        {0.5, 300, 50, 100, 100, 100, ""},
        {0.5, 500, 0, 1000, 1000, 0, "getData(1,0,1000)"},
        // More valid pre-samples than were asked leave nothing to fill.
        {0.5, 1200, 0, 1000, 1000, 0, "getData(1,0,1000)"},
        {0.0, 0, 950, 100, 50, 0, "getData(1,950,50)"},
        {0.0, 0, 1000, 10, 0, 0, ""},
        {0.0, 0, 0, 5000, 1000, 0, "getData(1,0,1000)"},
        {0.0005, 0, 0, 10, 10, 1, "getData(1,1,9)"},  // half a sample rounds away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.preSampleRatio << ", valid " << c.validPreSamples
                                        << ", start " << c.start << ", length " << c.length);
        openBlock(1000, c.preSampleRatio);
        // Codes run from 0x9000 to 0x93E7 and so never equal the fill 0x8000 or the marker 0xEEEE.
        std::vector<std::uint16_t> codes(1000);
        for (std::uint16_t i = 0; i < 1000; ++i) {
            codes[i] = static_cast<std::uint16_t>(0x9000 + i);
        }
        record(0, uint16Record(codes));
        script([&](FakeOscilloscopeScript& s) { s.validPreSampleCount = c.validPreSamples; });
        measure();
        // Dropping what opening and measuring logged leaves the counts below to this fetch alone.
        hardware->log().clear();

        // Sized by the request and not by what will be delivered: in the row that asks for 5000,
        // the last 4000 entries must still hold the marker.
        std::vector<std::uint16_t> raw(c.length, 0xEEEE);
        void* buffers[] = {raw.data()};
        ASSERT_EQ(scope->getDataRaw(buffers, 1, c.start, c.length), c.delivered);
        for (std::uint64_t i = 0; i < c.delivered; ++i) {
            // Filled samples come first in the buffer; after them, entry i holds record index
            // start + i, not i.
            const auto expected = i < c.filled ? 0x8000 : 0x9000 + c.start + i;
            ASSERT_EQ(raw[i], expected) << "sample " << i;
        }
        for (std::uint64_t i = c.delivered; i < c.length; ++i) {
            ASSERT_EQ(raw[i], 0xEEEE) << "sample " << i;
        }
        // The total rules out extra calls with other arguments, which the exact match below would
        // miss.
        EXPECT_EQ(hardware->log().countStartingWith("getData("), c.hardwareCall.empty() ? 0u : 1u);
        if (!c.hardwareCall.empty()) {
            EXPECT_EQ(hardware->log().count(c.hardwareCall), 1u);
        }
        // The next round opens the scope again, so the old one is left without a handler to call.
        scope->setEventCallback(nullptr, nullptr);
    }
}

// What decides is whether the channel was enabled when the measurement ran, not whether it is
// enabled at the fetch.
TEST_F(ScopeData, ChannelNotMeasuredKeepsItsBuffer) {
    openBlock(100, 0.5);
    channel(1).setEnabled(false);
    record(1, uint16Record(std::vector<std::uint16_t>(100, 0x9000)));
    measure();
    // Enabled again after the measurement, so a fetch that looked at the present setting would
    // copy the stored 0x9000 record and fail the test.
    channel(1).setEnabled(true);
    std::vector<std::uint8_t> raw(200, kUntouched);
    std::vector<float> values(100, -1.0f);
    // Position in the array selects the channel; the null entry asks for nothing from channel 0.
    void* rawBuffers[] = {nullptr, raw.data()};
    float* valueBuffers[] = {nullptr, values.data()};
    scope->getDataRaw(rawBuffers, 2, 0, 100);
    scope->getData(valueBuffers, 2, 0, 100);
    EXPECT_EQ(raw, std::vector<std::uint8_t>(200, kUntouched));
    EXPECT_EQ(values, std::vector<float>(100, -1.0f));
}

// Pre-samples the instrument had not recorded read as the zero code in the sample's width, or 0.0.
TEST_F(ScopeData, PreSampleFillPerRawType) {
    // The zero code comes as 64 bits and is cut to the sample's width, low byte first: 0x8000
    // becomes 00 80 in a two-byte sample, and all ones become FF FF, which is -1 as a signed
    // 16-bit value.
    struct Case {
        std::uint32_t rawType;
        std::uint64_t zero;
        std::vector<std::uint8_t> zeroBytes;
        std::vector<std::uint8_t> sampleBytes;
    };
    // For the float types the named zero codes are the bit patterns of 1.0, so a fill that used
    // them would read 1.0 where 0.0 is expected.
    const Case cases[] = {
        {3, 0, {0x00, 0x00}, {0xD2, 0x04}},
        {3, 0xFFFFFFFFFFFFFFFF, {0xFF, 0xFF}, {0xD2, 0x04}},  // a zero code of -1
        {6, 0x80, {0x80}, {0x90}},
        {7, 0x8000, {0x00, 0x80}, {0x00, 0x90}},
        // Float types fill with all bytes 0, whatever zero code the hardware names.
        {10, 0x3F800000, {0, 0, 0, 0}, bytesOf(std::vector<float>{0.25f})},
        {11, 0x3FF0000000000000, {0, 0, 0, 0, 0, 0, 0, 0}, bytesOf(std::vector<double>{0.25})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw type " << c.rawType << ", zero " << c.zero);
        openBlock(1000, 0.5);
        channel(0).setAutoRanging(false);
        FakeChannelData data;
        data.rawType = c.rawType;
        data.rawValueZero = c.zero;
        for (int i = 0; i < 1000; ++i) {
            data.samples.insert(data.samples.end(), c.sampleBytes.begin(), c.sampleBytes.end());
        }
        record(0, data);
        script([&](FakeOscilloscopeScript& s) { s.validPreSampleCount = 300; });
        measure();

        const std::size_t size = Common::dataRawTypeSize(c.rawType);
        std::vector<std::uint8_t> raw(1000 * size, kUntouched);
        void* rawBuffers[] = {raw.data()};
        ASSERT_EQ(scope->getDataRaw(rawBuffers, 1, 0, 1000), 1000u);
        for (std::size_t i = 0; i < 1000; ++i) {
            // Half of 1000 samples are asked as pre-samples and 300 are valid, so the first 200
            // are fill.
            const auto& expected = i < 200 ? c.zeroBytes : c.sampleBytes;
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), raw.begin() + i * size)) << "sample " << i;
        }

        std::vector<float> values(1000, -1.0f);
        float* valueBuffers[] = {values.data()};
        ASSERT_EQ(scope->getData(valueBuffers, 1, 0, 1000), 1000u);
        for (std::size_t i = 0; i < 200; ++i) {
            // Converted fill is exactly 0.0 for all types, even for the row whose raw zero code is
            // -1.
            ASSERT_EQ(values[i], 0.0f) << "sample " << i;
        }
        // Together these two lines place the edge: sample 200 is already a real one, and the 800
        // from there on are equal.
        EXPECT_NE(values[200], 0.0f);
        EXPECT_EQ(std::count(values.begin() + 200, values.end(), values[200]), 800);
        scope->setEventCallback(nullptr, nullptr);
    }
}

// Values on the 2 V range; scaled with the settings of the start even when they change afterwards.
TEST_F(ScopeData, ScalingPerRawType) {
    // Expected integer results follow (code - zero) * range / span, then * gain + offset. The span
    // is max - zero, plus one if the largest code is not reachable. 65535 thus gives 32767 * 2 /
    // 32768 = 1.99993896484375 when unreachable and 32767 * 2 / 32767 = 2 when reachable. Float
    // samples skip the range and take gain and offset alone: 1.5 * 2 + 0.5 = 3.5.
    struct Case {
        std::uint32_t rawType;
        std::uint64_t zero;
        std::uint64_t max;
        bool maxReachable;
        std::vector<std::uint8_t> sample;
        double gain;
        double offset;
        float expected;
    };
    const Case cases[] = {
        {7, 0x8000, 0xFFFF, false, bytesOf(std::vector<std::uint16_t>{65535}), 1, 0, 1.99993896484375f},
        {7, 0x8000, 0xFFFF, true, bytesOf(std::vector<std::uint16_t>{65535}), 1, 0, 2.0f},
        {7, 0x8000, 0xFFFF, true, bytesOf(std::vector<std::uint16_t>{0x8000}), 1, 0, 0.0f},
        {7, 0x8000, 0xFFFF, false, bytesOf(std::vector<std::uint16_t>{0xC000}), 10, 1, 11.0f},
        {3, 0, 0x7FFF, false, bytesOf(std::vector<std::int16_t>{-32768}), 1, 0, -2.0f},
        {3, 0, 0x7FFF, true, bytesOf(std::vector<std::int16_t>{32767}), -1, 0.5, -1.5f},
        {6, 0x80, 0xFF, false, bytesOf(std::vector<std::uint8_t>{0xC0}), 1, 0, 1.0f},
        {6, 0xFF, 0xFF, true, bytesOf(std::vector<std::uint8_t>{0x7F}), 1, 0, -128.0f},  // no span: step 1
        {10, 0, 0, true, bytesOf(std::vector<float>{1.5f}), 1, 0, 1.5f},
        {10, 0, 0, true, bytesOf(std::vector<float>{1.5f}), 2, 0.5, 3.5f},
        {11, 0, 0, true, bytesOf(std::vector<double>{1.25}), 1, 0, 1.25f},
        {11, 0, 0, true, bytesOf(std::vector<double>{1.25}), 4, -1, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "raw type " << c.rawType << ", max reachable " << c.maxReachable
                                        << ", gain " << c.gain << ", offset " << c.offset);
        openBlock(16, 0.0);
        channel(0).setRange(2.0, false);
        channel(0).setProbeGain(c.gain);
        channel(0).setProbeOffset(c.offset);
        FakeChannelData data;
        data.rawType = c.rawType;
        data.rawValueZero = c.zero;
        data.rawValueMax = c.max;
        data.rangeMaxReachable = c.maxReachable;
        for (int i = 0; i < 16; ++i) {
            data.samples.insert(data.samples.end(), c.sample.begin(), c.sample.end());
        }
        record(0, data);
        measure();
        // Changed between measurement and fetch. Were the present settings used, the second row
        // would read 4 * 3 + 7 = 19 instead of 2.
        channel(0).setRange(4.0, false);
        channel(0).setProbeGain(3.0);
        channel(0).setProbeOffset(7.0);

        std::vector<float> values(16, -1.0f);
        float* buffers[] = {values.data()};
        ASSERT_EQ(scope->getData(buffers, 1, 0, 16), 16u);
        // Compared without tolerance, which works because each expected value has an exact float
        // representation.
        EXPECT_EQ(values, std::vector<float>(16, c.expected));
        scope->setEventCallback(nullptr, nullptr);
    }
}

// A channel of a raw type that cannot be scaled ends conversion there: channels before it keep
// their values, and the fetch delivers only the filled pre-samples.
TEST_F(ScopeData, UnscalableRawTypeDeliversOnlyTheFill) {
    const std::uint32_t unscalable = 4;  // signed 32-bit
    // Both orders matter, since conversion stops at the unscalable channel and so treats channels
    // before and after it differently.
    for (const bool unscalableFirst : {false, true}) {
        SCOPED_TRACE(unscalableFirst ? "unscalable channel 0" : "unscalable channel 1");
        openBlock(100, 0.5);
        FakeChannelData scalable = uint16Record(std::vector<std::uint16_t>(100, 0xC000));
        FakeChannelData other;
        other.rawType = unscalable;
        other.samples = bytesOf(std::vector<std::int32_t>(100, 7));
        record(unscalableFirst ? 1 : 0, scalable);
        record(unscalableFirst ? 0 : 1, other);
        measure();

        std::vector<float> first(100, -1.0f);
        std::vector<float> second(100, -1.0f);
        float* buffers[] = {first.data(), second.data()};
        // 50 is the fill alone: half of the 100 samples are pre-samples, and both channels receive
        // them as 0.0.
        ASSERT_EQ(scope->getData(buffers, 2, 0, 100), 50u);
        for (const auto* values : {&first, &second}) {
            EXPECT_TRUE(std::all_of(values->begin(), values->begin() + 50, [](float v) { return v == 0.0f; }));
        }
        const std::vector<float>& scaled = unscalableFirst ? second : first;
        const std::vector<float>& unscaled = unscalableFirst ? first : second;
        EXPECT_TRUE(std::all_of(unscaled.begin() + 50, unscaled.end(), [](float v) { return v == -1.0f; }));
        // With the unscalable channel first, channel 1 is never converted and keeps -1 after the
        // fill. Otherwise channel 0 was converted before the stop: 0xC000 is 0x4000 above zero,
        // out of a span of 0x7FFF because 0xFFFF is reachable.
        const float kept =
            unscalableFirst ? -1.0f : static_cast<float>(channel(0).getSnapshotRangeValue() * 0x4000 / 0x7FFF);
        EXPECT_TRUE(std::all_of(scaled.begin() + 50, scaled.end(), [&](float v) { return v == kept; }));
        scope->setEventCallback(nullptr, nullptr);
    }
}

// Returns counts as asked without writing, so a record longer than 32 bits can be fetched.
class CountingOnlyScope : public StartRecordingScope {
  public:
    using StartRecordingScope::StartRecordingScope;
    std::uint32_t getData(void* const*, std::uint16_t bufferCount, std::uint32_t start,
                          std::uint32_t count) override {
        // Start and count are 32 bits wide here, which is why a longer request has to be split.
        log().add("getData(" + std::to_string(bufferCount) + "," + std::to_string(start) + "," +
                  std::to_string(count) + ")");
        return count;
    }
};

TEST_F(ScopeData, LongRequestIsFetchedInPieces) {
    // Ten more than a 32-bit number can count, so one call cannot carry it.
    const std::uint64_t length = (std::uint64_t{1} << 32) + 10;
    open<CountingOnlyScope, ExactLengthVerify>();
    // Raises the fake's limit so that the length set next is accepted in full, which the assertion
    // then confirms.
    hardware->info().recordLengthMax[kMeasureModeBlock] = length;
    scope->setRecordLength(length);
    ASSERT_EQ(scope->getRecordLength(), length);
    scope->setPreSampleRatio(0.0);
    channel(0).setAutoRanging(false);
    FakeChannelData bytes;
    // Type 6 takes one byte per sample, so the mapping below needs exactly `length` bytes.
    bytes.rawType = 6;
    record(0, bytes);
    measure();
    // Address space only: the pieces' pointers must lie inside a buffer, but nothing is written.
    void* reserved = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // The pages are mapped without access rights, so a read or write through these pointers would
    // fault.
    ASSERT_NE(reserved, MAP_FAILED);
    void* buffers[] = {reserved};
    EXPECT_EQ(scope->getDataRaw(buffers, 1, 0, length), length);
    munmap(reserved, length);
    EXPECT_EQ(hardware->log().countStartingWith("getData("), 2u);
    // The first piece is the largest 32-bit count; of 4294967306 samples that leaves 11, whose
    // start still fits in 32 bits.
    EXPECT_EQ(hardware->log().count("getData(1,0,4294967295)"), 1u);
    EXPECT_EQ(hardware->log().count("getData(1,4294967295,11)"), 1u);
}

TEST_F(ScopeData, ConnectionTestDataOnce) {
    open();
    script([](FakeOscilloscopeScript& s) { s.connectionTest = {2, 1}; });
    EXPECT_EQ(scope->getConnectionTestData().count(), 0u) << "before any test";
    scope->startConnectionTest();
    // The event completes the connection test; until then there are no results to take.
    hardware->raiseDataReady();
    ASSERT_TRUE(scope->isConnectionTestCompleted());
    const Common::Buffer<MlTriState_t>& results = scope->getConnectionTestData();
    ASSERT_EQ(results.count(), 2u);
    EXPECT_EQ(results[0], 2u);
    EXPECT_EQ(results[1], 1u);
    // Taking the results uses them up: a second call gets an empty buffer, and the test no longer
    // counts as completed.
    EXPECT_EQ(scope->getConnectionTestData().count(), 0u);
    EXPECT_FALSE(scope->isConnectionTestCompleted());
}

}  // namespace
