// The VK8's start on the emulated board, byte for byte as the board's log shows it: the front ends,
// the set-up block and the start command, and the measurement the emulated instrument reads from
// them, for each converter mode and the start's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "hardware/oscilloscopeinfo.h"
#include "hardware/triggersettings.h"
#include "models/vk8bench.h"

namespace Marlix::Testing::vk8start {
namespace {

// A register write begins with a four-byte header: this byte, the register, the number of data
// bytes, and a fourth byte that is 0 in the start commands expected here except for register 0x19,
// where it is 1.
constexpr std::uint8_t kWrite = 0x77;
constexpr std::uint8_t kSetUpRegister = 20;
constexpr std::size_t kBlockSize = 112;
using Block = std::vector<std::uint8_t>;

// The set-up blocks and start commands of the log since it was last cleared.
struct Written {
    std::vector<Block> blocks;
    std::vector<Block> commands;
    std::size_t spiPackets = 0;
    std::size_t frontEnds = 0;
};

// Sorts the request log into the kinds of transfer the tests count. It reads the whole log and
// clears nothing, so a test that starts twice must call clearRequestLog in between, or the counts
// of both starts add up.
Written writtenOf(const Vk8Bench& bench) {
    Written out;
    for (const auto& r : bench.log()) {
        const auto& in = r.input;
        // A front-end write is a control transfer to an address from 0x30 to 0x33 whose first data
        // byte is register 22, the 16 in the trace line "i2c 30: 16 00 4a 18". The size is tested
        // first so that this data byte exists when it is read.
        if (r.code == IOCTL_USBIO_CONTROL_TRANSFER && in.size() > kControlTransferHeaderSize + 1 &&
            in[0] != 1 && in[6] >= 0x30 && in[6] <= 0x33 && in[kControlTransferHeaderSize] == 22)
            ++out.frontEnds;
        if (r.code != IOCTL_USBIO_BULK_WRITE && r.code != IOCTL_USBIO_BULK_WRITE_DIRECT)
            continue;
        // The size test guards the copy below; longer transfers pass too, as other writes may
        // follow the block. The header is dropped, so offsets into a Block count from the first
        // data byte. Start commands are told apart by their 32 bytes and first register: 0x18 for
        // a block start, 0x13 for a stream.
        if (in.size() >= 4 + kBlockSize && in[0] == kWrite && in[1] == kSetUpRegister && in[2] == kBlockSize)
            out.blocks.emplace_back(in.begin() + 4, in.begin() + 4 + kBlockSize);
        else if (in.size() == 32 && in[0] == kWrite && (in[1] == 0x18 || in[1] == 0x13))
            out.commands.push_back(in);
        else if (!in.empty() && in[0] == 0x70)
            out.spiPackets += in.size() / 8;
    }
    return out;
}

// Low byte first: 08 14 00 00 gives 0x1408, which is 5128. Each byte is widened to 32 unsigned
// bits before the shift, since a set top bit shifted by 24 would not fit an int.
std::uint32_t dword(const Block& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}
Block bytes(const Block& b, std::size_t from, std::size_t count) {
    return {b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + count)};
}
// The range is half open: zeros(b, 63, 96) looks at bytes 63 to 95, so neighbouring checks can
// share a bound without overlapping.
bool zeros(const Block& b, std::size_t from, std::size_t to) {
    return std::all_of(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to),
                       [](std::uint8_t x) { return x == 0; });
}

// What the board read at the last start; an empty reading, failing the test, when it refused.
Emulator::Vk8SetUpReading lastReading(const Vk8Bench& bench) {
    const auto log = bench.board->setUpLog();
    if (log.empty() || !log.back().start) {
        ADD_FAILURE() << "no start";
        return {};
    }
    // A function that returns a value cannot use ASSERT_TRUE. A refusal is therefore recorded as a
    // failure, and the caller goes on with a default reading instead of dereferencing an empty
    // optional.
    EXPECT_TRUE(log.back().reading) << log.back().refusal;
    return log.back().reading.value_or(Emulator::Vk8SetUpReading{});
}

