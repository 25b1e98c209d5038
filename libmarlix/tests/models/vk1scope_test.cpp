// The VK1 oscilloscope object over a plain FX2 instrument: what it reports once built, the
// front-end commands and set-up packet of each start, the image it loads per resolution, and the
// registers it reads at data ready.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/samplescaling.h"
#include "hardware/hardwareio.h"
#include "models/vk1/hardwarei2chostvk1.h"
#include "models/vk1bench.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace Marlix::Testing::vk1scope {
namespace {

using Emulator::Vk1ResistanceFormat;

// The set-up packet of an unchanged Vk1Start, which other tests patch by position. Bytes 4 to 7
// count the samples after the trigger, low byte first: 10 27 is 10000. Bytes 17 to 21 belong to
// channel 0's trigger, off here and so zero. Bytes 22 to 26 are channel 1's: two levels, 0x7333
// and 0x8000, and the kind.
const Bytes kBlockPacket{0x05, 0x08, 0x01, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00, 0x42, 0x18, 0x00,
                         0x02, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33, 0x73,
                         0x00, 0x80, 0x01, 0x00, 0xFF, 0x01, 0x01, 0x16, 0x00, 0x0A};

// Each channel's switch, gain and offset at the 2 V range, DC, above 8 bits.
const std::vector<Bytes> kFrontEnd2V{
    {0xF0, 0x00, 0x21, 0x84}, {0xF1, 0x00, 0x00, 0x04, 0x04, 0x02, 0x02, 0x12},
    {0xF1, 0x00, 0x71, 0x81, 0x75, 0x7F, 0x63, 0x40}, {0xF0, 0x01, 0x21, 0x84},
    {0xF1, 0x01, 0x00, 0x03, 0x04, 0x01, 0x02, 0x12}, {0xF1, 0x01, 0x71, 0x91, 0x75, 0x8F, 0x63, 0x40},
};

// Asks for one 32-bit answer. A failed request is recorded by EXPECT and then yields the initial 0
// unless the call wrote something; ASSERT would not compile here, since it needs a function
// returning void.
uint32_t ioAnswer(AbstractHardware& hardware, uint32_t request) {
    uint32_t value = 0;
    uint32_t length = sizeof value;
    EXPECT_EQ(hardware.hardwareIo(request, nullptr, 0, &value, &length), IO_OK);
    return value;
}

TEST(Vk1Scope, ConstructionReportsIdentityAndCapabilities) {
    Vk1Bench bench;
    BenchOscilloscopeVK1& scope = bench.build();
    const DeviceInfo& device = scope.getDeviceInfo();
    EXPECT_EQ(device.name, "Corvane VK1");
    EXPECT_EQ(device.nameSuffix, "-50");
    EXPECT_EQ(device.serialNumber, kVk1Serial);
    // Packed as year, month and day in 16, 8 and 8 bits, so that later dates compare as larger
    // numbers.
    EXPECT_EQ(device.calibrationDate, 2026u << 16 | 12u << 8 | 13u);
    EXPECT_EQ(device.fpgaVersionHigh, 0x1234u);
    EXPECT_EQ(device.fpgaVersionLow, 0x56u);

    const OscilloscopeInfo& info = scope.getOscilloscopeInfo();
    EXPECT_EQ(info.measureModes, 3u);
    EXPECT_EQ(info.resolutions, (std::vector<uint8_t>{8, 12, 14, 16}));
    EXPECT_EQ(info.resolutionEnhanced, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(info.clockSources, 3u);
    EXPECT_EQ(info.clockSourceFrequencies, std::vector<double>{100e6});
    // One entry per resolution, in the order of info.resolutions: 14 bits runs at 100 MHz / 16 =
    // 6.25 MHz and 16 bits at 100 MHz / 256 = 390625 Hz.
    EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeBlock], (std::vector<double>{50e6, 50e6, 6.25e6, 390625}));
    EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeStream], (std::vector<double>(4, 10000)));
    for (const auto& minimum : info.sampleFrequencyMin)
        EXPECT_EQ(minimum, std::vector<double>(4, 1.0));
    EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], 262144u);
    // The stream limit depends on what the driver reports, so the expected value is worked out
    // from the same source and not fixed.
    EXPECT_EQ(info.recordLengthMax[kMeasureModeStream], bench.transport->driverInfoValue() / 4);
    EXPECT_EQ(info.segmentCountMax, 1u);
    EXPECT_EQ(info.triggerHoldOffCountMax, 0u);
    ASSERT_EQ(info.triggerInputs.size(), 4u);
    const uint32_t ids[] = {0x300100, 0x200000, 0x200001, 0x200002};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(info.triggerInputs[i]->id, ids[i]);
        // EXT 1 alone offers trigger kinds of its own; the three inputs after it report none.
        EXPECT_EQ(info.triggerInputs[i]->kinds, i == 0 ? 3u : 0u);
    }
    EXPECT_STREQ(info.triggerInputs[0]->name, "EXT 1");
    EXPECT_STREQ(info.triggerInputs[3]->name, "Generator new period");

    // The scope is built at 12 bits, which needs 16-bit raw samples; zero sits at 0x800, half of
    // the 0xFFF range rounded up.
    EXPECT_EQ(scope.currentRawType(), Common::kRawTypeUInt16);
    for (uint16_t ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(scope.getDataRawValueMin(ch), 0u);
        EXPECT_EQ(scope.getDataRawValueZero(ch), 0x800u);
        EXPECT_EQ(scope.getDataRawValueMax(ch), 0xFFFu);
    }
    EXPECT_EQ(ioAnswer(scope, HW_IO_VERIFY_TYPE), 0x1004u);

    // Combining instruments costs 40 samples of memory, 262144 - 262104. Switching the mode off
    // must give them back, so the size has to follow the current mode.
    scope.setCombiMode(true);
    EXPECT_EQ(scope.getSampleMemorySize(), 262104u);
    scope.setCombiMode(false);
    EXPECT_EQ(scope.getSampleMemorySize(), 262144u);
}

