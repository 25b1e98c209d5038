// The VK2 oscilloscope and I2C host as the device factory builds them on the emulated VK2: what the
// construction sends, the capability record, the set-up packets, the FPGA image per clock source and
// the raw code limits per range.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/exceptions.h"
#include "hardware/hardwareio.h"
#include "models/vk2bench.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace Marlix::Testing::vk2scope {
namespace {

// Drives the oscilloscope and the I2C host that the factory builds, and checks them from both
// ends: what their methods report, and what the emulated instrument received in registers,
// front-end packets and set-up packets. Most tests create the bench, take a Vk2Start as settings,
// change a few fields and call start. Where a finished measurement is needed, pass moves the
// emulated clock on and the test calls the notify method itself before it reads flags, limits or
// samples. Counts taken before a step separate its packets from those the construction already
// sent.
constexpr uint8_t kFpgaConfigureCommand = 0x10;

// Nothing is started here: all values come from the construction alone, which leaves each channel
// on the last of its nine ranges.
TEST(Vk2Scope, ConstructionSetsModeSwitchesOffsetsAndLimits) {
    Vk2Bench bench;
    bench.create();
    HardwareOscilloscopeVK2& scope = bench.scope();
    uint8_t mode = 0;
    ASSERT_TRUE(bench.vk2->readRegisters(1, std::span(&mode, 1)));
    EXPECT_EQ(mode, 0xC0);
    for (uint8_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(bench.vk2->switchByte(ch), 0x48) << int{ch};
        // The offset word is split up: its low byte goes out as the fine part, and its high byte,
        // less one and plus one, as the two coarse parts. An offset of 0x8034 would give 0x34,
        // 0x7F and 0x81.
        const Emulator::Vk2OffsetParts parts = bench.vk2->offsetParts(ch);
        const uint16_t offset = bench.vk2->board().calibratedOffset(ch, 8, 2);
        EXPECT_EQ(parts.fine, offset & 0xFF) << int{ch};
        EXPECT_EQ(parts.coarseLow, (offset >> 8) - 1) << int{ch};
        EXPECT_EQ(parts.coarseHigh, (offset >> 8) + 1) << int{ch};
        // The limits lie evenly around zero: 0x8000 is 32767 codes away from both 1 and 0xFFFF.
        EXPECT_EQ(scope.getDataRawValueMin(ch), 1u);
        EXPECT_EQ(scope.getDataRawValueZero(ch), 0x8000u);
        EXPECT_EQ(scope.getDataRawValueMax(ch), 0xFFFFu);
        EXPECT_TRUE(scope.isRangeMaxReachable(ch));
    }
    // A switch packet has one group and a 3-byte reply, an offset word three groups and 5 bytes.
    for (const Vk2Bench::Peripheral& p : bench.peripheralPackets())
        EXPECT_EQ(p.replyLength, p.packet.size() == 4 ? 3u : 5u);
    // One switch packet and one offset packet for each of the four channels.
    EXPECT_EQ(bench.peripheralPackets().size(), 8u);

    // The cast gives both list entries the same pointer type, which the loop over a braced list
    // needs. The length goes in as the size of the buffer.
    for (auto* object : {static_cast<AbstractHardware*>(&scope), &bench.i2cHost()}) {
        uint32_t type = 0;
        uint32_t length = sizeof type;
        EXPECT_EQ(object->hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &type, &length), IO_OK);
        EXPECT_EQ(type, object == &scope ? 0x1005u : 0x3000u);
    }
}