TEST(Vk8Start, BlockStartOfFourChannelsByteForByte) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8Start start(14, 1e6, 10000, 0xF);
    start.channels[1].rangeIndex = 1;
    start.risingEdge(0, 0.5, 0.05);
    ASSERT_TRUE(scope.start(&start.settings, false));

    // Both words share the bits 0x180800. Channel 0's range adds 0x4200 and channel 1's range
    // index 1 adds 0x8000, which the board reads back as 0.4 V further down.
    EXPECT_EQ(bench.channelUnit(0).frontEnd().controlWord, 0x184A00U);
    EXPECT_EQ(bench.channelUnit(1).frontEnd().controlWord, 0x188800U);
    const auto trace = bench.trace();
    const std::string frontEnd0 = "i2c 30: 16 00 4a 18";
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const std::string& l) { return l.rfind(frontEnd0, 0) == 0; }))
        << "the word goes low byte first, then the offset";

    const Written w = writtenOf(bench);
    ASSERT_EQ(w.blocks.size(), 1U);
    const Block& b = w.blocks[0];
    EXPECT_TRUE(zeros(b, 0, 9));
    EXPECT_EQ(bytes(b, 9, 7), (Block{6, 4, 3, 0, 0, 2, 1}));
    EXPECT_EQ(bytes(b, 16, 6), (Block{0x63, 0, 0, 0, 1, 0}));
    EXPECT_EQ(bytes(b, 22, 4), (Block{0x00, 0x22, 0x44, 0x66}));
    EXPECT_EQ(bytes(b, 26, 8), (Block{0x55, 0xAA, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(zeros(b, 34, 38));
    // With four channels a granule is two samples, so the 10000 samples after the trigger are 5000
    // granules, plus the fixed 128. The next dword is the hold-off, which reads 56 when there is
    // none.
    EXPECT_EQ(dword(b, 38), 5128U);
    EXPECT_EQ(dword(b, 42), 56U);
    EXPECT_EQ(b[46], 0);
    // 50000 granules of two samples at 1 MHz make a time-out of 0.1 s.
    EXPECT_EQ(dword(b, 47), 50000U);
    EXPECT_EQ(b[51], 0x27);
    // A trigger slot takes 11 bytes: these three, then four 16-bit thresholds T1 to T4, low byte
    // first, at 55, 57, 59 and 61. Slot 0 thus ends at 62, and slots 1 to 3 fill 63 to 95.
    EXPECT_EQ(bytes(b, 52, 3), (Block{0x0D, 0xA0, 0x21}));
    EXPECT_EQ(bytes(b, 59, 4), (Block{0x00, 0x80, 0x00, 0x80})) << "T3 and T4 at the level";
    EXPECT_TRUE(zeros(b, 63, 96)) << "slots 1 to 3 hold channels that do not trigger";
    EXPECT_TRUE(zeros(b, 96, 112));
    ASSERT_EQ(w.commands.size(), 1U);
    // Three register writes in one packet: 0 to register 0x18, four zero bytes to 0x19, then 2 to
    // 0x18. They take 18 bytes, and the rest of the 32 is zero padding.
    Block command{0x77, 0x18, 1, 0, 0, 0x77, 0x19, 4, 1, 0, 0, 0, 0, 0x77, 0x18, 1, 0, 0x02};
    command.resize(32);
    EXPECT_EQ(w.commands[0], command);

    const auto log = bench.board->setUpLog();
    // The board logs the block and the start command as separate entries, the start last. The size
    // is asserted before either entry is indexed.
    ASSERT_EQ(log.size(), 2U);
    ASSERT_TRUE(log[0].reading) << log[0].refusal;
    const Emulator::Vk8SetUpReading& r = *log[0].reading;
    EXPECT_FALSE(r.stream);
    EXPECT_EQ(r.activeCount, 4U);
    EXPECT_EQ(r.sampleFrequency, 1e6);
    EXPECT_EQ(r.resolutionBits, 14);
    EXPECT_EQ(r.mode, 5U);
    EXPECT_EQ(r.granularity, 2U);
    EXPECT_EQ(r.postTriggerGranules, 5128U) << "the record's 5000 and 128";
    EXPECT_TRUE(r.timeOutInUse);
    EXPECT_EQ(r.timeOutGranules, 50000U);
    EXPECT_EQ(r.triggers[0].shape, Emulator::Vk8TriggerShape::Rising);
    EXPECT_EQ(r.triggers[0].triggerCode, 0x8000);
    EXPECT_EQ(r.channels[1].rangeVolts, 0.4);
    EXPECT_EQ(r.channels[0].bandwidthHertz, 2.5e8);
    EXPECT_TRUE(log[1].start);
    EXPECT_TRUE(log[1].reading) << log[1].refusal;

    // The external lines: EXT 1 as input of kind 0, EXT 2 as output of event 3.
    start.inputs[0] = {true, 0};
    start.outputs[1] = {true, 3};
    // The first start's block is still in the request log; without the clearing, the count below
    // would be 2. The changed external lines make the driver send a new block.
    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.start(&start.settings, false));
    const Written lines = writtenOf(bench);
    ASSERT_EQ(lines.blocks.size(), 1U);
    EXPECT_EQ(lines.blocks[0][110], 0x11);
    EXPECT_EQ(lines.blocks[0][13], 0x02);
    EXPECT_EQ(lastReading(bench).triggerInputsOfKind0, 1);
}

TEST(Vk8Start, FrontEndsOfDisabledSynchronisedAndResistanceChannels) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8Start start(14, 1e6, 1000, 0x7);
    ASSERT_TRUE(scope.start(&start.settings, false));
    // The mask 0x7 leaves channel 3 off. It still gets a front-end word, and its offset goes to
    // 2048, the middle of the 12-bit span from 0 to 4095.
    EXPECT_EQ(bench.channelUnit(3).frontEnd().controlWord, 0x82400U);
    EXPECT_EQ(bench.channelUnit(3).frontEnd().offset, 2048);
    const auto three = lastReading(bench);
    EXPECT_EQ(three.activeCount, 3U);
    EXPECT_FALSE(three.channels[3].enabled);

    scope.setCombiSync(true);
    ASSERT_TRUE(scope.start(&start.settings, false));
    for (std::size_t c = 0; c < 4; ++c) {
        // Synchronising drives the offsets to the two ends of their span, 0 on even channels and
        // 4095 on odd ones. Channel 3 follows although it is disabled, while its control word
        // stays that of a disabled channel.
        EXPECT_EQ(bench.channelUnit(c).frontEnd().offset, c % 2 == 0 ? 0 : 4095) << c;
        EXPECT_EQ(bench.channelUnit(c).frontEnd().controlWord, c < 3 ? 0x182600U : 0x82400U) << c;
    }
    EXPECT_TRUE(lastReading(bench).combiSync);
    scope.setCombiSync(false);

    // Resistance ranges on their volt ranges and sub-ranges.
    const struct {
        std::uint32_t ohmRange;
        std::uint32_t rangeBits;
        double volts;
        std::uint32_t subRange;
    } ranges[] = {{0, 0x8200, 0.2, 0}, {5, 0x8200, 0.2, 0}, {8, 0x4200, 2, 0}, {9, 0x8200, 0.2, 1}, {12, 0x8400, 0.8, 1}};
    Vk8Start ohm(14, 1e6, 1000, 0x1);
    // With this coupling rangeIndex selects a resistance range, not a volt range: index 8 is
    // measured on 2 V. Indices 0 and 9 both use 0.2 V and differ in the sub-range.
    ohm.channels[0].coupling = kCouplingResistance;
    for (const auto& r : ranges) {
        ohm.channels[0].rangeIndex = r.ohmRange;
        ASSERT_TRUE(scope.start(&ohm.settings, false)) << r.ohmRange;
        // For index 9 the word is 0x8200 | 0x180800 | 0x48 = 0x188A48; for index 0, in sub-range
        // 0, the last part is 0x120 and the word 0x188B20.
        EXPECT_EQ(bench.channelUnit(0).frontEnd().controlWord, r.rangeBits | 0x180800 | (r.subRange != 0 ? 72U : 288U))
            << r.ohmRange;
        const auto reading = lastReading(bench);
        EXPECT_EQ(reading.channels[0].coupling, Emulator::Vk8Coupling::Resistance) << r.ohmRange;
        EXPECT_EQ(reading.channels[0].rangeVolts, r.volts) << r.ohmRange;
        EXPECT_EQ(reading.channels[0].ohmSubRange, r.subRange) << r.ohmRange;
    }
}

