// The VK7 oscilloscope's capability record from its calibration and its USB connection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "models/vk7/fpgaversionvk7.h"
#include "models/vk7/oscilloscopeinfovk7.h"
#include "models/vk7/temperaturevk7.h"
#include "models/vk7generatorbench.h"

namespace Marlix::Testing {
namespace {

// Builds a record the way the tests need it. The record keeps the ohmRanges pointer itself, so the
// caller's list has to outlive the returned record; null means an instrument without the
// resistance option. The two channel records are added first because the fill writes into existing
// ones.
OscilloscopeInfo infoFor(const OscilloscopeCalibrationVK7& calibration, const UsbLimitsVK7& usb,
                         const std::vector<double>* ohmRanges = nullptr, bool connectionTest = false) {
    OscilloscopeInfo info;
    info.channels.push_back(std::make_unique<OscilloscopeChannelInfo>());
    info.channels.push_back(std::make_unique<OscilloscopeChannelInfo>());
    fillOscilloscopeInfoVK7(info, calibration, usb, ohmRanges, connectionTest);
    return info;
}

// The limits of the emulated instrument's 512-byte packets.
UsbLimitsVK7 benchLimits() {
    Vk7GeneratorBench bench;
    return {bench.transport->driverInfoValue(), bench.transport->nominalTransferRate()};
}

TEST(OscilloscopeInfoVK7, SampleFrequenciesFollowTheCalibratedLimits) {
    const UsbLimitsVK7 usb = benchLimits();
    // The expected stream rates hold only if the calibration is the limit and not the connection,
    // so a slower bench must stop the test here.
    ASSERT_GE(usb.nominalTransferRate, 4e7);
    struct Case {
        std::string name;
        std::vector<double> esfm;  // empty: none
        double drms;               // 0: none
        // One entry per resolution, in the order 8, 12, 14 and 16 bits.
        std::vector<double> block, stream;
        double streamRate;
    };
    // Block mode takes the first calibrated limit at 8 and 12 bits, the third at 14 bits and a
    // sixteenth of the third at 16 bits: 80 MHz / 16 = 5 MHz. A stream sample takes one byte at 8
    // bits and two above, so 4e7 bytes per second allow 40 MHz or 20 MHz. The 16-bit stream is
    // also held to its block limit, hence 6.25 MHz, but 5 MHz once the rate falls to 1e7.
    const std::vector<Case> cases{
        {"defaults", {}, 0, {500e6, 500e6, 100e6, 6.25e6}, {4e7, 2e7, 2e7, 6.25e6}, 4e7},
        {"ESFM", {400e6, 150e6, 80e6}, 0, {400e6, 400e6, 80e6, 5e6}, {4e7, 2e7, 2e7, 5e6}, 4e7},
        {"DRMS", {}, 1e7, {500e6, 500e6, 100e6, 6.25e6}, {1e7, 5e6, 5e6, 5e6}, 1e7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OscilloscopeCalibrationVK7 calibration;
        if (!c.esfm.empty())
            std::copy(c.esfm.begin(), c.esfm.end(), calibration.maxSampleFrequencies.begin());
        if (c.drms > 0)
            calibration.streamRateLimit = c.drms;
        const auto info = infoFor(calibration, usb);
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeBlock], c.block);
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeStream], c.stream);
        EXPECT_EQ(info.streamDataRateMax, c.streamRate);
        // The lowest frequency is 100 MHz over the largest 32-bit divider, 100e6 / 4294967295,
        // whatever the mode, resolution or calibration.
        for (const auto& list : info.sampleFrequencyMin)
            EXPECT_EQ(list, std::vector<double>(4, 0.023283064370807974));
    }
    // A slow connection limits the stream below the calibrated rate.
    const auto slow = infoFor(OscilloscopeCalibrationVK7{}, {usb.driverInfoValue, 1e7});
    EXPECT_EQ(slow.streamDataRateMax, 1e7);
    // Index 1 is 12 bits, where two bytes per sample halve the 1e7 bytes per second.
    EXPECT_EQ(slow.sampleFrequencyMax[kMeasureModeStream][1], 5e6);
}

