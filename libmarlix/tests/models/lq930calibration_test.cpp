// The LQ930's calibration reader and raw limits over the emulated instrument's EEPROM trees, and its
// set-up packets as the emulated instrument reads them back.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/iffchunk.h"
#include "emulator/eepromimage.h"
#include "emulator/lq930/lq930board.h"
#include "emulator/lq930/lq930setupreading.h"
#include "hardware/hardware.h"
#include "models/lq930/calibrationlq930.h"
#include "models/lq930/rawlimitslq930.h"
#include "models/lq930/samplefrequencylq930.h"
#include "models/lq930/setuppacketlq930.h"

namespace {

using Marlix::CalibrationLQ930;
using Marlix::Emulator::Lq930CalibrationOptions;
using Marlix::Emulator::Lq930CalibrationVariant;

// The tree the emulated LQ930's EEPROM holds with these options.
std::unique_ptr<Marlix::IffChunk> treeOf(const Lq930CalibrationOptions& options) {
    // The content is turned into bytes and parsed again, so the reader under test sees a tree that
    // went through the same format as the EEPROM's. The serial number is fixed here and checked by
    // the identity test.
    Marlix::Emulator::EepromContent content;
    content.serialNumber = 19001;
    Marlix::Emulator::addLq930Calibration(content, Marlix::Emulator::Lq930BoardModel::standard(), options);
    const std::vector<uint8_t> bytes = Marlix::Emulator::identityTree(content);
    return Marlix::IffChunk::parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The tree is a temporary that is gone once this statement ends, so the calibration must carry its
// own values and no pointers into the tree.
CalibrationLQ930 readWith(const Lq930CalibrationOptions& options) {
    return Marlix::readCalibrationLQ930(treeOf(options).get());
}

TEST(Lq930Calibration, ReadsTheIdentityAndLimitsOfTheEmulatedEeprom) {
    Lq930CalibrationOptions options;
    options.nameSuffix = "X";
    options.maxSampleFrequency = 2e5;
    options.recordLengthMax = 0x200000;
    const CalibrationLQ930 calibration = readWith(options);
    EXPECT_EQ(calibration.serialNumber, 19001u);
    EXPECT_EQ(calibration.calibrationDate, 2024u << 16 | 1u << 8 | 1u);
    EXPECT_EQ(calibration.vendorId, 2u);
    EXPECT_EQ(calibration.nameSuffix, "X");
    EXPECT_EQ(calibration.pcbVersionMajor, 1u);
    EXPECT_EQ(calibration.pcbVersionMinor, 2u);
    EXPECT_EQ(calibration.maxSampleFrequency, 2e5);
    EXPECT_EQ(calibration.maxRecordLength, 0x200000u);
    const auto& board = Marlix::Emulator::Lq930BoardModel::standard();
    // The four words are ordered by clock and then by range set, index = 2 x clock + set. Index 3
    // is set 1 on clock 1 and index 2 is set 0 on clock 1; the last argument of fullScaleCode
    // picks the sign.
    EXPECT_EQ(calibration.dataMin[3], board.fullScaleCode(1, 1, -1));
    EXPECT_EQ(calibration.dataMax[2], board.fullScaleCode(0, 1, 1));

    // Without the chunk the reader falls back to 2, which is also what the emulated EEPROM holds
    // by default. Only the value 9 below proves that a stored id is really read.
    options.vendorId = std::nullopt;
    options.recordLengthMax = 0xFFFFF;
    EXPECT_EQ(readWith(options).vendorId, 2u) << "without \"EVID\"";
    options.vendorId = 9;
    EXPECT_EQ(readWith(options).vendorId, 9u);
}

TEST(Lq930Calibration, EachErrorOfTheTableEndsAsNoCalibration) {
    const struct {
        Lq930CalibrationVariant variant;
        const char* message;  // null: a missing chunk
    } cases[] = {
        {Lq930CalibrationVariant::NoDate, nullptr},
        {Lq930CalibrationVariant::NoSerialNumber, nullptr},
        {Lq930CalibrationVariant::NoModelName, "Invalid model name"},
        {Lq930CalibrationVariant::PcbVersionZero, "Invalid pcbVersion"},
        {Lq930CalibrationVariant::PcbVersionThreeBytes, "Invalid pcbVersion"},
        {Lq930CalibrationVariant::NoScope, "Invalid scope"},
        {Lq930CalibrationVariant::ShortMaxSampleFrequency, "Invalid max sample frequency"},
        {Lq930CalibrationVariant::ShortMaxRecordLength, "Invalid max record length"},
        {Lq930CalibrationVariant::ChannelNumberOne, "Invalid channel number: 1"},
        {Lq930CalibrationVariant::ShortDataMin, "Invalid data min"},
        {Lq930CalibrationVariant::ShortDataMax, "Invalid data max"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        Lq930CalibrationOptions options;
        options.variant = c.variant;
        const auto tree = treeOf(options);
        // The checked reader reports the cause: a runtime_error with a text for a malformed value,
        // EChunkMissing for an absent chunk. The message is compared because the type alone would
        // not tell the malformed cases apart.
        if (c.message != nullptr) {
            try {
                Marlix::readCalibrationLQ930Checked(tree.get());
                ADD_FAILURE() << "read";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        } else {
            EXPECT_THROW(Marlix::readCalibrationLQ930Checked(tree.get()), Marlix::IffChunk::EChunkMissing);
        }
        // The same tree goes through the plain reader, which has to turn either kind of error into
        // ENoCalibration, so its callers need to handle one type only. A null tree ends the same
        // way.
        EXPECT_THROW(Marlix::readCalibrationLQ930(tree.get()), Marlix::AbstractHardware::ENoCalibration);
    }
    EXPECT_THROW(Marlix::readCalibrationLQ930(nullptr), Marlix::AbstractHardware::ENoCalibration);

    Marlix::Emulator::EepromContent otherRoot;
    // The content is otherwise a full LQ930 calibration, so the root id alone must cause the
    // refusal.
    otherRoot.rootId = Marlix::chunkId("EOTH");
    Marlix::Emulator::addLq930Calibration(otherRoot, Marlix::Emulator::Lq930BoardModel::standard());
    const std::vector<uint8_t> bytes = Marlix::Emulator::identityTree(otherRoot);
    const auto tree = Marlix::IffChunk::parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The inner handler checks the text and throws again, because EXPECT_THROW would count a
    // swallowed exception as none.
    EXPECT_THROW(
        try { Marlix::readCalibrationLQ930Checked(tree.get()); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid root");
            throw;
        },
        std::runtime_error);
}

TEST(Lq930Calibration, RawLimitsScaleTheWordsOfTheRangeSetAndClock) {
    Lq930CalibrationOptions options;
    // The four words differ in magnitude, so reading the wrong set or clock gives a wrong limit in
    // the table below.
    options.dataMin = std::array<int16_t, 4>{-30000, -31000, -29000, -32000};
    options.dataMax = std::array<int16_t, 4>{30000, 31500, 29000, 32001};
    const CalibrationLQ930 calibration = readWith(options);
    const struct {
        uint8_t clock;
        // Ranges 0 to 5 use set 0 and scale by volts / 80; ranges 6 to 8 use set 1 and scale by
        // volts / 450. On clock 1, range 0 gives 29000 x 2 / 80 = 725. At the top range of a set
        // the ratio is 1 and the stored words come back unchanged.
        uint32_t range;
        int64_t min;
        int64_t max;
    } cases[] = {
        {0, 0, -750, 750},        // 2 V of 80 V
        {0, 5, -30000, 30000},    // 80 V: the words themselves
        {0, 8, -31000, 31500},    // 450 V of set 1
        {0, 6, -13639, 14139},    // 200 V of set 1: mid 250 -/+ 31250 x 200 / 450
        {1, 0, -725, 725},        // clock 1, set 0
        {1, 8, -32000, 32001},    // clock 1, set 1; mid rounds toward zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clock) + "/" + std::to_string(c.range));
        const Marlix::RawLimitsLQ930 limits = Marlix::rawLimitsLQ930(calibration, c.clock, c.range);
        EXPECT_EQ(limits.min, c.min);
        EXPECT_EQ(limits.max, c.max);
    }
    EXPECT_EQ(Marlix::rawLimitsLQ930(calibration, 0, 0).zero(), 0);
    // Nine ranges and two clocks exist, so 9 and 2 are the first invalid values. They must throw
    // rather than index past the tables.
    EXPECT_THROW(Marlix::rawLimitsLQ930(calibration, 0, 9), std::out_of_range);
    EXPECT_THROW(Marlix::rawLimitsLQ930(calibration, 2, 0), std::out_of_range);
}

// Without "ECHN" the words are the nominal full scale: the limits follow the range instead of
// collapsing to 0, which clipped every code to 0 V.
TEST(Lq930Calibration, WithoutChannelContainerTheLimitsFollowTheRange) {
    Lq930CalibrationOptions options;
    options.variant = Lq930CalibrationVariant::NoChannel;
    const CalibrationLQ930 calibration = readWith(options);
    for (uint8_t clock = 0; clock < 2; ++clock) {
        const Marlix::RawLimitsLQ930 two = Marlix::rawLimitsLQ930(calibration, clock, 0);
        // The nominal word is 32767, so the 2 V range gives 32767 x 2 / 80 = 819.2, rounded to
        // 819. The 450 V range has ratio 1 and returns the word itself.
        EXPECT_EQ(two.min, -819);
        EXPECT_EQ(two.max, 819);
        const Marlix::RawLimitsLQ930 top = Marlix::rawLimitsLQ930(calibration, clock, 8);
        EXPECT_EQ(top.min, -0x7FFF);
        EXPECT_EQ(top.max, 0x7FFF);
    }
}

TEST(Lq930SetUpPacket, TheEmulatedInstrumentReadsBackTheSampleFrequency) {
    const struct {
        double hertz;
        uint8_t clock;
        // The divider is stored least significant byte first and holds the division ratio less
        // one. For 1 Hz, 250 kHz / 250000 gives 249999 = 0x0003D08F. For 50 kHz the tie goes to
        // clock 0 with ratio 5, stored as 4.
        std::array<uint8_t, 4> divider;  // bytes 5 to 8
    } cases[] = {
        {100e3, 1, {1, 0, 0, 0}},
        {125e3, 0, {1, 0, 0, 0}},
        {50e3, 0, {4, 0, 0, 0}},  // 250 kHz / 5 and 200 kHz / 4 tie
        {1.0, 0, {0x8F, 0xD0, 0x03, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hertz);
        // 9 is not a valid clock, so the check below fails if the function does not set its output
        // argument.
        uint8_t clock = 9;
        const uint32_t divider = Marlix::quantizeSampleFrequencyLQ930(c.hertz, clock);
        EXPECT_EQ(clock, c.clock);
        const auto packet = Marlix::setUpPacketLQ930(512, clock, divider, 1);
        // Bytes 2 and 3 carry the packet size 512 as 0x0200, low byte first, and byte 9 the range
        // set. The bytes not listed are zero-initialised, so the comparison also requires the rest
        // of the 23 bytes to be zero.
        std::array<uint8_t, 23> expected{0x05, 0x01, 0x00, 0x02, c.clock, c.divider[0], c.divider[1],
                                         c.divider[2], c.divider[3], 0x01};
        EXPECT_EQ(packet, expected);
        std::string refusal;
        const auto reading = Marlix::Emulator::readLq930SetUp(packet, refusal);
        ASSERT_TRUE(reading) << refusal;
        // Exact equality is fair here because the rates are whole numbers of hertz that divide the
        // clock evenly: 250000 / (4 + 1) is exactly 50000.
        EXPECT_EQ(reading->sampleFrequency, c.hertz);
        EXPECT_EQ(reading->rangeSet, 1);
        EXPECT_EQ(reading->packetBytes, 512);
    }
}

}  // namespace
