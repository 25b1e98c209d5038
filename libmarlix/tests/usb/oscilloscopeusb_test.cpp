// The USB oscilloscope layer: fetches from the stream blocks the generic instrument fills, the
// post-processing of fetched samples, the stream start and the scaling to a minimum block size.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/samplescaling.h"
#include "emulator/genericlayout.h"
#include "usb/measuringbench.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

namespace Generic = Emulator::Generic;

using Samples = std::vector<uint16_t>;

// Bit i of the mask enables channel i, so 0b0101 enables 0 and 2. Only the library's states
// change, not what the instrument sends. Coupling goes back to 0, so a resistance coupling does
// not carry over.
void setEnabled(TestOscilloscopeFX2& scope, uint8_t channels) {
    for (std::size_t i = 0; i < scope.channelStates().size(); ++i) {
        scope.channelStates()[i].enabled = ((channels >> i) & 1) != 0;
        scope.channelStates()[i].coupling = 0;
    }
}

// The instrument streams records of the given channels; the library's channel states may differ.
void startInstrumentStream(MeasuringBench& bench, uint8_t instrumentChannels, uint64_t recordLength) {
    TestOscilloscopeFX2& scope = *bench.scope;
    // The stream buffer comes first, so that the record made by the step below has a block to go
    // into.
    ASSERT_TRUE(bench.item->transport->startStreamBuffer(4096, 4, 512));
    // The packet is built and sent here instead of through a normal start, which lets the
    // instrument stream channels that the library does not expect.
    const Bytes packet = Generic::setUpPacket(true, instrumentChannels, recordLength, 0, 1e6);
    ASSERT_TRUE(scope.sendMeasurementSetup(packet.data(), static_cast<uint32_t>(packet.size())));
    ASSERT_TRUE(bench.generic->step());
}

// A block holds one element per enabled channel, group after group. The fetch must take the group
// size from the library's channel states, pick each channel's element and report the number of
// groups it delivered.
TEST(OscilloscopeUSB, FetchDeInterleavesTheStreamBlock) {
    constexpr uint16_t kB = 0xB1B1;
    constexpr uint16_t kC = 0xC2C2;
    constexpr uint16_t kD = 0xD3D3;
    constexpr uint16_t kUntouched = 0xEEEE;
    struct Case {
        std::string name;
        uint8_t instrumentChannels;
        uint64_t instrumentRecord;
        uint8_t libraryChannels;
        uint32_t decimation;
        uint8_t nullBuffers;  // bit per channel
        uint32_t start;
        uint32_t count;
        // Groups delivered, after the count has been cut to the block and thinned by the
        // decimation.
        uint32_t result;
        // Rows may be shorter than the count: only the listed entries are compared, so a single
        // fill value stands for an untouched buffer.
        std::vector<Samples> expected;  // per channel, the first `count` entries of its buffer
    };
    // Channel 0 is a ramp from 0 and the others are constants, so a wrong offset shows in the
    // values. Start 1 in 4 groups leaves 3 of the 10 asked for. Decimation 3 takes groups 0, 3 and
    // 6 of 9. One 2-byte sample is less than a 4-byte group of two channels, so nothing is
    // delivered.
    const std::vector<Case> cases{
        {"a0 b0 a1 b1 of an 8-byte block",
         0b0011,
         2,
         0b0011,
         1,
         0,
         0,
         2,
         2,
         {{0, 1}, {kB, kB}, {kUntouched}, {kUntouched}}},
        {"channel 2 beside a disabled channel 1",
         0b0101,
         3,
         0b0101,
         1,
         0,
         0,
         3,
         3,
         {{0, 1, 2}, {kUntouched}, {kC, kC, kC}, {kUntouched}}},
        {"a null buffer still moves the element",
         0b1011,
         2,
         0b1011,
         1,
         0b0010,
         0,
         2,
         2,
         {{0, 1}, {kUntouched}, {kUntouched}, {kD, kD}}},
        {"a start inside the block",
         0b0011,
         4,
         0b0011,
         1,
         0,
         1,
         10,
         3,
         {{1, 2, 3}, {kB, kB, kB}, {kUntouched}, {kUntouched}}},
        {"decimation 3 keeps every third group",
         0b0001,
         9,
         0b0001,
         3,
         0,
         0,
         9,
         3,
         {{0, 3, 6}, {kUntouched}, {kUntouched}, {kUntouched}}},
        {"a block shorter than one group", 0b0001, 1, 0b0011, 1, 0, 0, 1, 0, {{kUntouched}, {kUntouched}}},
        {"a start at the block's end", 0b0011, 4, 0b0011, 1, 0, 4, 1, 0, {{kUntouched}, {kUntouched}}},
        {"a start beyond the block", 0b0011, 4, 0b0011, 1, 0, 9, 1, 0, {{kUntouched}, {kUntouched}}},
    };
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    // Makes each element two bytes, which fixes the group size: 4 bytes for two channels, 6 for
    // three.
    scope.setRawType(Common::kRawTypeUInt16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bench serves the whole table, so the log is cleared to let the lock and release
        // counts apply to one case.
        bench.device->clearRequestLog();
        startInstrumentStream(bench, c.instrumentChannels, c.instrumentRecord);
        setEnabled(scope, c.libraryChannels);
        scope.setDecimationFactor(c.decimation);
        // Filled with a value that no source produces, and longer than the largest count of 10, so
        // untouched entries can be told apart.
        std::vector<Samples> buffers(kTestScopeChannels, Samples(16, kUntouched));
        std::vector<void*> pointers;
        for (std::size_t i = 0; i < buffers.size(); ++i)
            pointers.push_back(((c.nullBuffers >> i) & 1) != 0 ? nullptr : buffers[i].data());

        EXPECT_EQ(scope.fetchData(pointers.data(), kTestScopeChannels, c.start, c.count), c.result);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(Samples(buffers[i].begin(),
                              buffers[i].begin() + static_cast<std::ptrdiff_t>(c.expected[i].size())),
                      c.expected[i])
                << "channel " << i;
        // Holds for the cases that deliver nothing as well: a block that was locked is given back
        // exactly once.
        EXPECT_EQ(bench.logged(IOCTL_USBIO_LOCK_STREAM_BLOCK), 1u);
        EXPECT_EQ(bench.logged(IOCTL_USBIO_RELEASE_STREAM_BLOCK), 1u);
        // Ends the stream so that the next case can start its own; starting a buffer that is
        // already running fails.
        EXPECT_TRUE(scope.stop());
        EXPECT_FALSE(bench.item->transport->isStreaming());
    }
}

