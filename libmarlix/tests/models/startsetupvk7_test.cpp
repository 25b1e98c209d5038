// The VK7 start's set-up from settings: the sweep's points and the worked set-ups byte for byte,
// and the same packets read back by the emulated instrument.
#include "models/vk7/startsetupvk7.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "emulator/vk7/vk7setupreading.h"
#include "hardware/oscilloscopeinfo.h"
#include "hardware/triggersettings.h"
#include "models/ohmcalibrationvk7bytes.h"
#include "models/vk7startsettings.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

using Packet = std::array<std::uint8_t, kSetUpPacketSizeVK7>;

// Builds each word from its own indices, so a lookup with a wrong index gives a value that shows
// which one went astray. An offset code is 0x1000 times the channel plus 0x100 times the mode plus
// the range: channel 1 in clock mode 3 at range 7 gives 0x1307.
OscilloscopeCalibrationVK7 scopeCalibration() {
    OscilloscopeCalibrationVK7 cal;
    for (std::uint32_t r = 0; r < kVoltsRangesVK7; ++r) {
        // The mode 0 pair belongs to a range and not to a channel, so 0xA and 0xB mark its two
        // halves where the other tables carry a channel digit.
        cal.gainWordsMode0[r] = {0xA0000 + r, 0xB0000 + r};
        for (std::uint32_t ch = 0; ch < kChannelsVK7; ++ch) {
            cal.channels[ch].gainWordsMode1[r] = 0x10000 * (ch + 1) + r;
            cal.channels[ch].gainWordsMode3[r] = static_cast<std::uint16_t>(0x3000 + 0x100 * ch + r);
            for (std::uint32_t mode = 0; mode < kClockModesVK7; ++mode)
                cal.channels[ch].offsetCodes[mode][r] = static_cast<std::uint16_t>(0x1000 * ch + 0x100 * mode + r);
        }
    }
    return cal;
}

// Keeps both halves of one start together, because the tests look into both: clock mode registers,
// front ends and counts come from the first step, the packet and the remaining registers from the
// second.
struct StartRun {
    PreparedStartVK7 prepared;
    SetUpVK7 setUp;

    // Returns the value of the first write to the address, or nothing if the start does not write
    // it. A comparison with 0u therefore fails for an absent register instead of taking it for a
    // written zero.
    std::optional<std::uint32_t> reg(std::uint16_t address) const {
        for (const auto& write : setUp.registers)
            if (write.reg == address)
                return write.value;
        return std::nullopt;
    }
    // Joins four bytes, lowest first: EF 01 00 00 gives 0x1EF = 495. Each byte is widened to
    // unsigned 32 bits before its shift, since 0x80 or more shifted by 24 would not fit a signed
    // int. The offset must leave four bytes within the packet.
    std::uint32_t packetU32(std::size_t offset) const {
        const auto& p = setUp.packet;
        return std::uint32_t{p[offset]} | std::uint32_t{p[offset + 1]} << 8 | std::uint32_t{p[offset + 2]} << 16 |
               std::uint32_t{p[offset + 3]} << 24;
    }
    std::array<std::uint8_t, 4> packet4(std::size_t offset) const {
        return {setUp.packet[offset], setUp.packet[offset + 1], setUp.packet[offset + 2], setUp.packet[offset + 3]};
    }
};

// Runs prepare and then finish, in that order because finish takes the prepared half as input. The
// calibration in the caller's state and the frequency and record length in its finish state are
// overwritten here; other fields, such as the packet size or the combined position, pass through.
StartRun run(const OscilloscopeSettings& settings, const OscilloscopeCalibrationVK7& cal, StartStateVK7 state = {},
        FinishStateVK7 finish = {}) {
    state.calibration = &cal;
    StartRun out;
    out.prepared = prepareStartVK7(settings, state);
    finish.sampleFrequency = startSampleFrequencyVK7(settings);
    // The length comes from the prepared counts and not from the settings, because a connection
    // test replaces it: 5000 samples asked for become 150000 in the level 3 case below.
    finish.recordLength = out.prepared.counts.recordLength;
    out.setUp = finishStartVK7(settings, out.prepared, finish);
    return out;
}