TEST(OscilloscopeInfoVK7, RecordLengthsAndSegments) {
    struct Case {
        uint32_t rlmb;
        uint64_t recordLengthMax;
        uint32_t segments;
    };
    // 0x3FFFC00 is 67107840 samples and 0x1000000 is 16777216; with the smaller memory the segment
    // count drops to 1.
    for (const Case c : {Case{0x3FFFC00, 67107840, 1024}, Case{0x1000000, 16777216, 1}}) {
        OscilloscopeCalibrationVK7 calibration;
        calibration.blockRecordLengthMax = c.rlmb;
        // An odd driver value shows the rounding of the stream length: 1000001 halved gives
        // 500000.
        const auto info = infoFor(calibration, {1000001, 4e7});
        EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], c.recordLengthMax);
        EXPECT_EQ(info.recordLengthMax[kMeasureModeStream], 500000u);
        EXPECT_EQ(info.segmentCountMax, c.segments);
        // The hold-off limit does not follow the calibrated record length; both cases expect the
        // same number.
        EXPECT_EQ(info.triggerHoldOffCountMax, 0x3FFFC00u);
    }
}

TEST(OscilloscopeInfoVK7, TriggerInputsAndChannels) {
    const auto info = infoFor(OscilloscopeCalibrationVK7{}, {0, 4e7});
    EXPECT_EQ(info.measureModes, 3u);
    EXPECT_EQ(info.resolutions, (std::vector<uint8_t>{8, 12, 14, 16}));
    EXPECT_EQ(info.resolutionEnhanced, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(info.clockSources, 3u);
    EXPECT_EQ(info.clockOutputs, 5u);
    EXPECT_EQ(info.clockSourceFrequencies, (std::vector<double>{10e6, 16.369e6}));
    EXPECT_EQ(info.clockOutputFrequencies, (std::vector<double>{10e6, 16.369e6}));

    struct Input {
        uint32_t id;
        std::string name;
        uint64_t kinds;
    };
    // The inputs are compared by index, so their order is part of the expectation.
    const std::vector<Input> inputs{{0x300100, "EXT 1", 3},           {0x300200, "EXT 2", 3},
                                    {0x300300, "EXT 3", 3},           {0x200000, "Generator start", 0},
                                    {0x200001, "Generator stop", 0}, {0x200002, "Generator new period", 0}};
    // Guards the loop below, which indexes the record's list with the size of the expected one.
    ASSERT_EQ(info.triggerInputs.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(info.triggerInputs[i]->id, inputs[i].id);
        EXPECT_EQ(info.triggerInputs[i]->name, inputs[i].name);
        EXPECT_EQ(info.triggerInputs[i]->kinds, inputs[i].kinds);
    }
    EXPECT_TRUE(info.triggerOutputs.empty());

    const std::vector<double> volts{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
    const std::vector<double> bandwidths[2]{{250e6}, {100e6}};
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const auto& channel = *info.channels[c];
        EXPECT_EQ(channel.bandwidths, bandwidths[c]);
        EXPECT_EQ(channel.connectorType, 1u);
        EXPECT_EQ(channel.couplings, 3u);
        EXPECT_FALSE(channel.isDifferential);
        EXPECT_FALSE(channel.hasSafeGround);
        EXPECT_EQ(channel.impedance, 1e6);
        ASSERT_NE(channel.ranges[0], nullptr);
        EXPECT_EQ(*channel.ranges[0], volts);
        // Compares pointers: both voltage couplings refer to one shared list and not to equal
        // copies.
        EXPECT_EQ(channel.ranges[1], channel.ranges[0]);
        EXPECT_EQ(channel.ranges[kCouplingResistance], nullptr);
        // Bits 0 to 8 are set, so nine trigger kinds exist; the condition table has 13 slots, and
        // slots 9 to 12 stay zero.
        EXPECT_EQ(channel.triggerKinds, 0x1FFu);
        EXPECT_EQ(channel.triggerConditions, (std::array<uint32_t, 13>{0, 0, 5, 5, 0, 7, 7, 6, 6, 0, 0, 0, 0}));
        EXPECT_FALSE(channel.hasConnectionTest);
    }
}

TEST(OscilloscopeInfoVK7, ResistanceOptionAddsItsRanges) {
    struct Case {
        uint16_t level;
        std::size_t count;
        double last;
    };
    // Levels 2 and 3 have the same 14 ranges up to 2 megohms, level 1 ends after ten at 100
    // kilohms.
    for (const Case c : {Case{1, 10, 100000}, Case{2, 14, 2e6}, Case{3, 14, 2e6}}) {
        SCOPED_TRACE(c.level);
        const auto ohms = ohmRangesVK7(c.level);
        ASSERT_EQ(ohms.size(), c.count);
        EXPECT_EQ(ohms.front(), 100);
        EXPECT_EQ(ohms.back(), c.last);
        const auto info = infoFor(OscilloscopeCalibrationVK7{}, {0, 4e7}, &ohms, true);
        for (const auto& channel : info.channels) {
            // The option adds bit 0x10 to the voltage couplings 3.
            EXPECT_EQ(channel->couplings, 0x13u);
            // Both channels must point at the caller's own list.
            EXPECT_EQ(channel->ranges[kCouplingResistance], &ohms);
            EXPECT_TRUE(channel->hasConnectionTest);
        }
    }
    EXPECT_TRUE(ohmRangesVK7(0).empty());
}

TEST(OscilloscopeInfoVK7, VerificationBlockHoldsTheLimitsAndExtraSamples) {
    OscilloscopeCalibrationVK7 calibration;
    calibration.maxSampleFrequencies = {400e6, 150e6, 80e6};
    VerificationDataVK7 data;
    fillVerificationDataVK7(data, calibration, false);
    // Three doubles and a 32-bit count make 24 + 4 = 28 bytes, so the block has no padding; its
    // accessors work on this fixed layout.
    ASSERT_EQ(VerificationDataVK7::size(), 28u);
    EXPECT_EQ(data.sampleFrequencyMax(), 400e6);
    EXPECT_EQ(data.sampleFrequencyMaxTwoChannels(), 150e6);
    EXPECT_EQ(data.sampleFrequencyMax14Bit(), 80e6);
    EXPECT_EQ(data.extraMemorySamples(), 248u);
    // Switching the combi mode replaces the extra sample count, 248 or 398, and must leave the
    // calibrated frequency alone. Switching back restores 248.
    setCombiModeVerificationVK7(data, true);
    EXPECT_EQ(data.extraMemorySamples(), 398u);
    EXPECT_EQ(data.sampleFrequencyMax(), 400e6);
    setCombiModeVerificationVK7(data, false);
    EXPECT_EQ(data.extraMemorySamples(), 248u);
}

TEST(FpgaRegistersVK7, TemperatureAndVersionFromTheFpga) {
    Vk7GeneratorBench bench;
    // The negative value checks the sign, and the fractions are exact in binary, so the comparison
    // allows no conversion loss.
    for (const double celsius : {25.0, -12.5, 35.25}) {
        bench.vk7->setTemperature(celsius);
        EXPECT_DOUBLE_EQ(readTemperatureVK7(*bench.fx2), celsius);
    }
    uint8_t low = 0;
    // The expected byte is read straight from register 21, so the test does not depend on a
    // certain version number.
    ASSERT_TRUE(bench.fx2->readFpga8(21, &low));
    EXPECT_EQ(readFpgaVersionLow(*bench.fx2), low);
}

}  // namespace
}  // namespace Marlix::Testing