TEST(OscilloscopeUSB, FetchWithoutABlockOrOutsideStreamModeCopiesNothing) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    scope.setRawType(Common::kRawTypeUInt16);
    setEnabled(scope, 0b0001);
    Samples buffer(4, 0xEEEE);
    void* pointers[kTestScopeChannels] = {buffer.data()};

    // Measure mode "none" after construction.
    EXPECT_EQ(scope.fetchData(pointers, kTestScopeChannels, 0, 4), 0u);
    ASSERT_TRUE(bench.item->transport->startStreamBuffer(4096, 4, 512));
    const Bytes packet = Generic::setUpPacket(true, 0b0001, 4, 0, 1e6);
    // There is no step after this set-up, so the instrument has not produced a record when the
    // fetch runs.
    ASSERT_TRUE(scope.sendMeasurementSetup(packet.data(), static_cast<uint32_t>(packet.size())));
    // Streaming, but no block filled yet.
    EXPECT_EQ(scope.fetchData(pointers, kTestScopeChannels, 0, 4), 0u);
    EXPECT_EQ(buffer, Samples(4, 0xEEEE));
    // No block was obtained, so there is none to release.
    EXPECT_EQ(bench.logged(IOCTL_USBIO_RELEASE_STREAM_BLOCK), 0u);

    // No enabled channel reads nothing and reports the count asked for.
    setEnabled(scope, 0);
    bench.device->clearRequestLog();
    EXPECT_EQ(scope.fetchData(pointers, kTestScopeChannels, 0, 4), 4u);
    // Adds the log entries for both values of the flag, so the sum is 0 only if no lock was
    // requested, whatever its outcome.
    EXPECT_EQ(bench.logged(IOCTL_USBIO_LOCK_STREAM_BLOCK, true) +
                  bench.logged(IOCTL_USBIO_LOCK_STREAM_BLOCK, false),
              0u);
}