TEST(Vk2Scope, CapabilityRecordAt50MHz) {
    for (const bool differential : {false, true}) {
        SCOPED_TRACE(differential);
        Vk2BenchOptions options;
        options.differential = differential;
        Vk2Bench bench(options);
        bench.create();
        HardwareOscilloscopeVK2& scope = bench.scope();
        // A reference to the scope's own record, which is why the change of combined mode further
        // down shows in it.
        const OscilloscopeInfo& info = scope.getOscilloscopeInfo();
        // One entry per resolution, in the order 12, 14 and 16 bits. The higher resolutions divide
        // the 50 MHz by 16 and by 256.
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeBlock], (std::vector<double>{50e6, 3.125e6, 195312.5}));
        // Streaming is capped at 500 kHz, but at 16 bits the block limit is lower still and
        // applies.
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeStream], (std::vector<double>{5e5, 5e5, 195312.5}));
        for (const auto& minimum : info.sampleFrequencyMin)
            EXPECT_EQ(minimum, std::vector<double>(3, 0.023283064365386963));
        EXPECT_EQ(info.resolutions, (std::vector<uint8_t>{12, 14, 16}));
        EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], 131072u);
        EXPECT_EQ(info.triggerHoldOffCountMax, 1048576u);
        ASSERT_EQ(info.triggerInputs.size(), 1u);
        EXPECT_STREQ(info.triggerInputs[0]->name, "EXT 1");
        EXPECT_EQ(info.triggerInputs[0]->id, 0x300100u);
        ASSERT_EQ(info.channels.size(), 4u);
        for (const auto& channel : info.channels) {
            EXPECT_EQ(channel->impedance, differential ? 2e6 : 1e6);
            EXPECT_EQ(channel->isDifferential, differential);
            EXPECT_TRUE(channel->hasConnectionTest);
            // 0x13 is the plain couplings' 3 with bit 4 added. Bit 4 stands for coupling 4, the
            // resistance measurement, whose ranges are found at the same index.
            EXPECT_EQ(channel->couplings, 0x13u);
            ASSERT_NE(channel->ranges[4], nullptr);
            EXPECT_EQ(channel->ranges[4]->size(), 9u);
        }
        scope.setCombiMode(true);
        // Combined mode takes 20 samples off the record: 131072 - 20 = 131052.
        EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], 131052u);
        scope.setCombiMode(false);
        EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], 131072u);
    }
    // One channel without its network: no resistance ranges and no connection test anywhere.
    Vk2BenchOptions options;
    // Each channel needs its network for a resistance measurement, yet the capability is dropped
    // for all four when one lacks it.
    options.content.variant = Emulator::Vk2EepromVariant::NoNetworkOnOne;
    Vk2Bench bench(options);
    bench.create();
    for (const auto& channel : bench.scope().getOscilloscopeInfo().channels) {
        EXPECT_FALSE(channel->hasConnectionTest);
        EXPECT_EQ(channel->ranges[4], nullptr);
        EXPECT_EQ(channel->couplings, 3u);
    }
}

// The vendor and the differential input pick the name, while the product id follows the
// differential input alone. Vendor 2 adds the maximum frequency in MHz as a suffix, so 25e6 gives
// -25, and vendor 1 adds none.
TEST(Vk2Scope, NamesAndIdentityInBothObjects) {
    struct Case {
        bool differential;
        uint16_t vendor;
        double hertz;
        const char* name;
        const char* suffix;
    };
    for (const Case& c : {Case{false, 2, 50e6, "Corvane VK2", "-50"}, Case{true, 1, 50e6, "NTR2104D", ""},
                          Case{true, 2, 25e6, "Corvane VK2 DIFF", "-25"}, Case{false, 1, 10e6, "NTR2104", ""}}) {
        SCOPED_TRACE(c.name);
        Vk2BenchOptions options;
        options.differential = c.differential;
        options.content.vendorId = c.vendor;
        options.content.maxSampleFrequency = c.hertz;
        Vk2Bench bench(options);
        bench.create();
        const DeviceInfo& scope = bench.scope().getDeviceInfo();
        const DeviceInfo& host = bench.i2cHost().getDeviceInfo();
        EXPECT_EQ(scope.productId, c.differential ? 20u : 15u);
        EXPECT_EQ(scope.name, c.name);
        EXPECT_EQ(scope.nameSuffix, c.suffix);
        EXPECT_EQ(host.name, c.name);
        EXPECT_EQ(host.nameSuffix, "") << "the host's name has no suffix";
        for (const DeviceInfo* info : {&scope, &host}) {
            EXPECT_EQ(info->serialNumber, 15001u);
            EXPECT_EQ(info->vendorId, c.vendor);
            EXPECT_EQ(info->calibrationDate, 2026u << 16 | 12u << 8 | 14u);
        }
    }
    // Without an identity item the factory still succeeds. The vendor stays 0 here, because the
    // rule that reads 0 as 2 applies to an item that exists, but the name is the one vendor 2
    // gets.
    Vk2BenchOptions options;
    options.content.variant = Emulator::Vk2EepromVariant::NoIdentity;
    Vk2Bench bench(options);
    bench.create();
    for (const DeviceInfo* info : {&bench.scope().getDeviceInfo(), &bench.i2cHost().getDeviceInfo()}) {
        EXPECT_EQ(info->serialNumber, 0u);
        EXPECT_EQ(info->vendorId, 0u);
        EXPECT_EQ(info->calibrationDate, 0u);
        EXPECT_EQ(info->name, "Corvane VK2");
    }
}