// The first point of the measurement program's sweep.
TEST(StartSetUpVK7, SweepFirstPointPacketAndRegisters) {
    // The last argument is a bit mask of enabled channels, bit 0 for channel 0, so 3 enables both
    // and 2 would enable channel 1 alone.
    Vk7Start start(16, 6.25e6 / 31, 10080, 3);
    start.risingEdge(1, 0.5, 0.05);
    const auto cal = scopeCalibration();
    const StartRun r = run(start.settings, cal);

    EXPECT_EQ(r.prepared.clockMode, 3u);
    // 6.25e6 / 31 is the same rate as 200e6 / 992.
    EXPECT_EQ(r.setUp.clockDivider, 992u);
    EXPECT_EQ(r.setUp.memory.memoryLength, 20408u);
    // Multi-byte values stand lowest byte first. EF 01 is 495 = 992 / 2 - 1, and E8 09 is 2536 =
    // 10080 / 4 + 16. In channel 1's block 33 73 is 29491, the level 0.5 less the hysteresis 0.05
    // times 65536, and 00 80 is 32768, the level itself. Channel 0 does not trigger, so its
    // thresholds are all FF.
    const Packet expected{0x05, 0x02, 0xEF, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xE8, 0x09, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00,
                          // channel 0
                          0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00,
                          // channel 1
                          0x0D, 0x21, 0xF0, 0x33, 0x73, 0x33, 0x73, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00,
                          0x03, 0x11, 0x22, 0x44, 0x88, 0x00, 0x00, 0x44, 0x44, 0x0F};
    EXPECT_EQ(r.setUp.packet, expected);
    const std::array<FpgaWriteVK7, 2> clockRegisters{FpgaWriteVK7{4, 8, 5}, FpgaWriteVK7{1, 8, 2}};
    EXPECT_EQ(r.prepared.clockModeRegisters, clockRegisters);
    // Each entry is address, width in bits and value. The vectors are compared element by element,
    // so the order of the writes is checked as well as their content. The 5102 at 0x5D is the
    // memory length 20408 divided by 4.
    const std::vector<FpgaWriteVK7> registers{{0x44, 8, 0},    {0x45, 8, 0},     {0x69, 32, 0},    {0x6D, 8, 0},
                                              {0x61, 32, 5040}, {0x5B, 16, 1},   {0x5D, 32, 5102}, {0x6F, 8, 0},
                                              {0x70, 8, 0},    {0x78, 8, 1}};
    EXPECT_EQ(r.setUp.registers, registers);
}

// The fast end of the sweep, where 12 bits run in clock mode 1 with divider 1, while the 12-bit
// cases at 1e6 below run in mode 3.
TEST(StartSetUpVK7, SweepLastPoint) {
    Vk7Start start(12, 200e6, 1500, 3);
    start.risingEdge(1, 0.5, 0.05);
    const auto cal = scopeCalibration();
    const StartRun r = run(start.settings, cal);
    EXPECT_EQ(r.prepared.clockMode, 1u);
    EXPECT_EQ(r.setUp.clockDivider, 1u);
    EXPECT_EQ(r.packetU32(6), 3u);
    // 1500 / 4 + 16 = 391, the same sum as at the sweep's first point.
    EXPECT_EQ(r.packetU32(10), 391u);
    EXPECT_EQ(r.packet4(58), (std::array<std::uint8_t, 4>{0x10, 0x32, 0x54, 0x76}));
    EXPECT_EQ(r.setUp.packet[62], 0x0D);
    EXPECT_EQ(r.prepared.clockModeRegisters[0].value, 0u);
    // 812 times 4 is 3248, or 2 * 1500 + 248; the first point's 20408 is likewise 2 * 10080 + 248.
    EXPECT_EQ(r.reg(0x5D), 812u);
}

