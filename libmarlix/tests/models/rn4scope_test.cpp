// The RN4 oscilloscope object over a plain FX2 instrument: what it reports once built, the front-end
// writes and set-up packet of each start, and the trigger and data-ready registers it reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "hardware/hardwareio.h"
#include "models/rn4/frontendrn4.h"
#include "models/rn4bench.h"
#include "platform/driverioctl.h"

namespace Marlix::Testing {
namespace {

// With an enabled channel each start sends one command of this kind, the write of the range
// register, so counting them counts the range writes.
constexpr uint8_t kI2cCommand = 0x20;

// The packet of the default start. Multi-byte fields are little-endian: from byte 2 the divider
// 99, from byte 6 the hold-off 5004, from byte 10 the post-trigger count 5000, from byte 14 the
// time-out 100000, and from byte 22 the trigger levels 29491 and 32768, which are those of a
// rising trigger at 0.5 with hysteresis 0.05.
const Bytes kBlockPacket{0x05, 0x0A, 0x63, 0x00, 0x00, 0x00, 0x8C, 0x13, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00,
                         0xA0, 0x86, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x33, 0x73, 0x00, 0x80, 0x22};

// Reads a little-endian word by shifting in its bytes from the highest to the lowest, so 88 13 00
// 00 gives 0x1388, or 5000. A packet that is too short throws from at().
uint32_t u32At(const Bytes& packet, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | packet.at(at + i);
    return value;
}

TEST(Rn4Scope, ConstructionReportsIdentityNamesAndCapabilities) {
    // The bench's argument is the value the instrument reports as its FPGA version; it comes back
    // as fpgaVersionHigh below.
    Rn4Bench bench(0xA55A);
    BenchOscilloscopeRN4& scope = bench.build();
    const DeviceInfo& device = scope.getDeviceInfo();
    EXPECT_EQ(device.name, "Corvetta RN4");
    EXPECT_EQ(device.nameShort, "RN4");
    EXPECT_EQ(device.nameSuffix, "");
    EXPECT_EQ(device.serialNumber, kRn4Serial);
    EXPECT_EQ(device.vendorId, 0x1234u);
    // The date is packed with the year in the upper half, then the month and the day in one byte
    // each.
    EXPECT_EQ(device.calibrationDate, 2026u << 16 | 12u << 8 | 13u);
    EXPECT_EQ(device.fpgaVersionHigh, 0xA55Au);

    const OscilloscopeInfo& info = scope.getOscilloscopeInfo();
    EXPECT_EQ(info.measureModes, 3u);
    EXPECT_EQ(info.resolutions, std::vector<uint8_t>{10});
    EXPECT_EQ(info.resolutionEnhanced, std::vector<bool>{false});
    EXPECT_EQ(info.clockSources, 2u);
    EXPECT_TRUE(info.clockSourceFrequencies.empty());
    EXPECT_EQ(info.clockOutputs, 1u);
    EXPECT_TRUE(info.clockOutputFrequencies.empty());
    EXPECT_EQ(info.segmentCountMax, 1u);
    EXPECT_EQ(info.triggerHoldOffCountMax, 4194303u);
    // Both maximum rates come from the tree. Without their chunks the object falls back to 100 MHz
    // and 10 MHz, as the damaged-tree test shows.
    EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeBlock], std::vector<double>{50e6});
    EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeStream], std::vector<double>{5e6});
    // The lowest rate is 100 MHz over 2^30, the rate of the largest divider.
    for (const auto& minimum : info.sampleFrequencyMin)
        EXPECT_EQ(minimum, std::vector<double>{0.09313225746154785});
    EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], 1048576u);
    // The stream limit is not a constant: it is a quarter of the value the driver reports, so it
    // has to be taken from the transport.
    EXPECT_EQ(info.recordLengthMax[kMeasureModeStream], bench.transport->driverInfoValue() / 4);
    EXPECT_TRUE(info.triggerInputs.empty());

    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(info.channels.size(), 1u);
    const OscilloscopeChannelInfo& channel = *info.channels[0];
    EXPECT_EQ(channel.connectorType, 2u);
    EXPECT_EQ(channel.couplings, 3u);
    EXPECT_TRUE(channel.isDifferential);
    EXPECT_EQ(channel.impedance, 2.1e6);
    EXPECT_EQ(channel.bandwidths, std::vector<double>{50e6});
    const std::vector<double> ranges{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80, 200, 400, 800};
    // The table has a slot for each coupling of the library. The RN4 has ranges only for 0 and 1,
    // the couplings in its mask of 3, and the other slots must stay null, which callers have to
    // check for.
    for (uint32_t coupling = 0; coupling < kCouplingCount; ++coupling) {
        if (coupling < 2) {
            ASSERT_NE(channel.ranges[coupling], nullptr);
            EXPECT_EQ(*channel.ranges[coupling], ranges);
        } else {
            EXPECT_EQ(channel.ranges[coupling], nullptr) << coupling;
        }
    }
    // Bits 0 to 3 stand for trigger kinds 0 to 3, the ones triggerLevelsRN4 accepts.
    EXPECT_EQ(channel.triggerKinds, 0xFu);
    EXPECT_FALSE(channel.hasConnectionTest);

    EXPECT_EQ(scope.getDataRawType(0), 7u);
    // Ten-bit codes run from 0 to 1023, with zero volts in the middle at 512.
    EXPECT_EQ(scope.getDataRawValueMin(0), 0u);
    EXPECT_EQ(scope.getDataRawValueZero(0), 512u);
    EXPECT_EQ(scope.getDataRawValueMax(0), 1023u);

    uint32_t type = 0;
    uint32_t length = sizeof type;
    ASSERT_EQ(scope.hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &type, &length), IO_OK);
    EXPECT_EQ(type, 0x1003u);
}