// The calibration decides whether a channel can measure resistance. The coupling mask, the range
// list and the connection test must agree on it, or a caller could choose a coupling that has no
// ranges.
TEST(Vk1Scope, ResistanceRangesAndConnectionTestOnlyWithACircuit) {
    for (const Vk1ResistanceFormat format :
         {Vk1ResistanceFormat::None, Vk1ResistanceFormat::Format1, Vk1ResistanceFormat::Format2}) {
        SCOPED_TRACE(static_cast<int>(format));
        Vk1Bench bench(vk1Content(format));
        BenchOscilloscopeVK1& scope = bench.build();
        const bool resistance = format != Vk1ResistanceFormat::None;
        for (const auto& channel : scope.getOscilloscopeInfo().channels) {
            // Bit n stands for coupling n: 0x03 is couplings 0 and 1, and 0x13 adds coupling 4,
            // resistance.
            EXPECT_EQ(channel->couplings, resistance ? 0x13u : 0x03u);
            EXPECT_EQ(channel->hasConnectionTest, resistance);
            EXPECT_EQ(channel->connectorType, 1u);
            EXPECT_EQ(channel->impedance, 1e6);
            EXPECT_EQ(channel->triggerKinds, 0xFu);
            ASSERT_NE(channel->ranges[0], nullptr);
            EXPECT_EQ(channel->ranges[0]->size(), 9u);
            if (resistance) {
                ASSERT_NE(channel->ranges[kCouplingResistance], nullptr);
                EXPECT_EQ(*channel->ranges[kCouplingResistance],
                          (std::vector<double>{100, 200, 1000, 2000, 10000, 20000, 100000, 200000}));
            } else {
                EXPECT_EQ(channel->ranges[kCouplingResistance], nullptr);
            }
        }
    }
}