TEST(Vk2Scope, FrontEndPacketsGoOutOnceEach) {
    Vk2Bench bench;
    bench.create();
    HardwareOscilloscopeVK2& scope = bench.scope();
    Vk2Start start;
    for (auto& channel : start.channels)
        channel.enabled = false;
    start.channels[0].enabled = true;  // 2 V, DC
    // The construction has already sent packets, so only the growth from here on counts.
    const std::size_t before = bench.peripheralPackets().size();
    ASSERT_TRUE(scope.start(&start.settings, true));
    auto packets = bench.peripheralPackets();
    // One switch packet and one offset packet, both for channel 0: the three channels that are off
    // add nothing.
    ASSERT_EQ(packets.size(), before + 2);
    EXPECT_EQ(packets[before].packet, (std::vector<uint8_t>{0x24, 0x80, 0x01, 0x54}));
    EXPECT_EQ(packets[before + 1].packet.size(), 13u) << "the offset of the 2 V range";
    EXPECT_EQ(bench.vk2->switchByte(0), 0x54);
    EXPECT_EQ(bench.vk2->switchByte(1), 0x48) << "a channel that is off keeps its front end";
    // The same settings again: the scope compares them with what it last sent and finds nothing to
    // send.
    ASSERT_TRUE(scope.start(&start.settings, true));
    EXPECT_EQ(bench.peripheralPackets().size(), before + 2) << "the cache holds what the front end has";
}

TEST(Vk2Scope, BlockStartPacketAsTheEmulatorReadsIt) {
    Vk2Bench bench;
    bench.create();
    HardwareOscilloscopeVK2& scope = bench.scope();
    Vk2Start start;
    start.channels[0].rangeIndex = 3;
    ASSERT_TRUE(scope.start(&start.settings, false));
    auto log = bench.vk2->setUpLog();
    ASSERT_EQ(log.size(), 1u);
    const std::vector<uint8_t>& packet = log[0].packet;
    ASSERT_EQ(packet.size(), 50u);
    // Numbers go out low byte first. Bytes 8 to 11 hold the record length, D4 30 for 12500, and
    // bytes 16 to 19 the time-out in samples, 4B 4C for 19531. Bit 0x02 of byte 1 is set because
    // the hold-off count is UINT64_MAX, which means it is ignored.
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 24),
              (std::vector<uint8_t>{0x05, 0x0A, 0x20, 0x02, 0x01, 0x00, 0x00, 0x00, 0xD4, 0x30, 0x00, 0x00, 0x01, 0x00,
                                    0x00, 0x00, 0x4B, 0x4C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 26, packet.begin() + 29), (std::vector<uint8_t>{0x00, 0x80, 0x00}));
    // Asserted, because the reading is dereferenced from here on.
    ASSERT_TRUE(log[0].accepted) << log[0].refusal;
    EXPECT_EQ(log[0].reading->sampleFrequency, 195312.5);
    EXPECT_EQ(log[0].reading->resolutionBits, 16);
    EXPECT_EQ(log[0].reading->postSamples, 12500u);
    // 0.1 s at 195312.5 Hz is 19531.25 samples, cut to a whole number.
    EXPECT_EQ(log[0].reading->timeOut, 19531u);

    // Time-out 0: free running, no trigger source.
    start.settings.triggerTimeOut = 0.0;
    ASSERT_TRUE(scope.start(&start.settings, false));
    log = bench.vk2->setUpLog();
    EXPECT_EQ(log.back().packet[22], 2);
    EXPECT_EQ(log.back().packet[23], 0);
    EXPECT_EQ(log.back().packet[1] & 0x02, 0) << "the hold-off is not ignored";
    EXPECT_TRUE(log.back().reading->freeRunning);

    // Combined: a hold-off of 100 goes out as 120.
    start.settings.triggerTimeOut = 0.1;
    start.settings.triggerHoldOffCount = 100;
    scope.setCombiMode(true);
    ASSERT_TRUE(scope.start(&start.settings, false));
    log = bench.vk2->setUpLog();
    // The 20 samples added here are the same 20 by which combined mode shortens the longest
    // record.
    EXPECT_EQ(log.back().reading->holdOff, 120u);
    EXPECT_EQ(log.back().packet[1] & 0x10, 0x10);
    // Switched back, so that the refusals below have one cause each. The trigger kind is put back
    // for the same reason before the range is changed.
    scope.setCombiMode(false);

    start.channels[0].triggerKind = 7;
    EXPECT_FALSE(scope.start(&start.settings, false)) << "a trigger kind the instrument cannot run";
    start.channels[0].triggerKind = 0;
    // The ranges run from 0 to 8, so 9 is the first index past the end.
    start.channels[1].rangeIndex = 9;
    EXPECT_FALSE(scope.start(&start.settings, false)) << "a range beyond the nine";
}

