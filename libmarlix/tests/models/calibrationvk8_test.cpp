// The VK8's calibration reader over the emulated board's EEPROM trees: what each chunk gives, the
// defaults of the optional ones, and the trees it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "emulator/vk8/vk8calibration.h"
#include "hardware/hardware.h"
#include "models/vk8/calibrationvk8.h"

namespace Marlix::Testing {
namespace {

using Emulator::Vk8CalibrationOptions;
using Emulator::Vk8CalibrationVariant;

// The identity values are fixed here and the analogue data comes from a default Vk8AnalogueModel.
// Tests build their own default model for the expected values, so the two must stay the same.
Emulator::EepromContent contentOf(const Vk8CalibrationOptions& options) {
    Emulator::EepromContent content;
    content.serialNumber = 28001;
    content.calibrationYear = 2026;
    content.calibrationMonth = 3;
    content.calibrationDay = 9;
    Emulator::addVk8Calibration(content, Emulator::Vk8AnalogueModel{}, options);
    return content;
}

// Builds the tree, turns it into bytes, parses these and hands the root chunk to the reader.
// Exceptions from the reader pass through to the caller, which the refusal test relies on.
CalibrationVK8 readBack(const Vk8CalibrationOptions& options = {}) {
    // Through the bytes, as the EEPROM gives the tree.
    const std::vector<uint8_t> bytes = Emulator::identityTree(contentOf(options));
    const auto parsed = IffChunk::parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return readCalibrationVK8(parsed.get());
}

// Changes only the variant and leaves the other options at their defaults, so a test sees the
// effect of that one deviation.
Vk8CalibrationOptions variant(Vk8CalibrationVariant v) {
    Vk8CalibrationOptions options;
    options.variant = v;
    return options;
}

TEST(Vk8Calibration, WholeTreeGivesIdentityLimitsAndChannels) {
    Vk8CalibrationOptions options;
    options.nameSuffix = "Bay";
    const CalibrationVK8 calibration = readBack(options);
    EXPECT_EQ(calibration.serialNumber, 28001u);
    // The date is packed with the year in the upper 16 bits, then a byte each for month and day: 9
    // March 2026 is 0x07EA0309.
    EXPECT_EQ(calibration.calibrationDate, 2026u << 16 | 3u << 8 | 9u);
    EXPECT_EQ(calibration.vendorId, Emulator::kEmulatedVendorId);
    EXPECT_EQ(calibration.ewarValue, 1);
    EXPECT_EQ(calibration.nameSuffix, "Bay");
    EXPECT_EQ(calibration.pcbVersionMajor, 2);
    EXPECT_EQ(calibration.pcbVersionMinor, 0);
    EXPECT_EQ(calibration.maxSampleFrequencies, (std::array<double, 6>{1e9, 5e8, 2e8, 5e8, 2e8, 1e8}));
    // Neither stated: the defaults.
    EXPECT_EQ(calibration.streamRateLimit, 4e8);
    EXPECT_EQ(calibration.blockRecordLengthMax, 256000000u);
    EXPECT_TRUE(calibration.hasOhmData);

    // A second default model, equal to the one contentOf() wrote into the tree.
    const Emulator::Vk8AnalogueModel model;
    for (std::size_t c = 0; c < kChannelsVK8; ++c) {
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_EQ(calibration.bandwidth(c, b), model.bandwidths[c][b]) << c << " " << b;
        EXPECT_TRUE(calibration.hasSafeGround(c));
        // Only the even channels have the connection test in the emulated tree. The channel number
        // test below uses this difference to tell whose container was read.
        EXPECT_EQ(calibration.hasConnectionTest(c), c % 2 == 0);
        // Mode 0, widest bandwidth, widest range: the model's gain on the ideal count.
        EXPECT_EQ(calibration.widestCodeCount(c), std::lround(model.gain(c, 8, 3, 0) * 120)) << c;
        // The value is copied out with memcpy because the record is a plain run of bytes, with
        // this 16-bit field at offset 12.
        std::uint16_t low = 0;
        std::memcpy(&low, calibration.ohmRecords[c].data() + 12, 2);
        EXPECT_EQ(low, model.ohm.codeLow);
    }
}

TEST(Vk8Calibration, StatedLimitsReplaceTheDefaults) {
    Vk8CalibrationOptions options;
    options.streamRateLimit = 1e8;
    options.recordLengthMax = 64000000;
    const CalibrationVK8 calibration = readBack(options);
    EXPECT_EQ(calibration.streamRateLimit, 1e8);
    EXPECT_EQ(calibration.blockRecordLengthMax, 64000000u);
}

// A tree without scope data is still accepted and gives its serial number. The limits are zero and
// not 4e8 and 256000000, so those defaults apply only where scope data is present.
TEST(Vk8Calibration, WithoutScopeDataTheLimitsStayZeroAndNoChannelIsCalibrated) {
    const CalibrationVK8 calibration = readBack(variant(Vk8CalibrationVariant::NoScope));
    EXPECT_EQ(calibration.serialNumber, 28001u);
    EXPECT_EQ(calibration.streamRateLimit, 0);
    EXPECT_EQ(calibration.blockRecordLengthMax, 0u);
    EXPECT_EQ(calibration.maxSampleFrequencies, (std::array<double, 6>{}));
    EXPECT_FALSE(calibration.hasOhmData);
    EXPECT_EQ(calibration.bandwidth(0, 3), 0.0f);
}

TEST(Vk8Calibration, ChannelContainersGoWhereTheirNumberSays) {
    const Emulator::Vk8AnalogueModel model;
    // The last container says 4: no such channel, so channel 3 stays uncalibrated.
    const CalibrationVK8 four = readBack(variant(Vk8CalibrationVariant::ChannelNumberFour));
    EXPECT_EQ(four.bandwidth(3, 0), 0.0f);
    EXPECT_FALSE(four.hasSafeGround(3));
    EXPECT_EQ(four.bandwidth(2, 0), model.bandwidths[2][0]);
    // Without a number the container is channel 0's and replaces what channel 0 read first.
    const CalibrationVK8 unnumbered = readBack(variant(Vk8CalibrationVariant::ChannelWithoutNumber));
    EXPECT_EQ(unnumbered.bandwidth(0, 0), model.bandwidths[3][0]);
    // Channel 0 had the connection test from its own container. Losing it shows that the later
    // container replaces the flags too and is not merged with the first.
    EXPECT_EQ(unnumbered.hasConnectionTest(0), false);
    // The container that would have filled channel 3 went to channel 0, so channel 3 has nothing.
    EXPECT_EQ(unnumbered.bandwidth(3, 0), 0.0f);
    // No containers at all: nothing with resistance, no bandwidths.
    const CalibrationVK8 none = readBack(variant(Vk8CalibrationVariant::NoChannels));
    EXPECT_FALSE(none.hasOhmData);
    EXPECT_EQ(none.bandwidth(0, 0), 0.0f);
}

TEST(Vk8Calibration, UnusableTreesAreRefusedAsNoCalibration) {
    struct Case {
        const char* name;
        Vk8CalibrationOptions options;
    };
    // Both parts have to be set, since the version is 2.0 unless the options say otherwise.
    Vk8CalibrationOptions pcbZero;
    pcbZero.pcbVersionMajor = 0;
    pcbZero.pcbVersionMinor = 0;
    const Case cases[] = {
        {"PCBV of 3 bytes leaves the version 0.0", variant(Vk8CalibrationVariant::PcbVersionThreeBytes)},
        {"PCBV of 0.0", pcbZero},
        {"AMFM of 40 bytes", variant(Vk8CalibrationVariant::ShortMaxSampleFrequencies)},
        {"BRGA of 119 bytes", variant(Vk8CalibrationVariant::ShortFineGains)},
        {"ECHN without EOHM", variant(Vk8CalibrationVariant::NoOhm)},
    };
    // The name is printed on failure, as every case expects the same exception type.
    for (const Case& c : cases)
        EXPECT_THROW(readBack(c.options), AbstractHardware::ENoCalibration) << c.name;

    // This tree is complete apart from its root identifier, so the refusal can only come from
    // that. It is built by hand because the calibration options have no field for the root.
    Emulator::EepromContent otherRoot = contentOf({});
    otherRoot.rootId = chunkId("EINX");
    const std::vector<uint8_t> bytes = Emulator::identityTree(otherRoot);
    const auto parsed = IffChunk::parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_THROW(readCalibrationVK8(parsed.get()), AbstractHardware::ENoCalibration);
    // A missing tree is reported with the same exception as an unusable one, so callers need a
    // single handler.
    EXPECT_THROW(readCalibrationVK8(nullptr), AbstractHardware::ENoCalibration);
}

TEST(Vk8Calibration, APcbVersionOfOnePointZeroIsReadForTheFactoryToJudge) {
    Vk8CalibrationOptions options;
    // The minor part stays at its default of 0, which makes the version 1.0. The reader refuses
    // 0.0 but passes this one on.
    options.pcbVersionMajor = 1;
    const CalibrationVK8 calibration = readBack(options);
    EXPECT_EQ(calibration.pcbVersionMajor, 1);
    EXPECT_EQ(calibration.pcbVersionMinor, 0);
}

}  // namespace
}  // namespace Marlix::Testing