// The calibrated maximum of 100 MHz makes the scope start out at 8 bits, hence byte samples with
// zero at 0x80. It raises the 8-bit block rate alone; the other resolutions keep the limits of the
// 50 MHz instrument.
TEST(Vk1Scope, InstrumentOfOneHundredMegahertzDeliversBytes) {
    Emulator::Vk1EepromContent content = vk1Content();
    content.maxSampleFrequency = 100e6f;
    Vk1Bench bench(content);
    BenchOscilloscopeVK1& scope = bench.build();
    EXPECT_EQ(scope.currentRawType(), Common::kRawTypeUInt8);
    EXPECT_EQ(scope.getDataRawValueZero(1), 0x80u);
    EXPECT_EQ(scope.getDataRawValueMax(1), 0xFFu);
    EXPECT_EQ(scope.getOscilloscopeInfo().sampleFrequencyMax[kMeasureModeBlock],
              (std::vector<double>{100e6, 50e6, 6.25e6, 390625}));
}

TEST(Vk1Scope, I2CHostKeepsTheEepromInternal) {
    Vk1Bench bench;
    const ObjectRef<EepromVK1> eeprom = readEepromVK1(*bench.fx2);
    ObjectRef<HardwareI2CHostVK1> host(new HardwareI2CHostVK1(bench.fx2, *eeprom));
    EXPECT_EQ(ioAnswer(*host, HW_IO_VERIFY_TYPE), 0x3000u);
    ASSERT_NE(host->getI2CHostInfo().internalAddresses, nullptr);
    // Address 0x51 is listed as internal so that users of the host can tell the instrument's own
    // EEPROM from devices they attached.
    EXPECT_EQ(*host->getI2CHostInfo().internalAddresses, std::vector<uint16_t>{0x51});
    EXPECT_EQ(host->getDeviceInfo().nameShort, "VK1");
    EXPECT_EQ(host->getDeviceInfo().serialNumber, kVk1Serial);
}

TEST(Vk1Scope, FirstStartSendsEveryFrontEndCommandWithoutAnImage) {
    Vk1Bench bench;
    BenchOscilloscopeVK1& scope = bench.build();
    Vk1Start start;
    ASSERT_TRUE(scope.start(&start.settings, false));
    // Construction has already put the 12-bit image in place, so a start at that resolution loads
    // nothing.
    EXPECT_EQ(bench.imageLoads(), 0);
    // The order counts too: switch, gain, offset of channel 0, then the same for channel 1.
    // Nothing has been sent before, so all six go out.
    EXPECT_EQ(bench.frontEndCommands(), kFrontEnd2V);
    ASSERT_EQ(bench.setUps().size(), 1u);
    EXPECT_EQ(bench.setUps()[0], kBlockPacket);

    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_TRUE(bench.frontEndCommands().empty()) << "unchanged channels send nothing";

    // A disabled channel sends nothing but takes its coupling and range.
    start.channel0.enabled = false;
    start.channel0.coupling = 1;
    start.channel0.rangeIndex = 5;
    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_TRUE(bench.frontEndCommands().empty());
    EXPECT_FALSE(scope.state(0).enabled);
    EXPECT_EQ(scope.state(0).coupling, 1u);
    EXPECT_EQ(scope.rangeIndex(0), 5u);
}