// A damaged tree costs only the values it held. An EIDT chunk that is too short counts as absent,
// so serial number, vendor and calibration date are all zero. Without the whole ESCP branch the
// maximum rates are 0, while a branch that merely lacks ESFB and ESFS gets the defaults.
TEST(Rn4Scope, DamagedTreesStillBuildTheOscilloscope) {
    struct Case {
        const char* name;
        void (*damage)(Rn4Tree&);
        uint32_t serial;
        double block;
        double stream;
    } cases[] = {
        {"EIDT of 10 bytes", [](Rn4Tree& t) { Rn4Tree::raw(*t.root, "EIDT", std::vector<uint8_t>(10, 0x5A)); }, 0,
         50e6, 5e6},
        {"no EIDT", [](Rn4Tree& t) { t.root->removeChunk(chunkId("EIDT")); }, 0, 50e6, 5e6},
        {"no ESCP", [](Rn4Tree& t) { t.root->removeChild(t.scope); }, kRn4Serial, 0, 0},
        {"no ESFB nor ESFS", [](Rn4Tree& t) {
             t.scope->removeChunk(chunkId("ESFB"));
             t.scope->removeChunk(chunkId("ESFS"));
         }, kRn4Serial, 100e6, 10e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rn4Tree tree;
        // The damage has to happen before the tree is serialized on the way into the bench.
        c.damage(tree);
        Rn4Bench bench;
        BenchOscilloscopeRN4& scope = bench.build(tree.bytes());
        const DeviceInfo& device = scope.getDeviceInfo();
        EXPECT_EQ(device.serialNumber, c.serial);
        // Vendor and calibration date come from the same chunk as the serial number, so a serial
        // number of 0 means that these are zero as well.
        EXPECT_EQ(device.vendorId, c.serial == 0 ? 0u : 0x1234u);
        EXPECT_EQ(device.calibrationDate == 0, c.serial == 0);
        EXPECT_EQ(scope.getOscilloscopeInfo().sampleFrequencyMax[kMeasureModeBlock], std::vector<double>{c.block});
        EXPECT_EQ(scope.getOscilloscopeInfo().sampleFrequencyMax[kMeasureModeStream], std::vector<double>{c.stream});
    }
}

TEST(Rn4Scope, EveryEnabledStartWritesTheRangeAndTheTrimsAgain) {
    Rn4Bench bench;
    BenchOscilloscopeRN4& scope = bench.build();
    Rn4Start start;
    ASSERT_TRUE(scope.start(&start.settings, false));
    // The default start uses DC coupling and range 3, whose code is 0xC6 with bit 0 set.
    EXPECT_EQ(bench.expander->get(kRangeRegisterRN4), 0xC7);
    // The trims belong to the range: the expected packet is built from the tree's offset and gain
    // for range 3.
    const auto trims = frontEndPacketRN4(Rn4Tree::offset(3), Rn4Tree::gain(3));
    ASSERT_EQ(bench.frontEndPackets().size(), 1u);
    EXPECT_EQ(bench.frontEndPackets()[0], Bytes(trims.begin(), trims.end()));
    EXPECT_EQ(bench.commandsOf(kI2cCommand).size(), 1u);
    EXPECT_TRUE(scope.state().enabled);
    EXPECT_EQ(scope.state().coupling, 0u);
    EXPECT_EQ(scope.rangeIndex(), 3u);

    // The same settings again: no cache keeps either write back.
    bench.expander->set(kRangeRegisterRN4, 0);
    // The register was just zeroed behind the object's back, so 0xC7 can return only if the start
    // writes it again; the counts of two show the same for both writes.
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.expander->get(kRangeRegisterRN4), 0xC7);
    EXPECT_EQ(bench.frontEndPackets().size(), 2u);
    EXPECT_EQ(bench.commandsOf(kI2cCommand).size(), 2u);

    // AC coupling on the last range changes both words: code 0xEC, with bit 0 clear, and the trims
    // of range 11.
    start.channel.coupling = 1;
    start.channel.rangeIndex = 11;
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.expander->get(kRangeRegisterRN4), 0xEC);
    const auto ac = frontEndPacketRN4(Rn4Tree::offset(11), Rn4Tree::gain(11));
    EXPECT_EQ(bench.frontEndPackets().back(), Bytes(ac.begin(), ac.end()));
    EXPECT_EQ(scope.state().coupling, 1u);
    EXPECT_EQ(scope.rangeIndex(), 11u);
}