TEST(StartSetUpVK7, WorkedSetUps) {
    const struct {
        const char* what;
        std::uint8_t bits;
        double frequency;
        std::uint8_t channels;
        // In the mode 3 rows the last of these is half the divider less one: 200 / 2 - 1 = 99. The
        // odd divider 251 appears with mode 1 instead.
        std::uint32_t mode, divider, periodsMinusOne;
        // One less than the number of non-zero masks in head: 0 goes with FF alone, 1 with 33 and
        // CC, 3 with 11, 22, 44 and 88.
        std::uint8_t countMinusOne;
        std::array<std::uint8_t, 4> head, nibbles;
        // The mask is non-zero only for the divider 251, which four equal parts cannot make up: 61
        // + 1 = 62 periods times 4 give 248, and the three bits of 0x0E match the remaining 3.
        std::uint32_t phaseMask, register4;
        std::uint8_t layout;
    } cases[] = {
        {"channel 0 alone at 500e6", 8, 500e6, 1, 0, 1, 0, 0, {0xFF, 0, 0, 0}, {0x10, 0x32, 0x54, 0x76}, 0, 0, 0x14},
        {"two channels 12 bits 1e6: the tie", 12, 1e6, 3, 3, 200, 99, 3, {0x11, 0x22, 0x44, 0x88},
         {0x00, 0x00, 0x44, 0x44}, 0, 1, 0x0F},
        {"two channels 12 bits 200e6/251", 12, 200e6 / 251, 3, 1, 251, 61, 3, {0x11, 0x22, 0x44, 0x88},
         {0x30, 0x12, 0x74, 0x56}, 0x0E, 0, 0x0D},
        {"14 bits", 14, 1e6, 3, 3, 200, 99, 3, {0x11, 0x22, 0x44, 0x88}, {0x00, 0x00, 0x44, 0x44}, 0, 1, 0x0F},
        {"16 bits", 16, 1e6, 3, 3, 200, 99, 3, {0x11, 0x22, 0x44, 0x88}, {0x00, 0x00, 0x44, 0x44}, 0, 5, 0x0F},
        // One channel in block mode keeps the two-channel layout unless the memory needs both halves.
        {"channel 1 alone above 100e6", 12, 125e6, 2, 1, 2, 0, 1, {0x33, 0xCC, 0, 0}, {0x20, 0x20, 0x64, 0x64}, 0, 0,
         0x09},
    };
    const auto cal = scopeCalibration();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vk7Start start(c.bits, c.frequency, 5000, c.channels);
        const StartRun r = run(start.settings, cal);
        EXPECT_EQ(r.prepared.clockMode, c.mode);
        EXPECT_EQ(r.setUp.clockDivider, c.divider);
        EXPECT_EQ(r.packetU32(2), c.periodsMinusOne);
        EXPECT_EQ(r.setUp.packet[53], c.countMinusOne);
        EXPECT_EQ(r.packet4(54), c.head);
        EXPECT_EQ(r.packet4(58), c.nibbles);
        EXPECT_EQ(r.reg(0x69), 0u);
        EXPECT_EQ(r.reg(0x6D), c.phaseMask);
        EXPECT_EQ(r.prepared.clockModeRegisters[0].value, c.register4);
        EXPECT_EQ(r.setUp.packet[62], c.layout);
    }
}

// Follows one time-out into three places: register 0x61, the armed bit 0x02 of packet byte 1, and
// the trigger blocks. Zero is the one value here that disarms; a negative, tiny or NaN time-out
// stays armed.
TEST(StartSetUpVK7, TimeOutToRegisterAndTriggerBlocks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double timeOut;
        bool armed;
        // The count does not go below 2, which also catches NaN. The finite maximum 0x7FFFFFFF
        // stays just under 0x80000000, the value a negative time-out gets, so a very long wait
        // cannot turn into that one.
        std::uint32_t granules;
    } cases[] = {
        {0.0, false, 2},
        {-1.0, true, 0x80000000},
        {1e-9, true, 2},
        {0.01, true, 2500},  // 1e6 samples/s over granules of 4
        // Far beyond 32 bits of granules: the longest time-out, not a wrapped short one.
        {1e6, true, 0x7FFFFFFF},
        {nan, true, 2},
    };
    const auto cal = scopeCalibration();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeOut);
        Vk7Start start(12, 1e6, 5000, 3);
        start.risingEdge(0, 0.5, 0.05);
        start.settings.triggerTimeOut = c.timeOut;
        const StartRun r = run(start.settings, cal);
        EXPECT_EQ(r.reg(0x61), c.granules);
        EXPECT_EQ((r.setUp.packet[1] & 0x02) != 0, c.armed);
        EXPECT_EQ(r.setUp.packet[19], c.armed ? 0x0D : 0x00);
        if (!c.armed) {
            // The channel blocks start at bytes 19 and 36, with four 16-bit thresholds from their
            // fourth byte on. The mask drops the two extra bytes that each 32-bit read brings
            // along.
            for (std::size_t offset : {19u, 36u})
                for (std::size_t t = 0; t < 4; ++t)
                    EXPECT_EQ(r.packetU32(offset + 3 + 2 * t) & 0xFFFF, 0xFFFFu);
        }
    }
}