// Each row changes one thing in the settings and lists just the packet bytes that should differ.
// The whole packet is compared, so a change that reaches any other byte fails as well.
TEST(Vk1Scope, SetUpPacketsForATableOfSettings) {
    struct Case {
        const char* name;
        void (*change)(Vk1Start&);
        std::vector<std::pair<std::size_t, Bytes>> bytes;  // at, expected
    } cases[] = {
        {"time-out 0", [](Vk1Start& s) { s.settings.triggerTimeOut = 0; }, {{1, {0x08}}, {15, {0x82}}, {32, {0, 0}}}},
        {"no time-out", [](Vk1Start& s) { s.settings.triggerTimeOut = -1; }, {{1, {0x00}}, {15, {0x02}}, {32, {0, 0}}}},
        {"outside window, first level above", [](Vk1Start& s) {
             // A level is scaled by 65536 and stored low byte first: 0.7 gives 0xB333 and 0.3
             // gives 0x4CCD. For the outside window the lower level goes first, although the
             // settings name the higher one first.
             s.channel1.triggerKind = 3;
             s.channel1.triggerLevels[0] = 0.7;
             s.channel1.triggerLevels[1] = 0.3;
         }, {{22, {0xCD, 0x4C, 0x33, 0xB3, 0x05}}}},
        {"inside window", [](Vk1Start& s) {
             // The same two levels, but for the inside window the higher one goes first and the
             // kind byte is 0x09 in place of 0x05.
             s.channel1.triggerKind = 2;
             s.channel1.triggerLevels[0] = 0.7;
             s.channel1.triggerLevels[1] = 0.3;
         }, {{22, {0x33, 0xB3, 0xCD, 0x4C, 0x09}}}},
        {"falling, hysteresis clamped at the top", [](Vk1Start& s) {
             // A falling edge puts its first word above the level, where a rising one has it
             // below. 0.98 gives 0xFAE1; adding the 0.05 seen in the base packet passes 1.0, so
             // the word stops at 0xFFFF and does not wrap to a small number.
             s.channel1.triggerKind = 1;
             s.channel1.triggerLevels[0] = 0.98;
         }, {{22, {0xFF, 0xFF, 0xE1, 0xFA, 0x02}}}},
        {"both channels and EXT 1 falling", [](Vk1Start& s) {
             // Byte 15 collects the sources: 0x01 and 0x02 for the channels, 0x04 for EXT 1 and
             // 0x10 for the third input, together 0x17. Channel 0 now fills bytes 17 to 21 just as
             // channel 1 does 22 to 26.
             s.channel0.triggerEnabled = true;
             s.inputs[0] = {true, 1};
             s.inputs[2] = {true, 0};
         }, {{15, {0x17}}, {17, {0x33, 0x73, 0x00, 0x80, 0x01}}, {27, {0x03}}}},
        {"a third of the record before the trigger", [](Vk1Start& s) { s.settings.preSampleRatio = 1.0 / 3; },
         {{4, {0x0B, 0x1A, 0x00, 0x00}}}},
        {"whole record before the trigger", [](Vk1Start& s) { s.settings.preSampleRatio = 1; },
         {{4, {0x01, 0x00, 0x00, 0x00}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instrument for each row, so the packet at index 0 is this row's and no state is
        // carried over.
        Vk1Bench bench;
        BenchOscilloscopeVK1& scope = bench.build();
        Vk1Start start;
        c.change(start);
        ASSERT_TRUE(scope.start(&start.settings, false));
        ASSERT_EQ(bench.setUps().size(), 1u);
        const Bytes packet = bench.setUps()[0];
        Bytes expected = kBlockPacket;
        for (const auto& [at, bytes] : c.bytes)
            std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_EQ(packet, expected);
    }
}

// The channels report kinds 0 to 3 (mask 0xF), so 4 is the first one outside. The start has to
// fail before a set-up goes out, or the instrument would run with a trigger nobody asked for.
TEST(Vk1Scope, TriggerKindItCannotRunFailsTheStart) {
    Vk1Bench bench;
    BenchOscilloscopeVK1& scope = bench.build();
    Vk1Start start;
    start.channel1.triggerKind = 4;
    EXPECT_FALSE(scope.start(&start.settings, false));
    EXPECT_TRUE(bench.setUps().empty());
}

TEST(Vk1Scope, StreamModeEnablesBothChannelsAndTakesItsRateFromTheImage) {
    // Index 1 is the image the scope was built with and index 0 needs another one loaded, so the
    // rate byte is checked both with and without a load.
    for (const uint32_t index : {1u, 0u}) {
        SCOPED_TRACE(index);
        Vk1Bench bench;
        BenchOscilloscopeVK1& scope = bench.build();
        Vk1Start start;
        start.useResolution(index);
        start.settings.measureMode = kMeasureModeStream;
        start.settings.sampleFrequency = 10000;
        start.settings.recordLength = 5000;
        // Channel 0 is switched off on purpose: stream mode must turn it on again and show that in
        // its state.
        start.channel0.enabled = false;
        ASSERT_TRUE(scope.start(&start.settings, false));
        ASSERT_EQ(bench.setUps().size(), 1u);
        const Bytes packet = bench.setUps()[0];
        EXPECT_EQ(packet[1], 0x01);
        EXPECT_EQ(packet[8], index == 0 ? 8 : 7);
        EXPECT_EQ(packet[14], 0x02);
        // No trigger source is left in byte 15, only bit 7, and bytes 4 to 7 are zero because a
        // stream has no count of samples after a trigger.
        EXPECT_EQ(packet[15], 0x80);
        EXPECT_EQ(Bytes(packet.begin() + 28, packet.end()), (Bytes{0xFF, 0x00, 0x01, 0x2B, 0x00, 0x00}));
        EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + 8), (Bytes{0, 0, 0, 0}));
        EXPECT_TRUE(scope.state(0).enabled);
        EXPECT_TRUE(scope.state(1).enabled);
        EXPECT_TRUE(scope.stop());
    }
}

TEST(Vk1Scope, ConnectionTestUsesItsSourceAndTheTwoVoltRange) {
    Vk1Bench bench(vk1Content(Vk1ResistanceFormat::Format2));
    BenchOscilloscopeVK1& scope = bench.build();
    Vk1Start start;
    start.settings.connectionTest = true;
    // Coupling and range are set to resistance values here to show that the connection test
    // overrides them: afterwards both channels stand at coupling 0, range 4.
    start.channel0.coupling = 4;
    start.channel0.rangeIndex = 7;
    ASSERT_TRUE(scope.start(&start.settings, false));
    const std::vector<Bytes> switches = bench.commandsOf(0xF0);
    ASSERT_EQ(switches.size(), 2u);
    // Format 2 selects variant 2, whose connection test word is 0x4521, sent low byte first.
    EXPECT_EQ(switches[0], (Bytes{0xF0, 0x00, 0x21, 0x45}));
    EXPECT_EQ(switches[1], (Bytes{0xF0, 0x01, 0x21, 0x45}));
    for (std::size_t ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(scope.state(ch).coupling, 0u);
        EXPECT_EQ(scope.rangeIndex(ch), 4u);
    }
    ASSERT_EQ(bench.setUps().size(), 1u);
    const Bytes packet = bench.setUps()[0];
    EXPECT_EQ(packet[1], 0x08);
    // The test takes a fixed 1000 samples (0x03E8), not the record length of the settings, and
    // runs without trigger levels or time-out.
    EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + 8), (Bytes{0xE8, 0x03, 0x00, 0x00}));
    EXPECT_EQ(packet[14], 0x00);
    EXPECT_EQ(packet[15], 0x80);
    EXPECT_EQ(Bytes(packet.begin() + 17, packet.begin() + 28), Bytes(11, 0));
    EXPECT_EQ(Bytes(packet.begin() + 32, packet.end()), (Bytes{0, 0}));
}