// Each converter mode takes a reconfiguration with its half-second settling, so this test runs
// about two seconds; the two mode-5 cases come first and share one.
TEST(Vk8Start, ConverterModesGiveExactlyTheirSampleFrequencies) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    // Resolution and channel count together pick the converter mode: 8 bits give mode 0 for one
    // channel and 2 for four, 12 bits give 3 for one and 4 for two. The 14-bit and 16-bit rows
    // share mode 5, the latter taking 16 conversions for each sample.
    const struct {
        std::uint8_t bits;
        std::uint8_t channels;
        double frequency;
        std::uint32_t mode;
        int readBits;
        std::uint32_t conversions;
    } cases[] = {
        {14, 0xF, 1e6, 5, 14, 1},     {16, 0xF, 6.25e6 / 64, 5, 16, 16}, {8, 0x1, 1e9, 0, 8, 1},
        {8, 0xF, 2e8, 2, 8, 1},       {12, 0x1, 5e8, 3, 12, 1},          {12, 0x3, 2e8, 4, 12, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits at " + std::to_string(c.frequency));
        Vk8Start start(c.bits, c.frequency, 1000, c.channels);
        ASSERT_TRUE(scope.start(&start.settings, false));
        const auto r = lastReading(bench);
        EXPECT_EQ(r.mode, c.mode);
        // Compared without tolerance, so each row must name a frequency the board reaches exactly,
        // such as 6.25e6 / 64 = 97656.25 Hz.
        EXPECT_EQ(r.sampleFrequency, c.frequency);
        EXPECT_EQ(r.resolutionBits, c.readBits);
        EXPECT_EQ(r.conversionsPerSample, c.conversions);
        EXPECT_EQ(r.activeCount, static_cast<std::uint32_t>(std::popcount(c.channels)));
    }
}