TEST(Vk2Scope, ClockSourcePicksTheImage) {
    Vk2Bench bench;
    bench.create();
    HardwareOscilloscopeVK2& scope = bench.scope();
    Vk2Start start;
    // The factory has loaded the image for clock source 1 already, so later loads are counted from
    // here.
    const int loaded = bench.bench.commandsSent(kFpgaConfigureCommand);
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.bench.commandsSent(kFpgaConfigureCommand), loaded) << "the factory's internal image stays";
    start.settings.clockSource = 0;
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.vk2->image(), "VK2e");
    EXPECT_EQ(bench.bench.commandsSent(kFpgaConfigureCommand), loaded + 1);
    // Loading an image configures the FPGA anew, so the scope has to write the mode to register 1
    // again before it measures.
    uint8_t mode = 0;
    bench.vk2->readRegisters(1, std::span(&mode, 1));
    EXPECT_EQ(mode, 0xC0) << "set again after the image";
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.bench.commandsSent(kFpgaConfigureCommand), loaded + 1) << "the same source loads nothing";
    // Going back loads the first image again: only the image now in the FPGA counts as loaded.
    start.settings.clockSource = 1;
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.vk2->image(), "VK2i");
}

// Mended: an image that failed to load is loaded again by the next start with the same source.
TEST(Vk2Scope, FailedImageLoadsAgainOnTheNextStart) {
    Vk2Bench bench;
    bench.create();
    HardwareOscilloscopeVK2& scope = bench.scope();
    Vk2Start start;
    start.settings.clockSource = 0;
    // The refusal holds for one load only, so the second start can succeed.
    bench.bench.controller->refuseNextImage("VK2e");
    const std::size_t setUps = bench.vk2->setUpLog().size();
    EXPECT_FALSE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.vk2->setUpLog().size(), setUps) << "nothing measures on the image that did not load";
    EXPECT_EQ(bench.vk2->image(), "VK2i");
    // The settings are unchanged. If the failed start had noted clock source 0 as loaded, this one
    // would skip the load and measure on the wrong image.
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(bench.vk2->image(), "VK2e");
}