// Sets an edge and a negative time-out, which arm a block measurement and put 0x80000000 in
// register 0x61. In stream mode neither may have an effect: byte 1 holds only the stream bit, the
// trigger block starts with 0 and the register falls back to 2.
TEST(StartSetUpVK7, StreamModeIsNeverArmed) {
    Vk7Start start(12, 1e6, 5000, 1);
    start.risingEdge(0, 0.5, 0.05);
    start.settings.measureMode = kMeasureModeStream;
    start.settings.triggerTimeOut = -1;
    const auto cal = scopeCalibration();
    FinishStateVK7 finish;
    finish.maxPacketSize = 512;
    const StartRun r = run(start.settings, cal, {}, finish);
    EXPECT_EQ(r.setUp.packet[1], 0x01);
    EXPECT_EQ(r.setUp.packet[16] | r.setUp.packet[17] << 8, 512);
    EXPECT_EQ(r.setUp.packet[19], 0x00);
    EXPECT_EQ(r.reg(0x61), 2u);
    EXPECT_TRUE(r.setUp.memory.singleChannelInterleave);
}

TEST(StartSetUpVK7, TriggerErrorsReachTheStart) {
    const struct {
        std::uint32_t kind, condition;
        const char* message;
    } cases[] = {{7, 0, "Should not happen!"}, {9, 0, "Trigger kind not supported!"}};
    const auto cal = scopeCalibration();
    for (const auto& c : cases) {
        Vk7Start start(12, 1e6, 5000, 3);
        start.risingEdge(1, 0.5, 0.05);
        start.channels[1].triggerKind = c.kind;
        start.channels[1].triggerCondition = c.condition;
        // Stands outside the try on purpose: a bad trigger must pass the prepare step and be
        // refused by the finish step, so an exception thrown here fails the test.
        const auto prepared = prepareStartVK7(start.settings, {&cal, 0, 0, {}});
        FinishStateVK7 finish;
        finish.sampleFrequency = 1e6;
        finish.recordLength = 5000;
        try {
            finishStartVK7(start.settings, prepared, finish);
            ADD_FAILURE() << c.kind << " started";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Reads the calibration's self-describing words back: 0x3107 is the mode 3 gain word of channel 1
// at range 7, and 0x0300 the offset code of channel 0 in mode 3 at range 0.
TEST(StartSetUpVK7, GainWordsOffsetCodesAndSettleDelay) {
    const auto cal = scopeCalibration();
    {
        // Channel 0 leaves a resistance range (source on) for volts range 0.
        Vk7Start start(12, 1e6, 5000, 3);
        start.channels[0].rangeIndex = 0;
        start.channels[1].rangeIndex = 7;
        start.channels[1].coupling = 1;
        const auto p = prepareStartVK7(start.settings, {&cal, 0, 0, {0x91, 0x92}});
        EXPECT_EQ(p.clockMode, 3u);
        EXPECT_EQ(p.settleMicroseconds, 50000u);
        EXPECT_EQ(p.channels[0].frontEnd.control, 0x90);
        EXPECT_EQ(p.channels[1].frontEnd.control, 0x44);
        EXPECT_EQ(p.channels[0].offsetCode, 0x0300);
        EXPECT_EQ(p.channels[1].offsetCode, 0x1307);
        EXPECT_EQ(p.gainWords, (std::array<std::uint32_t, 2>{0x3000, 0x3107}));
    }
    {
        Vk7Start start(12, 1e6, 5000, 1);
        start.channels[0].rangeIndex = 5;
        // The earlier front-end control is 0x91 here too, yet no wait follows, so a non-zero
        // earlier control is not enough by itself to cause the 50 ms pause.
        const auto p = prepareStartVK7(start.settings, {&cal, 3, 0, {0x91, 0}});
        EXPECT_EQ(p.settleMicroseconds, 0u);
    }
    {
        // Clock mode 0: one channel drives every core.
        Vk7Start start(8, 500e6, 5000, 1);
        start.channels[0].rangeIndex = 2;
        const auto p = prepareStartVK7(start.settings, {&cal, 1, 0, {}});
        // Both words come from channel 0's range 2, one from each half of the mode 0 pair.
        EXPECT_EQ(p.gainWords, (std::array<std::uint32_t, 2>{0xA0002, 0xB0002}));
        EXPECT_EQ(p.channels[0].offsetCode, 0x0002);
    }
    {
        Vk7Start start(12, 200e6 / 251, 5000, 3);
        const auto p = prepareStartVK7(start.settings, {&cal, 0, 0, {}});
        // The ranges are not set in this block; the last digits show 3 for channel 0 and 4 for
        // channel 1.
        EXPECT_EQ(p.gainWords, (std::array<std::uint32_t, 2>{0x10003, 0x20004}));
        EXPECT_EQ(p.channels[1].offsetCode, 0x1104);
    }
}

TEST(StartSetUpVK7, Level3ResistanceChannel) {
    auto cal = scopeCalibration();
    cal.ohmOptionLevel = 3;
    cal.channels[0].ohmCalibration = level3OhmCalibration();

    Vk7Start start(12, 1e6, 5000, 1);
    start.channels[0].coupling = kCouplingResistance;
    start.channels[0].rangeIndex = 3;  // 1 kΩ
    start.risingEdge(0, 0.5, 0.05);
    const auto prepared = prepareStartVK7(start.settings, {&cal, 0, 0, {}});
    const auto& channel = prepared.channels[0];
    EXPECT_EQ(channel.frontEnd.control, 0x91);
    // An assertion that stops the test, because the next line dereferences the optional.
    ASSERT_TRUE(channel.ohmSourceVolts);
    EXPECT_NEAR(*channel.ohmSourceVolts, 2.202, 1e-6);
    EXPECT_EQ(channel.couplingWord, kCouplingResistance);
    EXPECT_EQ(channel.rangeIndex, 3u);

    // The thresholds follow the voltage the converter gave, not the one asked for.
    FinishStateVK7 finish;
    finish.sampleFrequency = 1e6;
    finish.recordLength = 5000;
    finish.ohmSourceVolts = {2.20256, 0.0};
    const auto setUp = finishStartVK7(start.settings, prepared, finish);
    // Without resistance conversion the level 0.5 and hysteresis 0.05 would give 32768 and 29491.
    // The source voltage moves them to 49943 for the level and 48300 for the reset threshold.
    EXPECT_EQ(setUp.packet[19 + 3] | setUp.packet[19 + 4] << 8, 48300);
    EXPECT_EQ(setUp.packet[19 + 7] | setUp.packet[19 + 8] << 8, 49943);
}

TEST(StartSetUpVK7, ConnectionTestPasses) {
    auto cal = scopeCalibration();
    cal.ohmOptionLevel = 3;
    {
        // First pass at clock mode 0: the fixed phases and the long record of level 3.
        Vk7Start start(8, 1e6, 5000, 1);
        start.settings.connectionTest = true;
        start.settings.resolutionIndex = 0;
        start.channels[0].coupling = kCouplingResistance;
        start.risingEdge(0, 0.5, 0.05);
        const StartRun r = run(start.settings, cal);
        EXPECT_EQ(r.prepared.connectionTestPass, 1u);
        EXPECT_EQ(r.prepared.clockMode, 0u);
        EXPECT_EQ(r.prepared.resolutionIndex, 1u);
        EXPECT_EQ(r.prepared.channels[0].frontEnd.control, 0xCA);
        // The test overrides the channel's own settings: resistance coupling was asked for, but
        // coupling word 0 and range 8 come out.
        EXPECT_EQ(r.prepared.channels[0].couplingWord, 0u);
        EXPECT_EQ(r.prepared.channels[0].rangeIndex, 8u);
        EXPECT_EQ(r.prepared.counts.recordLength, 150000u);
        EXPECT_EQ(r.setUp.packet[1], 0x40);
        EXPECT_EQ(r.packetU32(2), 5u);
        EXPECT_EQ(r.setUp.packet[53], 7);
        EXPECT_EQ(r.packet4(54), (std::array<std::uint8_t, 4>{1, 2, 4, 8}));
        EXPECT_EQ(r.packet4(58), (std::array<std::uint8_t, 4>{0x20, 0x64, 0x20, 0x64}));
        // Read lowest byte first this is 10, 20, 40, 80, which continues the 1, 2, 4, 8 of packet
        // bytes 54 to 57. Together they are eight one-bit masks, matching the 7 in byte 53.
        EXPECT_EQ(r.reg(0x69), 0x80402010u);
        EXPECT_EQ(r.reg(0x6D), 0x88u);
        EXPECT_EQ(r.reg(0x61), 2u);
        // The fixed phases leave the divider empty, so code that dereferences it must not be given
        // this set-up.
        EXPECT_FALSE(r.setUp.clockDivider);
        EXPECT_EQ(r.setUp.packet[19], 0);
        EXPECT_EQ(r.setUp.packet[62], 0x04);  // 12 bits, not 8
    }
    {
        // Second pass of level 2 with channel 1: mode 0 gives way to mode 1 at 1e7 samples/s.
        cal.ohmOptionLevel = 2;
        Vk7Start start(12, 1e6, 5000, 3);
        start.settings.connectionTest = true;
        // The 2 in the state selects the second pass. The divider 20 expected below is 200e6 /
        // 1e7, so the 1e6 of the settings is not used.
        const StartRun r = run(start.settings, cal, {&cal, 0, 2, {}});
        EXPECT_EQ(r.prepared.connectionTestPass, 2u);
        EXPECT_EQ(r.prepared.clockMode, 1u);
        EXPECT_EQ(r.prepared.channels[1].frontEnd.control, 0xA4);
        EXPECT_EQ(r.prepared.counts.recordLength, 1000u);
        EXPECT_EQ(r.setUp.packet[1], 0x00);
        EXPECT_EQ(r.setUp.clockDivider, 20u);
    }
}

TEST(StartSetUpVK7, CombinedMemberAndTriggerInputs) {
    Vk7Start start(12, 1e6, 5000, 3);
    start.inputs[1] = {true, 0};  // EXT 2
    start.inputs[3] = {true, 1};  // generator start
    const auto cal = scopeCalibration();
    FinishStateVK7 finish;
    finish.combiMode = true;
    finish.combiPosition = 0;
    const StartRun master = run(start.settings, cal, {}, finish);
    EXPECT_EQ(master.setUp.packet[1], 0x32);
    EXPECT_EQ(master.setUp.packet[18], 0x70);
    // Input 1 sets bit 1 of 0x44 and, with its second member 0, bit 5 as well. Input 3 sets bit 1
    // of 0x45, and its second member 1 adds no upper bit.
    EXPECT_EQ(master.reg(0x44), 0x22u);
    EXPECT_EQ(master.reg(0x45), 0x02u);
    EXPECT_EQ(master.reg(0x6E), 4u);
    // A lone instrument has 4 here at the sweep's first point and adds 16 in the next word; a
    // combined one has 32 and 4 more.
    EXPECT_EQ(master.packetU32(6), (0 + 16) / 4 + 32u);
    EXPECT_EQ(master.packetU32(10), 5000 / 4 + 20u);

    // Position 1 loses bit 0x20 of byte 1, which only position 0 carries, and keeps 0x10 for being
    // combined.
    finish.combiPosition = 1;
    EXPECT_EQ(run(start.settings, cal, {}, finish).setUp.packet[1], 0x12);
    // A default finish state is not combined, and then register 0x6E is not written at all.
    EXPECT_FALSE(run(start.settings, cal).reg(0x6E));
}

TEST(CountsVK7, PreSamplesHoldOffAndTriggerDelay) {
    // The largest 64-bit value stands for no hold-off of its own: the count is then the
    // pre-samples less the delay, 250 - 100 = 150, and it stops at 0 instead of wrapping when the
    // delay is longer.
    constexpr std::uint64_t kFromPreSamples = std::numeric_limits<std::uint64_t>::max();
    const struct {
        double ratio;
        std::uint64_t holdOff;
        double delay;
        std::int32_t pre;
        std::uint64_t holdOffCount;
        std::int64_t offset;
    } cases[] = {
        {0.25, kFromPreSamples, 0.0, 250, 250, 0},
        {0.25, 40, 0.0, 250, 40, 0},
        {0.25, kFromPreSamples, 1e-4, 250, 150, 100},
        {0.25, kFromPreSamples, 1e-3, 250, 0, 1000},  // the delay eats the whole hold-off
        {0.25, 40, 1e-4, 250, 40, 100},               // an explicit hold-off stays
        {0.0005, kFromPreSamples, 0.0, 1, 1, 0},      // 0.5 rounds up
    };
    for (const auto& c : cases) {
        Vk7Start start(12, 1e6, 1000, 1);
        start.settings.preSampleRatio = c.ratio;
        start.settings.triggerHoldOffCount = c.holdOff;
        start.settings.triggerDelay = c.delay;
        const auto counts = countsVK7(start.settings, 0);
        EXPECT_EQ(counts.preSampleCount, c.pre);
        EXPECT_EQ(counts.holdOffCount, c.holdOffCount);
        EXPECT_EQ(counts.triggerOffset, c.offset);
        EXPECT_TRUE(counts.ignoreHoldOff);
    }
}

// The emulated instrument was written from the same description; it must run what the start sends.
TEST(StartSetUpVK7, EmulatedInstrumentRunsTheSetUp) {
    const struct {
        std::uint8_t bits;
        double frequency;
        std::uint64_t recordLength;
        std::uint8_t channels;
        std::uint32_t segments = 1;
    } cases[] = {
        {16, 6.25e6 / 31, 10080, 3}, {16, 6.25e6, 4000, 3}, {14, 1e8, 4000, 3}, {12, 2e8, 1500, 3},
        {8, 500e6, 5000, 1},         {12, 1e6, 5000, 3},    {12, 200e6 / 251, 5000, 3}, {12, 125e6, 2000, 2},
        {8, 250e6 / 3, 20000, 1},
        // Channel 1 alone spread over both memories by its segments.
        {12, 125e6, 0x100000, 2, 32},
        {16, 1e6, 0x100000, 2, 32},
    };
    const auto cal = scopeCalibration();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.bits} << " bits at " << c.frequency << ", " << c.segments << " segments");
        Vk7Start start(c.bits, c.frequency, c.recordLength, c.channels);
        const std::size_t triggering = (c.channels & 2) != 0 ? 1 : 0;
        start.risingEdge(triggering, 0.5, 0.05);
        start.settings.segmentCount = c.segments;
        const StartRun r = run(start.settings, cal);

        std::map<std::uint16_t, std::uint8_t> registers;
        // Splits a write into bytes, lowest at the lowest address: 5102 = 0x13EE at 0x5D puts EE
        // there and 13 at 0x5E. A later write to the same address replaces the earlier one, so the
        // clock mode registers go in first, as in a real start.
        auto write = [&](const FpgaWriteVK7& w) {
            for (int i = 0; i < w.width / 8; ++i)
                registers[static_cast<std::uint16_t>(w.reg + i)] = static_cast<std::uint8_t>(w.value >> (8 * i));
        };
        for (const auto& w : r.prepared.clockModeRegisters)
            write(w);
        for (const auto& w : r.setUp.registers)
            write(w);
        const int mode = static_cast<int>(r.prepared.clockMode);
        const Emulator::Vk7ClockLock lock{mode, false, mode == 0 ? 250e6 : 200e6};
        const std::array<std::uint8_t, 2> frontEnds{r.prepared.channels[0].frontEnd.control,
                                                    r.prepared.channels[1].frontEnd.control};
        std::string error;
        const auto reading = Emulator::readVk7SetUp({r.setUp.packet, &registers, lock, frontEnds}, error);
        ASSERT_TRUE(reading) << error;
        const double base = mode == 0 ? 250e6 : 200e6;
        // Dereferencing is allowed because no case is a connection test, the one kind of start
        // above that leaves the divider empty.
        const std::uint32_t d = *r.setUp.clockDivider;
        EXPECT_EQ(reading->divider, d);
        // Compared with the base over the divider and not with the frequency asked for, since
        // 125e6 at 12 bits gets divider 2 and so runs at 100e6. Mode 0 with divider 1 is the
        // exception, giving 500e6 from a 250e6 base.
        EXPECT_DOUBLE_EQ(reading->measurement.sampleFrequency, mode == 0 && d == 1 ? 500e6 : base / d);
        // At 12 bits clock mode 3 converts at 14 and the samples are shifted afterwards.
        EXPECT_EQ(reading->resolutionBits, mode == 3 && c.bits == 12 ? 14 : c.bits);
        EXPECT_EQ(reading->singleChannelInterleave, r.setUp.memory.singleChannelInterleave);
        EXPECT_EQ(reading->memoryLength, r.setUp.memory.memoryLength);
        EXPECT_EQ(reading->segments, c.segments);
        EXPECT_EQ(reading->measurement.recordLength, c.recordLength);
        EXPECT_EQ(reading->channels[0].enabled, (c.channels & 1) != 0);
        EXPECT_EQ(reading->channels[1].enabled, (c.channels & 2) != 0);
        EXPECT_EQ(reading->channels[triggering].trigger.thresholds[0], 29491);
        EXPECT_EQ(reading->channels[triggering].trigger.thresholds[2], 32768);
        EXPECT_EQ(reading->channels[triggering].trigger.kind, 0);
    }
}

}  // namespace