TEST(Vk8Start, StreamStartCommand) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8Start start(14, 1e6, 100000, 0x3);
    start.settings.measureMode = kMeasureModeStream;
    ASSERT_TRUE(scope.start(&start.settings, false));
    const Written w = writtenOf(bench);
    ASSERT_EQ(w.commands.size(), 1U);
    // A stream first writes 0x02 and then 0x82 to register 0x13, and only then 0x0A to register
    // 0x18, where a block start ends with 0x02.
    Block command{0x77, 0x13, 1, 0, 0x02, 0x77, 0x13, 1, 0, 0x82, 0x77, 0x18, 1, 0, 0x0A};
    command.resize(32);
    EXPECT_EQ(w.commands[0], command);
    ASSERT_EQ(w.blocks.size(), 1U);
    EXPECT_NE(dword(w.blocks[0], 0), 0U) << "the transfer size";
    EXPECT_EQ(w.blocks[0][11], 4);
    // The range takes in the time-out at 47 as well as the four trigger slots from 52 on.
    EXPECT_TRUE(zeros(w.blocks[0], 47, 110)) << "no trigger in a stream";
    const auto log = bench.board->setUpLog();
    ASSERT_EQ(log.size(), 2U);
    ASSERT_TRUE(log[0].reading) << log[0].refusal;
    EXPECT_TRUE(log[0].reading->stream);
    EXPECT_TRUE(log[1].reading) << log[1].refusal;
    EXPECT_TRUE(scope.stop());

    // A start command the board refuses leaves no driver's ring behind to refuse the next start.
    bench.board->refuseRegisterWrites(24, 1);
    // Register 24 is 0x18, the last one the stream command writes, so the refusal comes after the
    // stream's own preparations. The count of 1 lets the next start through.
    EXPECT_FALSE(scope.start(&start.settings, false));
    EXPECT_TRUE(scope.start(&start.settings, false));
    EXPECT_TRUE(scope.stop());
}