// At 12 bits a gain entry g of 6028 is stored as 30008, whose bit 3 rounds 1875 up to 1876; a gain
// entry of 0 is stored as 32768, one code more below zero than the converter has above it.
TEST(Vk2Scope, RawLimitsFollowTheRangesGain) {
    Vk2BenchOptions options;
    // The first index is the channel and the second the range. Vk2Start puts all channels on range
    // 3, so channel 0 and channel 1 get one special gain each.
    options.board.gainEntries[0][3] = 6028;
    options.board.gainEntries[1][3] = 0;
    Vk2Bench bench(options);
    bench.create();
    HardwareOscilloscopeVK2& scope = bench.scope();
    Vk2Start start;
    start.settings.resolution = 12;
    start.settings.sampleFrequency = 1e6;
    start.settings.recordLength = 1000;
    ASSERT_TRUE(scope.start(&start.settings, false));
    bench.pass(1.0);
    scope.notifyDataReady();
    // 30008 / 16 is 1875.5, rounded up to 1876. The limits are 2048 - 1876 = 172 and 2048 + 1876 =
    // 3924.
    EXPECT_EQ(scope.getDataRawValueMin(0), 172u);
    EXPECT_EQ(scope.getDataRawValueZero(0), 2048u);
    EXPECT_EQ(scope.getDataRawValueMax(0), 3924u);
    EXPECT_TRUE(scope.isRangeMaxReachable(0));

    start.settings.resolution = 16;
    // 1 MHz is beyond what 16 bits allow, so the rate comes down together with the change of
    // resolution.
    start.settings.sampleFrequency = 195312.5;
    ASSERT_TRUE(scope.start(&start.settings, false));
    bench.pass(1.0);
    scope.notifyDataReady();
    // A gain of 32768 reaches from 0x8000 down to exactly 0. Upwards it would need code 65536, so
    // the maximum stops at 0xFFFF and the range's end is reported as out of reach.
    EXPECT_EQ(scope.getDataRawValueMin(1), 0u);
    EXPECT_EQ(scope.getDataRawValueMax(1), 0xFFFFu);
    EXPECT_FALSE(scope.isRangeMaxReachable(1));
}

TEST(Vk2Scope, TriggerFlagsFromRegisterTwo) {
    Vk2Bench bench;
    bench.create();
    HardwareOscilloscopeVK2& scope = bench.scope();
    Vk2Start start;
    ASSERT_TRUE(scope.start(&start.settings, false));
    bench.pass(1.0);  // the sine-less inputs never rise: the time-out ends it
    // One emulated second is well past the 0.1 s time-out, so the flags taken over here name the
    // time-out as the only source.
    scope.notifyTriggered();
    EXPECT_TRUE(scope.isTimeOutTriggered());
    EXPECT_FALSE(scope.isChannelTriggered(0) || scope.isForceTriggered() || scope.isCombiTriggered());
    EXPECT_FALSE(scope.isTriggerInputTriggered(0x300100));
    // Channels run from 0 to 3; an index past them answers false.
    EXPECT_FALSE(scope.isChannelTriggered(4));
    // No notify call follows this start, so the flag can only have been cleared by the start
    // itself.
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_FALSE(scope.isTimeOutTriggered()) << "cleared by the start";
}

// A resistance sample beyond the range's end reads as the range's end.
TEST(Vk2Scope, ResistanceSamplesStopAtTheRangesEnd) {
    Vk2Bench bench;
    bench.create();
    HardwareOscilloscopeVK2& scope = bench.scope();
    // No resistor at all, so the input is open and its resistance lies beyond any range.
    bench.vk2->setResistor(0, std::nullopt);
    bench.vk2->setResistor(1, 1500.0);
    Vk2Start start;
    // Free running, so the measurement does not wait for a trigger that these inputs would not
    // give.
    start.settings.triggerTimeOut = 0.0;
    start.settings.recordLength = 100;
    for (auto& channel : start.channels)
        channel.enabled = false;
    for (int ch : {0, 1}) {
        start.channels[ch].enabled = true;
        start.channels[ch].coupling = 4;
        start.channels[ch].rangeIndex = 3;  // 2 kOhm
    }
    ASSERT_TRUE(scope.start(&start.settings, false));
    bench.pass(1.0);
    scope.notifyDataReady();
    std::vector<float> open(100);
    std::vector<float> resistor(100);
    // One buffer per enabled channel, each with room for the 100 samples of the record.
    void* buffers[] = {open.data(), resistor.data()};
    ASSERT_EQ(scope.getData(buffers, 2, 0, 100), 100u);
    // Sample 50 lies in the middle of the record. The open input must read exactly the range's
    // end, while the 1500 ohm resistor may be off by 1 percent.
    EXPECT_FLOAT_EQ(open[50], 2000.0f);
    EXPECT_NEAR(resistor[50], 1500.0f, 15.0f);
}

}  // namespace
}  // namespace Marlix::Testing::vk2scope
