// The RN4's calibration reader over whole and damaged chunk trees: what each chunk gives, the
// defaults where one is missing or short, and the containers it does not read.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "models/rn4/calibrationrn4.h"
#include "models/rn4bench.h"

namespace Marlix::Testing {
namespace {

CalibrationRN4 readBack(const Rn4Tree& tree) {
    // Through the bytes, as the EEPROM gives the tree.
    const std::vector<uint8_t> bytes = tree.bytes();
    const auto parsed = IffChunk::parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The parsed tree and its bytes end with this function, so the calibration must hold its own
    // copies and not point into them.
    return readCalibrationRN4(parsed.get());
}

TEST(Rn4Calibration, WholeTreeGivesEveryValue) {
    const CalibrationRN4 calibration = readBack(Rn4Tree{});
    EXPECT_EQ(calibration.identity.size(), 34u);
    EXPECT_EQ(calibration.maxSampleFrequency, 50e6);
    EXPECT_EQ(calibration.maxStreamSampleFrequency, 5e6);
    // Gains rise and offsets fall with the range, so a shifted index or swapped tables would show:
    // range 3 expects 0x2433 and 0x7CFD.
    for (uint32_t range = 0; range < kRangesRN4; ++range) {
        EXPECT_EQ(calibration.gainValues[range], Rn4Tree::gain(range)) << range;
        EXPECT_EQ(calibration.offsetValues[range], Rn4Tree::offset(range)) << range;
    }
}

// One way to spoil a good tree, and what the reader must still return: the block and stream
// frequency limits, the identity length, and how many leading table values survive.
struct Damage {
    const char* name;
    std::function<void(Rn4Tree&)> apply;
    double block;
    double stream;
    std::size_t identityBytes;
    std::size_t gains;  // leading gain values that come from the tree
    std::size_t offsets;
};

// Two kinds of fallback are kept apart. With an ESCP container present, a missing or short ESFB
// gives 100 MHz and a missing or short ESFS 10 MHz; without that container both are 0. A channel
// container is skipped only if it names another channel, so a missing or short NUM still counts as
// channel 0.
TEST(Rn4Calibration, DamagedTreesKeepTheirDefaults) {
    const Damage cases[] = {
        {"no ESFB", [](Rn4Tree& t) { t.scope->removeChunk(chunkId("ESFB")); }, 100e6, 5e6, 34, 12, 12},
        {"ESFB of 4 bytes", [](Rn4Tree& t) { Rn4Tree::raw(*t.scope, "ESFB", {0, 0, 0x80, 0x3F}); }, 100e6, 5e6, 34,
         12, 12},
        {"ESFS of 7 bytes", [](Rn4Tree& t) { Rn4Tree::raw(*t.scope, "ESFS", std::vector<uint8_t>(7, 0x41)); }, 50e6,
         10e6, 34, 12, 12},
        {"ESFB longer than a double", [](Rn4Tree& t) {
             // The value fills the first 8 of 12 bytes and differs from both the tree's 50 MHz and
             // the 100 MHz default, so only reading those 8 bytes and ignoring the rest gives 20
             // MHz.
             std::vector<uint8_t> bytes(12, 0xEE);
             const double value = 20e6;
             std::memcpy(bytes.data(), &value, 8);
             Rn4Tree::raw(*t.scope, "ESFB", bytes);
         }, 20e6, 5e6, 34, 12, 12},
        {"no ESCP", [](Rn4Tree& t) { t.root->removeChild(t.scope); }, 0, 0, 34, 0, 0},
        {"ESCP as a data chunk", [](Rn4Tree& t) {
             // The container goes first, so that the data chunk is the only ESCP left and its
             // kind, not its id, decides the result.
             t.root->removeChild(t.scope);
             Rn4Tree::raw(*t.root, "ESCP", std::vector<uint8_t>(16, 1));
         }, 0, 0, 34, 0, 0},
        {"no EIDT", [](Rn4Tree& t) { t.root->removeChunk(chunkId("EIDT")); }, 50e6, 5e6, 0, 12, 12},
        {"EIDT of 10 bytes", [](Rn4Tree& t) { Rn4Tree::raw(*t.root, "EIDT", std::vector<uint8_t>(10, 9)); }, 50e6,
         5e6, 10, 12, 12},
        {"no ECHN", [](Rn4Tree& t) { t.scope->removeChild(t.channel); }, 50e6, 5e6, 34, 0, 0},
        {"ECHN of channel 1", [](Rn4Tree& t) { Rn4Tree::number(*t.channel, "NUM ", uint32_t{1}); }, 50e6, 5e6, 34, 0,
         0},
        {"NUM shorter than 4 bytes counts as channel 0",
         [](Rn4Tree& t) { Rn4Tree::raw(*t.channel, "NUM ", {1, 0, 0}); }, 50e6, 5e6, 34, 12, 12},
        {"no NUM", [](Rn4Tree& t) { t.channel->removeChunk(chunkId("NUM ")); }, 50e6, 5e6, 34, 12, 12},
        {"EGAI of 7 bytes", [](Rn4Tree& t) {
             std::vector<uint8_t> bytes(7, 0x44);
             for (uint32_t range = 0; range < 3; ++range) {
                 // Words are stored low byte first, so gain 0x2211 of range 1 becomes 0x11, 0x22.
                 // Three words take 6 bytes; the seventh is half a word and must be dropped,
                 // leaving range 3 at 0.
                 bytes[2 * range] = static_cast<uint8_t>(Rn4Tree::gain(range));
                 bytes[2 * range + 1] = static_cast<uint8_t>(Rn4Tree::gain(range) >> 8);
             }
             Rn4Tree::raw(*t.channel, "EGAI", bytes);
         }, 50e6, 5e6, 34, 3, 12},
        {"EOFF missing", [](Rn4Tree& t) { t.channel->removeChunk(chunkId("EOFF")); }, 50e6, 5e6, 34, 12, 0},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row damages a fresh tree, because apply changes it in place.
        Rn4Tree tree;
        c.apply(tree);
        const CalibrationRN4 calibration = readBack(tree);
        EXPECT_EQ(calibration.maxSampleFrequency, c.block);
        EXPECT_EQ(calibration.maxStreamSampleFrequency, c.stream);
        EXPECT_EQ(calibration.identity.size(), c.identityBytes);
        for (uint32_t range = 0; range < kRangesRN4; ++range) {
            // Ranges past the expected count must read 0, not leftover bytes or a neighbour's
            // value.
            EXPECT_EQ(calibration.gainValues[range], range < c.gains ? Rn4Tree::gain(range) : 0) << range;
            EXPECT_EQ(calibration.offsetValues[range], range < c.offsets ? Rn4Tree::offset(range) : 0) << range;
        }
    }
}

TEST(Rn4Calibration, TablesLongerThanTwelveRangesAndLaterChannelsAreNotRead) {
    Rn4Tree tree;
    // The 20 words replace the tree's twelve gains; the surplus must not spill into the offsets,
    // which are checked below.
    Rn4Tree::words(*tree.channel, "EGAI", std::vector<uint16_t>(20, 0x7777));
    // A second channel-0 container after the first is not the one read.
    IffChunk* second = tree.scope->addContainer(kRiffTag, chunkId("ECHN"));
    // Both containers carry number 0, so only their order can decide. Offsets of 0x1111 in the
    // result would mean the later one had been read.
    Rn4Tree::number(*second, "NUM ", uint32_t{0});
    Rn4Tree::words(*second, "EOFF", std::vector<uint16_t>(12, 0x1111));
    const CalibrationRN4 calibration = readBack(tree);
    for (uint32_t range = 0; range < kRangesRN4; ++range) {
        EXPECT_EQ(calibration.gainValues[range], 0x7777);
        EXPECT_EQ(calibration.offsetValues[range], Rn4Tree::offset(range));
    }
}

TEST(Rn4Calibration, NoTreeGivesZeros) {
    // A null tree is valid input and gives the same zero limits as a tree without ESCP, with an
    // empty identity as well.
    const CalibrationRN4 calibration = readCalibrationRN4(nullptr);
    EXPECT_TRUE(calibration.identity.empty());
    EXPECT_EQ(calibration.maxSampleFrequency, 0.0);
    EXPECT_EQ(calibration.gainValues[0], 0);
}

}  // namespace
}  // namespace Marlix::Testing
