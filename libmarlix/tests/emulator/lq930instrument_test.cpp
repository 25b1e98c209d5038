// The emulated LQ930 driven as the library drives it, written here from the layouts: the 23-byte
// set-up packet, the version registers and the stream of signed words in USB packets, which the
// driver's ring cuts into its blocks. Its time is the test's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator/lq930/lq930instrument.h"
#include "emulator/standinlayout.h"
#include "emulator/streamring.h"

namespace Marlix::Emulator {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes packet(uint8_t mode, uint16_t packetBytes, uint8_t clock, uint32_t dividerMinusOne, uint8_t rangeSet) {
    Bytes p(23, 0);
    p[0] = 0x05;
    p[1] = mode;
    p[2] = static_cast<uint8_t>(packetBytes);
    p[3] = static_cast<uint8_t>(packetBytes >> 8);
    p[4] = clock;
    std::memcpy(&p[5], &dividerMinusOne, 4);
    p[9] = rangeSet;
    return p;
}

std::vector<int16_t> wordsOf(const Bytes& bytes) {
    std::vector<int16_t> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), 2 * words.size());
    return words;
}

TEST(StreamRing, AppendedBytesFillTheBlocksInRingOrder) {
    StreamRing ring(6, 2);
    bool overflow = true;
    EXPECT_EQ(ring.append(Bytes{1, 2, 3, 4}, overflow), 0u);
    EXPECT_FALSE(overflow);
    EXPECT_FALSE(ring.lockNext()) << "a block is handed out only once full";
    EXPECT_EQ(ring.append(Bytes{5, 6, 7, 8, 9, 10, 11, 12}, overflow), 2u);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(ring.append(Bytes{13}, overflow), 0u);
    EXPECT_TRUE(overflow) << "both blocks are filled and none released";
    const auto first = ring.lockNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->length, 6u);
    EXPECT_EQ(Bytes(ring.base() + first->offset, ring.base() + first->offset + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    ring.release(first->index);
    EXPECT_EQ(ring.append(Bytes{21, 22, 23, 24, 25, 26}, overflow), 1u);
    EXPECT_FALSE(overflow);
    const auto second = ring.lockNext();
    ASSERT_TRUE(second);
    EXPECT_EQ(Bytes(ring.base() + second->offset, ring.base() + second->offset + 6),
              (Bytes{7, 8, 9, 10, 11, 12}));
}

class EmulatedLq930Test : public testing::Test {
  protected:
    void SetUp() override {
        lq930.setStreamBytesSink(
            [this](std::span<const uint8_t> bytes) {
                sent.insert(sent.end(), bytes.begin(), bytes.end());
                ++handed;
                return accept;
            },
            [] { return std::size_t{8}; });  // the driver's blocks, a packet of four samples each
    }

    double now = 0.0;
    EmulatedLq930 lq930{[this] { return now; }};
    Bytes sent;
    int handed = 0;
    bool accept = true;
};

TEST_F(EmulatedLq930Test, VersionRegistersHoldTheImagesWords) {
    StandIn::FpgaHeader image;
    image.version0 = 0x0930;
    image.version1 = 0x0001;
    lq930.fpgaConfigured(image);
    uint8_t bytes[4] = {};
    ASSERT_TRUE(lq930.readRegisters(1, bytes));
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 0x0930);
}

TEST_F(EmulatedLq930Test, RefusesWhatItCannotRun) {
    const struct {
        Bytes packet;
        const char* why;
    } cases[] = {
        {packet(0, 512, 0, 1, 0), "the instrument only streams"},
        {packet(1, 512, 2, 1, 0), "no base clock 2"},
        {packet(1, 512, 0, 1, 2), "no range set 2"},
        {packet(1, 511, 0, 1, 0), "USB packets of 511 bytes"},
        {Bytes(22, 5), "a set-up packet of 22 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(lq930.setUp(c.packet));
        EXPECT_EQ(lq930.setUpLog().back().refusal, c.why);
    }
    EXPECT_FALSE(lq930.isPending());
}

// 0 V reads the converter's own offset of the set and clock; samples leave in whole USB packets as
// time passes them, a block of the driver's at a time, and a driver that takes none ends the
// stream.
TEST_F(EmulatedLq930Test, StreamsTheOffsetOfTheSetAndClockInWholePackets) {
    const Lq930BoardModel& board = lq930.board();
    for (const auto& [clock, set] : {std::pair<uint8_t, uint8_t>{0, 0}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(clock) + "/" + std::to_string(set));
        sent.clear();
        handed = 0;
        now = 1.0;
        ASSERT_TRUE(lq930.setUp(packet(1, 8, clock, 9, set)));
        const double rate = kLq930ClockHertz[clock] / 10;
        EXPECT_EQ(lq930.setUpLog().back().reading->sampleFrequency, rate);
        now = 1.0 + 10.5 / rate;  // samples 0 to 10 taken: two packets of four
        EXPECT_TRUE(lq930.advance());
        const std::vector<int16_t> words = wordsOf(sent);
        ASSERT_EQ(words.size(), 8u);
        EXPECT_EQ(handed, 2) << "a packet, as the driver's blocks, at a time";
        const double offset = board.converter(set, clock).offsetCodes;
        for (const int16_t word : words)
            EXPECT_EQ(word, std::nearbyint(offset));
        EXPECT_FALSE(lq930.advance()) << "nothing new";
    }
    accept = false;
    now += 1.0;
    EXPECT_TRUE(lq930.advance());
    EXPECT_FALSE(lq930.isPending());
}

}  // namespace
}  // namespace Marlix::Emulator