TEST(Vk8Start, EdgeCases) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    {
        SCOPED_TRACE("a connection test at 16 bits runs at 14 bits and 2 MHz");
        Vk8Start start(16, 1e5, 5000, 0x3);
        start.settings.connectionTest = true;
        start.channels[0].bandwidthIndex = 1;
        start.risingEdge(0, 0.5, 0.05);
        // The request asks for 16 bits, 100 kHz, 5000 samples and an edge trigger; the checks
        // below show that the connection test replaces all four.
        ASSERT_TRUE(scope.start(&start.settings, false));
        const Written w = writtenOf(bench);
        ASSERT_EQ(w.blocks.size(), 1U);
        EXPECT_EQ(w.blocks[0][9], 6);
        // Two channels make a granule of four samples, so the block holds 18750 + 128 = 18878.
        EXPECT_EQ(dword(w.blocks[0], 38), 75000U / 4 + 128) << "record length 75 000";
        EXPECT_TRUE(zeros(w.blocks[0], 52, 110)) << "no trigger records";
        const auto r = lastReading(bench);
        EXPECT_EQ(r.sampleFrequency, 2e6);
        EXPECT_EQ(r.resolutionBits, 14);
        EXPECT_EQ(bench.channelUnit(0).frontEnd().controlWord, 0x2C00U) << "the widest range, DC";
        EXPECT_EQ(bench.channelUnit(0).value(31), 3U) << "the drive without safe ground";
    }
    {
        SCOPED_TRACE("prepare only sets chips and front ends, writes no block and no start");
        bench.device->clearRequestLog();
        Vk8Start start(14, 1e6, 1000, 0x1);
        start.channels[0].rangeIndex = 6;
        // The second argument asks for prepare only. The control word checked at the end of this
        // case shows that the front end is written even though nothing is started.
        ASSERT_TRUE(scope.start(&start.settings, true));
        const Written w = writtenOf(bench);
        EXPECT_TRUE(w.blocks.empty());
        EXPECT_TRUE(w.commands.empty());
        EXPECT_EQ(bench.channelUnit(0).frontEnd().controlWord, 0x182A00U);
    }
    {
        SCOPED_TRACE("repeating a start sends only the start command");
        Vk8Start start(14, 1e6, 1000, 0xF);
        ASSERT_TRUE(scope.start(&start.settings, false));
        // Clearing here leaves just the second, identical start in the log. The driver has to
        // notice that block, chips and front ends are unchanged and send none of them again.
        bench.device->clearRequestLog();
        ASSERT_TRUE(scope.start(&start.settings, false));
        const Written w = writtenOf(bench);
        EXPECT_TRUE(w.blocks.empty());
        EXPECT_EQ(w.commands.size(), 1U);
        EXPECT_EQ(w.spiPackets, 0U);
        EXPECT_EQ(w.frontEnds, 0U);
        const auto log = bench.board->setUpLog();
        ASSERT_TRUE(log.back().start);
        EXPECT_TRUE(log.back().reading) << "the kept set-up starts again: " << log.back().refusal;
    }
    {
        SCOPED_TRACE("hold-off of all pre-samples with the delay past them");
        Vk8Start start(14, 1e6, 10000, 0xF);
        start.settings.preSampleRatio = 0.5;
        // Half of 10000 samples come before the trigger, and 0.006 s at 1 MHz is 6000 samples.
        // That is more than the 5000 pre-samples, so the hold-off ends at 0 rather than below it.
        // After the trigger come 5000 + 6000 samples, or 5500 granules, plus 128: 5628.
        start.settings.triggerDelay = 0.006;
        bench.device->clearRequestLog();
        ASSERT_TRUE(scope.start(&start.settings, false));
        const Written w = writtenOf(bench);
        ASSERT_EQ(w.blocks.size(), 1U);
        EXPECT_EQ(dword(w.blocks[0], 42), 56U) << "hold-off 0";
        EXPECT_EQ(dword(w.blocks[0], 38), 5628U);
    }
    {
        SCOPED_TRACE("a time-out of 0 arms no trigger");
        Vk8Start start(14, 1e6, 10000, 0xF);
        start.settings.triggerTimeOut = 0;
        // A trigger is asked for on purpose: the empty slots must come from the time-out, not from
        // a missing source.
        start.risingEdge(0, 0.5, 0.05);
        bench.device->clearRequestLog();
        ASSERT_TRUE(scope.start(&start.settings, false));
        const Written w = writtenOf(bench);
        ASSERT_EQ(w.blocks.size(), 1U);
        EXPECT_TRUE(zeros(w.blocks[0], 52, 110));
    }
    {
        SCOPED_TRACE("a kind above 8 ends the start");
        Vk8Start start(14, 1e6, 10000, 0xF);
        start.risingEdge(1, 0.5, 0.05);
        start.channels[1].triggerKind = 9;
        bench.device->clearRequestLog();
        EXPECT_FALSE(scope.start(&start.settings, false));
        // What counts is that no start command goes out; whether other set-up was sent before the
        // failure is left open.
        EXPECT_TRUE(writtenOf(bench).commands.empty());
    }
}

TEST(Vk8Start, ResetThresholdBelowTheRangeClampsToCodeZero) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8Start start(14, 1e6, 1000, 0x1);
    start.risingEdge(0, 0.02, 0.1);
    ASSERT_TRUE(scope.start(&start.settings, false));
    // Level 0.02 less 0.1 is -0.08 of the range, or -1.16 times the half range u around zero. That
    // falls below -8192, the lowest 14-bit value, once u is above about 0.86 of 8192. The
    // assertion keeps the test from passing without any clamping.
    const std::int64_t u = static_cast<std::int64_t>(scope.getDataRawValueMax(0) - scope.getDataRawValueZero(0));
    ASSERT_GT(u, 0.86 * 8192) << "the reset threshold leaves the range";
    const Written w = writtenOf(bench);
    ASSERT_EQ(w.blocks.size(), 1U);
    EXPECT_EQ(bytes(w.blocks[0], 55, 4), (Block{0, 0, 0, 0})) << "T1 and T2 at code 0, not wrapped to the top";
    const auto r = lastReading(bench);
    EXPECT_EQ(r.triggers[0].shape, Emulator::Vk8TriggerShape::Rising);
    EXPECT_EQ(r.triggers[0].armCode, 0) << "the edge must first fall below code 0 to arm";
    // The level itself stays inside the range, so the two codes still differ and the slot reads as
    // a rising edge.
    EXPECT_GT(r.triggers[0].triggerCode, 0);
}

}  // namespace
}  // namespace Marlix::Testing::vk8start