TEST(Vk1Scope, ResolutionChangeLoadsItsImageTellsTheGeneratorAndResendsEverything) {
    Vk1Bench bench;
    BenchOscilloscopeVK1& scope = bench.build();
    ObjectRef<CountingFollower> follower(new CountingFollower);
    scope.setLinkedGenerator(follower.get());
    Vk1Start start;
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(follower->calls.load(), 0);

    // Set before the start, because the version is read again once the new image runs. The low
    // byte comes first, so 02 08 reads as 0x0802.
    bench.setRegister(7, {0x02, 0x08});
    start.useResolution(0);
    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.imageLoads(), 1);
    EXPECT_EQ(scope.imageIndex(), 0u);
    EXPECT_EQ(follower->calls.load(), 1);
    EXPECT_EQ(scope.getDeviceInfo().fpgaVersionHigh, 0x0802u);
    std::vector<Bytes> eightBit = kFrontEnd2V;
    // Eight bits has gain words of its own: 0x01E0 has step 1, which is raised to 2. Switches and
    // offsets are the same as above 8 bits, but are sent again because a new image knows none of
    // them.
    eightBit[1] = {0xF1, 0x00, 0x00, 0x02, 0x04, 0x00, 0x02, 0xE0};  // the 8-bit gain words
    eightBit[4] = {0xF1, 0x01, 0x00, 0x02, 0x04, 0x00, 0x02, 0xE1};
    EXPECT_EQ(bench.frontEndCommands(), eightBit);

    start.useResolution(3);
    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.imageLoads(), 1);
    EXPECT_EQ(follower->calls.load(), 2);
    EXPECT_EQ(bench.frontEndCommands(), kFrontEnd2V);

    // Same settings, same image: no load, no commands, and the generator is not told again.
    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.imageLoads(), 0);
    EXPECT_TRUE(bench.frontEndCommands().empty());
    EXPECT_EQ(follower->calls.load(), 2);

    // A generator that has gone is not called.
    follower = nullptr;
    start.useResolution(2);
    EXPECT_TRUE(scope.start(&start.settings, false));
}

