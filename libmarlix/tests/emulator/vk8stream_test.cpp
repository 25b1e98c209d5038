// The emulated VK8's stream: the channel order its eight slots give, and the transfers it sends in
// that order, each channel's slots carrying its successive samples, until one is refused; in a
// combination, never ahead of the other members' streams.
#include "emulator/vk8/vk8stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/byteorder.h"

namespace Marlix::Emulator::vk8stream {
namespace {

// Channels on the converter cores of the four-channel modes: channel c on cores 2c and 2c + 1.
Vk8SetUpReading readingOf(std::vector<uint8_t> active, std::array<uint8_t, 8> slotCores) {
    Vk8SetUpReading reading;
    reading.stream = true;
    reading.activeCount = static_cast<uint32_t>(active.size());
    for (const uint8_t c : active) {
        reading.channels[c].enabled = true;
        reading.channels[c].lanes = {2U * c, 2U * c + 1};
    }
    reading.slotCores = slotCores;
    return reading;
}

TEST(Vk8StreamSlots, OrderOfTheSentSlotsOrWhyNone) {
    struct Case {
        const char* name;
        std::vector<uint8_t> active;
        std::array<uint8_t, 8> cores;
        std::vector<uint8_t> channels;  // empty: refused
        const char* reason;
    };
    const Case cases[] = {
        {"four interleaved", {0, 1, 2, 3}, {0, 2, 4, 6, 1, 3, 5, 7}, {0, 1, 2, 3, 0, 1, 2, 3}, ""},
        {"four in the block's order", {0, 1, 2, 3}, {0, 0, 2, 2, 4, 4, 6, 6}, {0, 0, 1, 1, 2, 2, 3, 3}, ""},
        {"three, the fourth's slots last", {0, 1, 3}, {0, 2, 6, 1, 3, 7, 4, 5}, {0, 1, 3, 0, 1, 3}, ""},
        {"three, a slot of the fourth sent", {0, 1, 3}, {0, 2, 4, 1, 3, 7, 6, 5}, {}, "core 4 of no active channel"},
        {"two interleaved", {1, 2}, {2, 4, 3, 5, 2, 4, 3, 5}, {1, 2, 1, 2, 1, 2, 1, 2}, ""},
        {"two unequal", {1, 2}, {2, 4, 3, 3, 2, 4, 3, 5}, {}, "unequal shares"},
        {"one", {2}, {4, 5, 4, 5, 4, 5, 4, 5}, {2, 2, 2, 2, 2, 2, 2, 2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto channels = vk8StreamSlots(readingOf(c.active, c.cores), error);
        if (c.channels.empty()) {
            EXPECT_FALSE(channels);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        } else {
            ASSERT_TRUE(channels) << error;
            EXPECT_EQ(*channels, c.channels);
        }
    }
}

// Two channels on slowly opposite ramps at 1 kHz, 14 bits, transfers of eight samples.
class Vk8StreamTransfers : public testing::Test {
  protected:
    void SetUp() override {
        plan.reading = readingOf({0, 3}, {0, 6, 1, 7, 0, 6, 1, 7});
        plan.reading.resolutionBits = 14;
        plan.reading.sampleFrequency = 1e3;
        plan.reading.transferSamples = 8;
        plan.startTime = 2.0;
        for (const uint8_t c : {0, 3}) {
            InputStageSettings& stage = plan.stages[c];
            stage.rangeVolts = 2.0;
            stage.sampleFrequency = 1e3;
            stage.resolutionBits = 14;
            stage.codes = {0, 8192, 16383};
            const double slope = c == 0 ? 1e-3 : -1e-3;
            plan.inputs[c].volts = [slope](int64_t sample) { return slope * static_cast<double>(sample); };
        }
    }

    // The word that channel c's stage gives for sample i.
    uint16_t wordOf(uint8_t c, uint64_t i) const {
        InputStage stage(plan.stages[c]);
        return stage.next(i, plan.inputs[c].volts(static_cast<int64_t>(i)));
    }

    Vk8AcquisitionPlan plan;
    Vk8Stream stream;
    std::vector<std::vector<uint8_t>> sent;
    Vk8Stream::Send keep = [this](std::span<const uint8_t> transfer) {
        sent.emplace_back(transfer.begin(), transfer.end());
        return true;
    };
};

TEST_F(Vk8StreamTransfers, WholeTransfersInTheSlotsOrder) {
    std::string error;
    ASSERT_TRUE(stream.start(plan, error)) << error;
    EXPECT_EQ(stream.advance(1.9, keep).transfers, 0U) << "nothing before the start";
    // 11 samples a channel by then: two cycles of four, two transfers of 16 bytes.
    EXPECT_EQ(stream.advance(2.0105, keep).transfers, 2U);
    ASSERT_EQ(sent.size(), 2U);
    for (std::size_t t = 0; t < sent.size(); ++t) {
        ASSERT_EQ(sent[t].size(), 16U);
        for (std::size_t k = 0; k < 8; ++k) {
            const uint64_t sample = 4 * t + k / 2;
            const uint8_t channel = k % 2 == 0 ? 0 : 3;
            EXPECT_EQ(readLE16(std::span<const uint8_t>(sent[t]).subspan(2 * k, 2)), wordOf(channel, sample))
                << "transfer " << t << " item " << k;
        }
    }
    EXPECT_EQ(stream.advance(2.0105, keep).transfers, 0U) << "each sample once";
}

TEST_F(Vk8StreamTransfers, RefusedTransferEndsTheStreamAndBadSizesAreRefused) {
    std::string error;
    ASSERT_TRUE(stream.start(plan, error)) << error;
    const Vk8StreamProgress refused = stream.advance(2.1, [](std::span<const uint8_t>) { return false; });
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.transfers, 0U);
    EXPECT_FALSE(stream.running());
    EXPECT_EQ(stream.advance(2.2, keep).transfers, 0U);

    for (const uint32_t samples : {0U, 0x6001U}) {
        plan.reading.transferSamples = samples;
        EXPECT_FALSE(stream.start(plan, error)) << samples;
        EXPECT_NE(error.find("transfer"), std::string::npos) << error;
    }
}

class Member final : public CombinationMember {
  public:
    CombinationFamily family() const override { return CombinationFamily::vk8; }
    void joinCombination(const std::shared_ptr<CombinationLink>&) override {}
    void clockArrives(std::optional<double>) override {}
};

// A member that works out its samples slower than its clock runs holds the others back: the chain's
// members sample on one clock, and one that ran ahead would fill its ring while the reader waits for
// the slow one's blocks.
TEST_F(Vk8StreamTransfers, InACombinationSendsNothingAheadOfTheOtherMembers) {
    const auto self = std::make_shared<Member>();
    const auto partner = std::make_shared<Member>();
    const auto link =
        std::make_shared<CombinationLink>(std::vector<std::shared_ptr<CombinationMember>>{self, partner});
    plan.streamPace = streamPaceOn(link, *self, 1);
    const CombinationStreamPace other = streamPaceOn(link, *partner, 1);
    std::string error;
    ASSERT_TRUE(stream.start(plan, error)) << error;
    // 41 samples a channel are due, ten transfers of four; the partner has handed on none.
    EXPECT_EQ(stream.advance(2.0405, keep).transfers, 1U);
    EXPECT_EQ(stream.advance(2.0405, keep).transfers, 0U) << "held while the partner has not caught up";
    other.reached(0.004);
    EXPECT_EQ(stream.advance(2.0405, keep).transfers, 1U) << "one more once it reached the first one's end";
    // The partner's next start's stream holds this start's back no more.
    const CombinationStreamPace later = streamPaceOn(link, *partner, 2);
    EXPECT_EQ(stream.advance(2.0405, keep).transfers, 8U);
    ASSERT_EQ(sent.size(), 10U);
    for (std::size_t t = 0; t < sent.size(); ++t)
        EXPECT_EQ(readLE16(std::span<const uint8_t>(sent[t]).first(2)), wordOf(0, 4 * t)) << "transfer " << t;
    // A stream that stops where it got to holds the others of its start there, so that they do not
    // hand on at once what it held back; one that never handed on anything holds nothing back.
    stream.stop();
    EXPECT_EQ(link->othersStreamed(*partner, 1), 0.040);
    later.leaves();
    EXPECT_FALSE(link->othersStreamed(*self, 2));
}

}  // namespace
}  // namespace Marlix::Emulator::vk8stream