// A post-processing step that fails: the samples stay as they were and the result is 0.
TEST(OscilloscopeUSB, PostProcessingShiftsAndClips) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    // A shift by 4 drops the lowest hex digit: 0x1230 becomes 0x0123 and 0xFFFF becomes 0x0FFF,
    // with zeros moving in from the top.
    Samples samples{0x1230, 0xFFFF, 0x0000};
    // The remaining pointers are null, so post-processing has to pass over channels without a
    // buffer.
    void* pointers[kTestScopeChannels] = {samples.data()};

    scope.setRawType(Common::kRawTypeUInt16);
    scope.setShift(4);
    EXPECT_EQ(scope.postProcessData(pointers, kTestScopeChannels, 3), 3u);
    EXPECT_EQ(samples, (Samples{0x0123, 0x0FFF, 0x0000}));

    // Raw limits of 0 .. 0xFFFF with signed 16-bit samples: negative codes clamp to 0.
    int16_t signedSamples[3] = {-5, 100, 32767};
    void* signedPointers[kTestScopeChannels] = {signedSamples};
    // Shifting is turned off so that the changes seen come from clipping alone.
    scope.setShift(0);
    scope.setClip(true);
    scope.setRawType(Common::kRawTypeInt16);
    EXPECT_EQ(scope.postProcessData(signedPointers, kTestScopeChannels, 3), 3u);
    EXPECT_EQ(signedSamples[0], 0);
    EXPECT_EQ(signedSamples[1], 100);
    EXPECT_EQ(signedSamples[2], 32767);

    float floats[2] = {1.5f, 2.5f};
    void* floatPointers[kTestScopeChannels] = {floats};
    scope.setClip(false);
    // Floats cannot be shifted, so this step is the one that fails; clipping is off and cannot be
    // the cause.
    scope.setShift(4);
    scope.setRawType(Common::kRawTypeFloat);
    EXPECT_EQ(scope.postProcessData(floatPointers, kTestScopeChannels, 2), 0u);
    // Exact comparison is right here, because the values must not have been written at all.
    EXPECT_EQ(floats[0], 1.5f);
    EXPECT_EQ(floats[1], 2.5f);
}

TEST(OscilloscopeUSB, ResistanceChannelsDeliverFloats) {
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    scope.setRawType(Common::kRawTypeUInt16);
    // The coupling alone decides the type: the channel has not been enabled, and its neighbours
    // keep the raw type that was set.
    scope.channelStates()[2].coupling = kCouplingResistance;
    EXPECT_EQ(scope.getDataRawType(0), Common::kRawTypeUInt16);
    EXPECT_EQ(scope.getDataRawType(2), Common::kRawTypeFloat);
    EXPECT_EQ(scope.getDataRawType(3), Common::kRawTypeUInt16);
}

// Looks at the scope before any set-up, so these are the values that construction itself leaves
// behind.
TEST(OscilloscopeUSB, ConstructionTakesTheStreamLimitsFromTheTransport) {
    MeasuringBench bench;
    const OscilloscopeInfo& info = bench.scope->getOscilloscopeInfo();
    EXPECT_EQ(info.streamBufferSize, bench.item->transport->driverInfoValue());
    // The limit for the FX2 transport, a tenth of the 4e8 that the FX3 layer reports.
    EXPECT_EQ(info.streamDataRateMax, 4e7);
    EXPECT_EQ(bench.scope->decimationFactor(), 1u);
    EXPECT_EQ(bench.scope->measureMode(), kMeasureModeNotStarted);
    for (const UsbChannelState& state : bench.scope->channelStates()) {
        EXPECT_FALSE(state.enabled);
        EXPECT_EQ(state.coupling, kCouplingNone);
    }
}