// Mended: the gain used to be recorded as sent even when its exchange failed, so no later start
// sent it and the channel kept its old gain.
TEST(Vk1Scope, RefusedGainExchangeIsSentAgainByTheNextStart) {
    Vk1Bench bench;
    BenchOscilloscopeVK1& scope = bench.build();
    Vk1Start start;
    ASSERT_TRUE(scope.start(&start.settings, false));
    start.channel0.rangeIndex = 4;
    // Counted from the next command on. Channel 1 is unchanged and sends nothing, so the three
    // commands below are channel 0's switch, gain and offset; the offset still goes out after the
    // refused gain.
    bench.instrument->refuseRawCommand(2);  // switch, then gain of channel 0
    bench.device->clearRequestLog();
    EXPECT_TRUE(scope.start(&start.settings, false)) << "a failed front-end exchange does not fail the start";
    EXPECT_EQ(bench.frontEndCommands().size(), 3u);

    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.start(&start.settings, false));
    // Only the refused gain is repeated. Switch and offset were accepted and are remembered, so
    // what has been sent must be kept for each command and not for the channel as a whole.
    EXPECT_EQ(bench.frontEndCommands(), (std::vector<Bytes>{{0xF1, 0x00, 0x00, 0x04, 0x04, 0x02, 0x02, 0x32}}));
    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_TRUE(bench.frontEndCommands().empty());
}

TEST(Vk1Scope, RefusedSwitchAndOffsetAreSentAgain) {
    // The gain, command 2, has its own test. The count starts at 1, so the command refused is
    // element refused - 1 of the list.
    for (const uint32_t refused : {1u, 3u}) {
        SCOPED_TRACE(refused);
        Vk1Bench bench;
        BenchOscilloscopeVK1& scope = bench.build();
        Vk1Start start;
        bench.instrument->refuseRawCommand(refused);
        ASSERT_TRUE(scope.start(&start.settings, false));
        bench.device->clearRequestLog();
        ASSERT_TRUE(scope.start(&start.settings, false));
        EXPECT_EQ(bench.frontEndCommands(), std::vector<Bytes>{kFrontEnd2V[refused - 1]});
    }
}