TEST(Rn4Scope, DisabledChannelSendsNoFrontEndAndKeepsItsWords) {
    Rn4Bench bench;
    BenchOscilloscopeRN4& scope = bench.build();
    Rn4Start start;
    start.channel.coupling = 1;
    start.channel.rangeIndex = 5;
    ASSERT_TRUE(scope.start(&start.settings, false));
    // Clears the commands of the first start, so that whatever is found below was sent by the
    // second.
    bench.device->clearRequestLog();

    // Coupling and range change together with the switch-off. The object must report the channel
    // as disabled but keep coupling 1 and range 5, which are the words the hardware still holds.
    start.channel.enabled = false;
    start.channel.coupling = 0;
    start.channel.rangeIndex = 2;
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_TRUE(bench.frontEndPackets().empty());
    EXPECT_TRUE(bench.commandsOf(kI2cCommand).empty());
    EXPECT_FALSE(scope.state().enabled);
    EXPECT_EQ(scope.state().coupling, 1u);
    EXPECT_EQ(scope.rangeIndex(), 5u);
    // This count includes the first start, because the set-up record outlasts the clearing of the
    // request log.
    EXPECT_EQ(bench.setUps().size(), 2u) << "the set-up goes out all the same";
}

TEST(Rn4Scope, SetUpPacketsForATableOfSettings) {
    // Each case changes a fresh default start, so its packet differs from kBlockPacket only
    // through that change. The hold-off field holds four samples more than the count: 1234 goes
    // out as 1238, bytes D6 04. In stream mode and with a time-out of 0 or -1 the time-out field
    // is zero.
    struct Case {
        const char* name;
        void (*change)(Rn4Start&);
        Bytes packet;
    } cases[] = {
        {"block, 1 MHz", [](Rn4Start&) {}, kBlockPacket},
        {"stream, 1 MHz", [](Rn4Start& s) { s.settings.measureMode = kMeasureModeStream; },
         {0x05, 0x09, 0x63, 0x00, 0x00, 0x00, 0x8C, 0x13, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x33, 0x73, 0x00, 0x80, 0x06}},
        {"no time-out limit", [](Rn4Start& s) { s.settings.triggerTimeOut = -1; },
         {0x05, 0x02, 0x63, 0x00, 0x00, 0x00, 0x8C, 0x13, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x33, 0x73, 0x00, 0x80, 0x02}},
        {"time-out 0 keeps the hold-off", [](Rn4Start& s) { s.settings.triggerTimeOut = 0; },
         {0x05, 0x08, 0x63, 0x00, 0x00, 0x00, 0x8C, 0x13, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x33, 0x73, 0x00, 0x80, 0x22}},
        // The packet has no trigger switch: levels above every sample code leave it to the time-out.
        {"channel trigger off", [](Rn4Start& s) { s.channel.triggerEnabled = false; },
         {0x05, 0x0A, 0x63, 0x00, 0x00, 0x00, 0x8C, 0x13, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00,
          0xA0, 0x86, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x22}},
        {"hold-off of its own, falling trigger, prepare only", [](Rn4Start& s) {
             s.settings.triggerHoldOffCount = 1234;
             s.channel.triggerKind = 1;
         },
         {0x05, 0x0A, 0x63, 0x00, 0x00, 0x00, 0xD6, 0x04, 0x00, 0x00, 0x88, 0x13, 0x00, 0x00,
          0xA0, 0x86, 0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0xCD, 0x8C, 0x00, 0x80, 0x22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rn4Bench bench;
        BenchOscilloscopeRN4& scope = bench.build();
        Rn4Start start;
        c.change(start);
        // The prepare-only argument is taken from the case's name: a name with "prepare" in it
        // sets it, so renaming a case can change what it tests.
        ASSERT_TRUE(scope.start(&start.settings, std::string(c.name).find("prepare") != std::string::npos));
        ASSERT_EQ(bench.setUps().size(), 1u);
        EXPECT_EQ(bench.setUps()[0], c.packet);
    }
}

// The instrument counts one sample more unless it runs on the undivided clock.
TEST(Rn4Scope, PostTriggerCountFollowsTheDivider) {
    // The count is half the record length, one less on the undivided clock, and at least 2. For
    // 10000 samples that gives 5000 at 50 MHz and 4999 at 100 MHz; 4 samples at 100 MHz would give
    // 1 and are raised to 2.
    const struct {
        double frequency;
        uint64_t recordLength;
        uint32_t divider;
        uint32_t count;
    } cases[] = {{50e6, 10000, 1, 5000}, {100e6, 10000, 0, 4999}, {100e6, 4, 0, 2}, {100e6, 6, 0, 2},
                 {50e6, 2, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.recordLength << " samples");
        Rn4Bench bench;
        BenchOscilloscopeRN4& scope = bench.build();
        Rn4Start start;
        start.settings.sampleFrequency = c.frequency;
        start.settings.recordLength = c.recordLength;
        ASSERT_TRUE(scope.start(&start.settings, false));
        ASSERT_EQ(bench.setUps().size(), 1u);
        // The divider starts at byte 2 of the packet and the post-trigger count at byte 10.
        EXPECT_EQ(u32At(bench.setUps()[0], 2), c.divider);
        EXPECT_EQ(u32At(bench.setUps()[0], 10), c.count);
    }
}

TEST(Rn4Scope, UnsupportedTriggerKindLeavesTheStartAsAnError) {
    Rn4Bench bench;
    BenchOscilloscopeRN4& scope = bench.build();
    Rn4Start start;
    start.channel.triggerKind = 5;
    // An unknown trigger kind leaves start as the exception of triggerLevelsRN4 and not as a false
    // result. No set-up may have gone out by then.
    EXPECT_THROW(scope.start(&start.settings, false), std::runtime_error);
    EXPECT_TRUE(bench.setUps().empty());
}

TEST(Rn4Scope, RefusedStreamSetUpStopsTheStreamAgain) {
    Rn4Bench bench;
    BenchOscilloscopeRN4& scope = bench.build();
    Rn4Start start;
    start.settings.measureMode = kMeasureModeStream;
    // The first run has to succeed and be stopped again, since its request log shows at which
    // command the set-up goes out.
    ASSERT_TRUE(scope.start(&start.settings, false));
    ASSERT_TRUE(scope.stop());
    // The set-up is the last controller request of a start: the same start again fails at it.
    std::size_t perStart = 0;
    // Counts the FX2 commands up to and including the first that begins with 0x05, the set-up.
    // Other control codes are skipped because failRequest counts within one code.
    for (const auto& request : bench.device->requestLog()) {
        if (request.code != IOCTL_USBIO_FX2_COMMAND)
            continue;
        ++perStart;
        if (!request.input.empty() && request.input[0] == 0x05)
            break;
    }
    // Without this the stream start and stop of the first run would satisfy the checks below.
    bench.device->clearRequestLog();
    bench.device->failRequest(IOCTL_USBIO_FX2_COMMAND, static_cast<uint32_t>(perStart));
    EXPECT_FALSE(scope.start(&start.settings, false));
    bool started = false;
    bool stoppedAfter = false;
    for (const auto& request : bench.device->requestLog()) {
        started = started || request.code == IOCTL_USBIO_START_STREAM_BUFFER;
        // A stop counts only once the log has shown the stream's start, so a stop sent beforehand
        // does not pass for the clean-up after the refused set-up.
        stoppedAfter = stoppedAfter || (started && request.code == IOCTL_USBIO_STOP_STREAM_BUFFER);
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(stoppedAfter);
}

TEST(Rn4Scope, TriggerRegisterGivesTheFlagsAndAStartClearsThem) {
    Rn4Bench bench;
    BenchOscilloscopeRN4& scope = bench.build();
    // Bit 0 is the channel trigger, bit 5 the forced one and bit 6 the time-out. 0x9E sets exactly
    // the remaining bits and must raise no flag.
    const struct {
        uint8_t flags;
        bool channel;
        bool forced;
        bool timeOut;
    } cases[] = {{0x01, true, false, false}, {0x20, false, true, false}, {0x40, false, false, true},
                 {0x61, true, true, true},   {0x9E, false, false, false}};
    for (const auto& c : cases) {
        bench.setRegister(4, {c.flags});
        // The flags come from the register at this notification, so the register has to be set
        // first.
        scope.notifyTriggered();
        EXPECT_EQ(scope.isChannelTriggered(0), c.channel) << int{c.flags};
        EXPECT_EQ(scope.isForceTriggered(), c.forced) << int{c.flags};
        EXPECT_EQ(scope.isTimeOutTriggered(), c.timeOut) << int{c.flags};
        // The instrument has one channel; asking for a second gives false and no error.
        EXPECT_FALSE(scope.isChannelTriggered(1));
    }
    bench.setRegister(4, {0x61});
    scope.notifyTriggered();
    Rn4Start start;
    ASSERT_TRUE(scope.start(&start.settings, false));
    // The register still holds 0x61, so the flags are clear only because the start reset the
    // object's own copy.
    EXPECT_FALSE(scope.isChannelTriggered(0) || scope.isForceTriggered() || scope.isTimeOutTriggered());
}

TEST(Rn4Scope, DataReadyReadsTheTriggerPositionInBlockModeOnly) {
    Rn4Bench bench;
    BenchOscilloscopeRN4& scope = bench.build();
    Rn4Start start;
    ASSERT_TRUE(scope.start(&start.settings, false));
    // Three bytes, little-endian; the byte after them is not part of the position.
    bench.setRegister(5, {0x01, 0x00, 0x01, 0xFF});
    scope.notifyDataReady();
    // The bytes 01 00 01 give 65537. Less four that is far more than the 5000 pre-samples asked
    // for, so the valid count stays at 5000.
    EXPECT_EQ(scope.getTriggerPosition(), 0x010001u);
    EXPECT_EQ(scope.getValidPreSampleCount(), 5000u);

    // A trigger soon after the start leaves fewer valid pre-samples than asked for.
    bench.setRegister(5, {0xD0, 0x07, 0x00});
    scope.notifyDataReady();
    EXPECT_EQ(scope.getTriggerPosition(), 2000u);
    // The valid count is the position less four samples, the same four that the set-up packet adds
    // to the hold-off.
    EXPECT_EQ(scope.getValidPreSampleCount(), 2000u - 4u);

    start.settings.measureMode = kMeasureModeStream;
    ASSERT_TRUE(scope.start(&start.settings, false));
    bench.setRegister(5, {0x10, 0x00, 0x00});
    scope.notifyDataReady();
    // The register now holds 16, yet the position is still the 2000 of the block run: in stream
    // mode data ready does not read it, and the start does not reset it. Valid pre-samples are 0
    // in this mode.
    EXPECT_EQ(scope.getTriggerPosition(), 2000u);
    EXPECT_EQ(scope.getValidPreSampleCount(), 0u);
    EXPECT_TRUE(scope.stop());
}

}  // namespace
}  // namespace Marlix::Testing