// The result is the size of one block in bytes: 100 samples * 2 channels * 2 bytes = 400. The
// number of blocks covers the given 10 s, up to the given maximum of 32, and also has to fit the
// driver's stream buffer.
TEST(OscilloscopeUSB, StartStreamingAsksForTheBlocksOfTheTime) {
    struct Case {
        double frequency;
        uint64_t length;
        uint8_t channels;
        uint32_t result;
        Bytes setUp;  // empty: nothing started
    };
    // Bytes 2 and 3 of the request hold the block count, bytes 4 to 7 the block size, lowest byte
    // first; 0x190 is 400. At 17 Hz, 10 s fill 1.7 blocks of 100 samples, so 2 are asked for. At
    // 10 kHz it would be 1000, cut to 32 (0x20). Without channels there is nothing to stream: the
    // result is 0 and no request is sent.
    const std::vector<Case> cases{
        {17.0, 100, 0b0011, 400, {0x0A, 0x00, 0x02, 0x00, 0x90, 0x01, 0x00, 0x00, 0x00, 0x02}},
        {10000.0, 100, 0b0011, 400, {0x0A, 0x00, 0x20, 0x00, 0x90, 0x01, 0x00, 0x00, 0x00, 0x02}},
        {10000.0, 100, 0, 0, {}},
        // Records of a quarter of the driver's stream buffer: the 4 blocks it holds, not the time's 32.
        {1e7, 1122304, 0b0011, 4489216, {0x0A, 0x00, 0x04, 0x00, 0x00, 0x80, 0x44, 0x00, 0x00, 0x02}},
    };
    MeasuringBench bench;
    TestOscilloscopeFX2& scope = *bench.scope;
    scope.setRawType(Common::kRawTypeUInt16);
    // The last case relies on this size, as its blocks of 1122304 * 4 = 4489216 bytes fit exactly
    // four times.
    ASSERT_EQ(scope.getOscilloscopeInfo().streamBufferSize, 4u * 4489216u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        setEnabled(scope, c.channels);
        bench.device->clearRequestLog();
        EXPECT_EQ(scope.startStreaming(c.frequency, c.length, 10.0, 32), c.result);
        std::vector<Bytes> started;
        for (const auto& request : bench.device->requestLog()) {
            // Other requests may be logged as well; only the inputs of stream starts are compared.
            if (request.code == IOCTL_USBIO_START_STREAM_BUFFER)
                started.push_back(request.input);
        }
        EXPECT_EQ(started, c.setUp.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.setUp});
        EXPECT_EQ(bench.item->transport->isStreaming(), !c.setUp.empty());
        // A running stream would make the next case's start fail.
        bench.item->transport->stopStreamBuffer();
    }

    setEnabled(scope, 0b0011);
    // Leaves a stream running on purpose, so that the next call meets one already started.
    ASSERT_EQ(scope.startStreaming(17.0, 100, 10.0, 32), 400u);
    try {
        scope.startStreaming(17.0, 100, 10.0, 32);
        ADD_FAILURE() << "a second start was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "startStreamBuffer failed!");
    }
}

// Small records are enlarged by a whole factor until a block is big enough, with frequency and
// length growing alike so that the record covers the same time. The result is the factor, 1 if
// none is needed and 0 if none is possible.
TEST(OscilloscopeUSB, ScaleToMinimumBlockSize) {
    const std::vector<bool> two{true, true, false, false};
    struct Case {
        std::string name;
        double frequencyMax;
        uint64_t length;
        std::vector<bool> channels;
        uint32_t factor;
        double frequencyAfter;
        uint64_t lengthAfter;
    };
    // At 8 bits, 100 samples of two channels are 200 bytes. Factor 6 makes 1200 bytes at 6 MHz:
    // 600 samples in the same 100 us. A maximum of 5.5 MHz rules out those 6 MHz, so the result is
    // 0 and both values stay as they were.
    const std::vector<Case> cases{
        {"200 bytes scale by 6", 100e6, 100, two, 6, 6e6, 600},
        {"no exact factor below 5.5 MHz", 5.5e6, 100, two, 0, 1e6, 100},
        {"600 samples need no factor", 100e6, 600, two, 1, 1e6, 600},
        {"no channel streams nothing: no factor needed", 100e6, 100, {false, false, false, false}, 1, 1e6, 100},
        {"no samples give no factor", 100e6, 0, two, 0, 1e6, 0},
    };
    MeasuringBench bench;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bench.scope->setSampleFrequencyMax(c.frequencyMax);
        // Both values are changed in place, so each case starts from fresh copies.
        double frequency = 1e6;
        uint64_t length = c.length;
        EXPECT_EQ(bench.scope->scaleToMinimumBlockSize(frequency, length, 8, c.channels), c.factor);
        EXPECT_EQ(frequency, c.frequencyAfter);
        EXPECT_EQ(length, c.lengthAfter);
    }
}

}  // namespace