// Mended: a failed image load used to leave the index of the image asked for, so the next start
// with the same settings loaded nothing and measured with whatever the FPGA held.
TEST(Vk1Scope, RefusedImageFailsTheStartAndTheNextStartLoadsIt) {
    Vk1Bench bench;
    BenchOscilloscopeVK1& scope = bench.build();
    ObjectRef<CountingFollower> follower(new CountingFollower);
    scope.setLinkedGenerator(follower.get());
    Vk1Start start;
    ASSERT_TRUE(scope.start(&start.settings, false));
    start.useResolution(3);
    bench.controller->refuseNextImage("VK1f16");
    bench.device->clearRequestLog();
    EXPECT_FALSE(scope.start(&start.settings, false));
    // Clearing the request log does not clear the set-ups, so the one counted here is from the
    // first start.
    EXPECT_TRUE(bench.setUps().size() == 1u) << "no set-up after the failed load";
    // The generator is told of an image only after it has loaded; a failed load must not make it
    // act on one that is not there.
    EXPECT_EQ(follower->calls.load(), 0);

    bench.device->clearRequestLog();
    // The settings are unchanged, so this start loads the image only if the failed one did not
    // record index 3 as present.
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.imageLoads(), 1);
    EXPECT_EQ(scope.imageIndex(), 3u);
    EXPECT_EQ(follower->calls.load(), 1);
    EXPECT_EQ(bench.frontEndCommands(), kFrontEnd2V) << "the new image takes every front-end word";
    ASSERT_EQ(bench.setUps().size(), 2u);
    scope.notifyDataReady();
    EXPECT_EQ(scope.getDataRawValueZero(0), 0x8000u);
    EXPECT_EQ(scope.getDataRawValueMax(0), 0xFFFFu);
}

// The position is the address in the word less that of the record's end, d, wrapped at 0x40000
// samples. Above 8 bits the word counts bytes and is halved: at 12 bits 20004 / 2 = 10002 = d, at
// 16 bits d is 10001 and 10005 gives 4. At 8 bits 400 - 10000 is negative and wraps to 0x40000 -
// 9600.
TEST(Vk1Scope, DataReadyReadsTheTriggerStatusAndPosition) {
    struct Case {
        const char* name;
        uint32_t resolutionIndex;
        uint32_t word;
        uint8_t status;
        uint64_t position;
    } cases[] = {
        {"12 bits, p = d: taken at the memory's start", 1, (10000 + 2) * 2, 0x02, 0},
        {"12 bits, one past d", 1, (10000 + 3) * 2 | 0x80000, 0x82, 1},
        {"16 bits", 3, (10000 + 5) * 2, 0x04, 4},
        {"8 bits", 0, 10000, 0x40, 0},
        {"8 bits, before d", 0, 400, 0x01, 0x40000 - 9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk1Bench bench;
        BenchOscilloscopeVK1& scope = bench.build();
        Vk1Start start;
        start.useResolution(c.resolutionIndex);
        ASSERT_TRUE(scope.start(&start.settings, false));
        // The registers have to be in place before notifyDataReady, which reads them at once; the
        // getters after it report what it found. Register 3 holds the word low byte first.
        bench.setRegister(2, {c.status});
        bench.setRegister(3, {static_cast<uint8_t>(c.word), static_cast<uint8_t>(c.word >> 8),
                              static_cast<uint8_t>(c.word >> 16), static_cast<uint8_t>(c.word >> 24)});
        scope.notifyDataReady();
        EXPECT_EQ(scope.getTriggerPosition(), c.position);
        EXPECT_EQ(scope.isChannelTriggered(0), (c.status & 0x01) != 0);
        EXPECT_EQ(scope.isChannelTriggered(1), (c.status & 0x02) != 0);
        EXPECT_EQ(scope.isTriggerInputTriggered(0x300100), (c.status & 0x04) != 0);
        EXPECT_EQ(scope.isCombiTriggered(), (c.status & 0x40) != 0);
        // No force was made: bit 7 is the time-out's.
        EXPECT_EQ(scope.isTimeOutTriggered(), (c.status & 0x80) != 0);
        EXPECT_FALSE(scope.isForceTriggered());
        // An id that names no input answers false and is not an error.
        EXPECT_FALSE(scope.isTriggerInputTriggered(0x1234));
    }
}

// Codes of a 12-bit resistance channel as fetched (left-aligned words), converted in place.
std::vector<float> ohmsOf(BenchOscilloscopeVK1& scope, const std::vector<int>& offsetsFromZero) {
    // The buffer is sized for the floats that come out, while the 16-bit words going in fill its
    // first half. Writing float i covers words 2i and 2i + 1, so a conversion running forwards
    // would destroy samples it has yet to read.
    std::vector<float> buffer(offsetsFromZero.size());
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    for (std::size_t i = 0; i < offsetsFromZero.size(); ++i) {
        // A 12-bit code sits in the upper bits of its word: offset 0 is 0x800 << 4 = 0x8000.
        const auto word = static_cast<uint16_t>((0x800 + offsetsFromZero[i]) << 4);
        std::memcpy(bytes + 2 * i, &word, 2);
    }
    // Channel 1 gets no buffer, so a null entry has to be skipped.
    void* buffers[2] = {buffer.data(), nullptr};
    EXPECT_EQ(scope.postProcessData(buffers, 2, static_cast<uint32_t>(buffer.size())), buffer.size());
    return buffer;
}

// An open input does not quite reach the 3 V source: 1 kOhm into 1 MOhm leaves 2.997 V. Less 0.2 V
// that is about code 1432.1, less 0.45 V about 1304.1, so the first codes at or above are 1433 and
// 1305. 4 V is 2048 codes, so 1.50671 V is code 771 and 1.49925 V code 767.
TEST(Vk1Scope, ResistanceSamplesNearTheSourceReadAsTheFullRange) {
    struct Case {
        const char* name;
        Vk1ResistanceFormat format;
        uint32_t range;
        int oneKiloOhm;  // the code offset of 1 kOhm on the range's 4 V full scale
        int threshold;   // the first code offset at or above the open threshold
        bool belowReadsLess;
    } cases[] = {
        // 3 V source, 1 kOhm reference, 10 Ohm in series, 1 MOhm input: 1 kOhm gives 1.50671 V.
        {"variant 1 at c0 - 0.2 V", Vk1ResistanceFormat::Format1, 7, 771, 1433, true},
        // 3 V source, 1 kOhm reference: 1 kOhm gives 1.49925 V.
        {"variant 2 at c0 - 0.45 V", Vk1ResistanceFormat::Format2, 3, 767, 1305, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk1Bench bench(vk1Content(c.format));
        BenchOscilloscopeVK1& scope = bench.build();
        Vk1Start start;
        start.channel0.coupling = 4;
        start.channel0.rangeIndex = c.range;
        start.channel0.triggerEnabled = false;
        ASSERT_TRUE(scope.start(&start.settings, false));
        const double rangeMax = scope.getOscilloscopeInfo().channels[0]->ranges[4]->at(c.range);
        const std::vector<float> ohms = ohmsOf(scope, {c.oneKiloOhm, c.threshold, c.threshold + 1, c.threshold - 1, 0});
        // One code is about 2 mV, or some 2.6 Ohm at this point, so 10 Ohm allows for the rounding
        // of the code.
        EXPECT_NEAR(ohms[0], 1000, 10);
        EXPECT_EQ(ohms[1], rangeMax);
        EXPECT_EQ(ohms[2], rangeMax);
        // One code below the threshold, variant 1 works out near 14 kOhm, far under its 200 kOhm
        // range. Variant 2 is already above 5 kOhm on a 2 kOhm range, so there the code says
        // nothing about the threshold.
        if (c.belowReadsLess) {
            EXPECT_LT(ohms[3], rangeMax);
        }
        // With variant 1 zero volts would work out as minus the 10 Ohm in series; the reading must
        // still be exactly 0.
        EXPECT_EQ(ohms[4], 0.0f);
    }
}

}  // namespace
}  // namespace Marlix::Testing::vk1scope
