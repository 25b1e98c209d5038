// The emulated VK8's reading of a set-up block against its chips: a four-channel 14-bit block start
// read into its measurement, and each thing the instrument cannot run refused with its reason.
#include "emulator/vk8/vk8setupreading.h"
#include "emulator/vk8/vk8setuplog.h"
#include "emulator/vk8/vk8triggerregisters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Marlix::Emulator::vk8setupreading {
namespace {

using Block = std::vector<uint8_t>;

// Four channels at 14 bits and 1 MHz, 10 000 samples, a rising edge on channel 0 at mid range.
Block fourChannelBlock() {
    // The block starts as all zeros, so a byte not set below is 0. Tests change single bytes by
    // their absolute index.
    Block b(kVk8SetUpBlockSize);
    // These go to bytes 9 to 27: byte 9 is the resolution code, byte 10 the number of active
    // channels and byte 14 the granularity. The last two, 0x55 and 0xAA, are the phase masks; they
    // share no bit and together give 0xFF, so each slot is taken exactly once.
    const Block head{6, 4, 3, 0, 0, 2, 1, 0x63, 0, 0, 0, 1, 0, 0x00, 0x22, 0x44, 0x66, 0x55, 0xAA};
    std::copy(head.begin(), head.end(), b.begin() + 9);
    // Numbers of several bytes have their low byte first: 0x14 * 256 + 0x08 = 5128. In the same
    // way 0x50, 0xC3 below is 0xC350, or 50 000.
    b[38] = 0x08, b[39] = 0x14;  // 5128
    b[42] = 56;
    b[47] = 0x50, b[48] = 0xC3;  // 50 000
    b[51] = 0x27;
    // The first trigger record, from byte 52. Its first three bytes decide the shape, and the
    // codes follow low byte first, so 0x33, 0x73 is the arm code 0x7333. The other channels'
    // records stay zero, which reads as no trigger.
    const Block record{13, 160, 33, 0x33, 0x73, 0x33, 0x73, 0x00, 0x80, 0x00, 0x80};
    std::copy(record.begin(), record.end(), b.begin() + 52);
    return b;
}

// The state of the chips that the block is checked against. The defaults suit fourChannelBlock(),
// with a 200 MHz clock and a 14-bit mode for four channels, so a test changes only what it is
// about. An empty clock or mode means that the converter has none.
struct Chips {
    std::optional<double> clock = 2e8;
    std::optional<Vk8ConverterMode> mode = Vk8ConverterMode{5, 14, 4, 0};
    std::array<uint16_t, 2> selects{0x0810, 0x0204};
    // Each pair is a front end's control word and its offset code. Channel 1 has a different word,
    // which gives it the 0.4 V range where the others have 2 V, so a mix-up of channels shows.
    std::array<Vk8FrontEnd, kVk8Channels> frontEnds{{{0x184A00, 2100}, {0x188800, 2000}, {0x184A00, 1990}, {0x184A00, 2050}}};
    bool member = false;
};

std::optional<Vk8SetUpReading> read(const Block& block, const Chips& chips, std::string& error) {
    return readVk8SetUp({block, chips.clock, chips.mode, chips.selects, chips.frontEnds, chips.member}, error);
}

TEST(Vk8SetUpReading, FourChannelBlockStart) {
    std::string error;
    const auto r = read(fourChannelBlock(), Chips{}, error);
    ASSERT_TRUE(r) << error;
    EXPECT_FALSE(r->stream);
    EXPECT_EQ(r->activeCount, 4U);
    EXPECT_EQ(r->sampleFrequency, 1e6);
    // The 200 MHz clock divided by 200 gives the 1 MHz above.
    EXPECT_EQ(r->decimation, 200U);
    EXPECT_EQ(r->resolutionBits, 14);
    EXPECT_EQ(r->postTriggerGranules, 5128U);
    EXPECT_EQ(r->holdOffGranules, 56U);
    EXPECT_EQ(r->timeOutGranules, 50000U);
    // With four channels each has two converter cores, channel c on 2c and 2c + 1.
    EXPECT_EQ(r->channels[2].lanes, (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(r->channels[1].rangeVolts, 0.4);
    EXPECT_EQ(r->channels[3].offset, 2050);
    EXPECT_EQ(r->triggers[0].shape, Vk8TriggerShape::Rising);
    EXPECT_EQ(r->triggers[0].armCode, 0x7333);
    EXPECT_EQ(r->triggers[0].triggerCode, 0x8000);
    EXPECT_EQ(r->triggers[1].shape, Vk8TriggerShape::None);
}

TEST(Vk8SetUpReading, RefusalsSayWhy) {
    // Each case spoils a valid block or its chips and names a piece of the refusal expected.
    struct Case {
        std::string name;
        std::function<void(Block&, Chips&)> spoil;
        std::string reason;  // a part of the refusal
    };
    // A case that changes several bytes does so to get past the other checks: two channels need
    // granularity 4, and the 12-bit mode needs its own resolution code. For the masks, 0x55 with
    // 0x55 claims slots twice, while 0x55 with 0x2A gives 0x7F and leaves the top slot unclaimed.
    const Case cases[] = {
        {"a block of another length", [](Block& b, Chips&) { b.pop_back(); }, "111 bytes"},
        {"no converter clock", [](Block&, Chips& c) { c.clock.reset(); }, "no clock"},
        {"a clock above the mode's", [](Block&, Chips& c) { c.clock = 5e8; }, "exceeds"},
        {"a converter in no mode", [](Block&, Chips& c) { c.mode.reset(); }, "no mode"},
        {"8-bit code in the 14-bit mode", [](Block& b, Chips&) { b[9] = 0; }, "resolution code 0"},
        {"lanes the mode has not", [](Block& b, Chips&) { b[34] = 0x11; }, "lanes or phases"},
        {"overlapping masks", [](Block& b, Chips&) { b[27] = 0x55; }, "overlap"},
        {"masks that leave slots out", [](Block& b, Chips&) { b[27] = 0x2A; }, "cover"},
        {"a decimation without a divider", [](Block& b, Chips&) { b[20] = 2; }, "no divider"},
        {"a granularity for another count", [](Block& b, Chips&) { b[14] = 4; }, "granularity"},
        {"more channels than the mode serves", [](Block& b, Chips& c) { c.mode = Vk8ConverterMode{4, 12, 2, 1}; b[9] = 3; }, "active channels 4"},
        {"an enabled channel without a range", [](Block&, Chips& c) { c.frontEnds[2].controlWord = 0x600; }, "without a range"},
        {"unknown trigger record bytes", [](Block& b, Chips&) { b[52] = 14; }, "unknown trigger record"},
        {"16-bit samples too fast to average", [](Block& b, Chips&) { b[9] = 14; b[16] = 0; }, "16-bit"},
        {"unknown measure flags", [](Block& b, Chips&) { b[11] = 2; }, "measure flags"},
        {"no channel on an instrument of its own", [](Block& b, Chips&) { b[10] = 0; }, "outside a combination"},
        {"phases of no periods under the smallest divider",
         [](Block& b, Chips&) { b[16] = 0; b[20] = 0; b[21] = 0x0E; b[27] = 0; b[26] = 0xFF; }, "shorter than a converter clock"},
        {"two channels whose phases take another channel's cores",
         [](Block& b, Chips&) { b[10] = 2; b[14] = 4; b[22] = 0x00; b[23] = 0x00; b[24] = 0x22; b[25] = 0x44; }, "core"},
    };
    for (const Case& c : cases) {
        // A fresh block and fresh chips for each case, so that no change carries over into the
        // next.
        Block block = fourChannelBlock();
        Chips chips;
        c.spoil(block, chips);
        std::string error;
        EXPECT_FALSE(read(block, chips, error)) << c.name;
        // The text is checked too, since a block refused for another reason would otherwise pass
        // unnoticed.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// A combination's member with every channel off triggers and completes with the others, or streams
// nothing on their clock.
TEST(Vk8SetUpReading, AMemberTakesASetUpOfNoChannel) {
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "block");
        Block block = fourChannelBlock();
        block[10] = 0;
        // Byte 11 chooses between the two: 4 gives a stream, and the 3 already there gives a
        // block.
        block[11] = stream ? 4 : block[11];
        block[14] = static_cast<uint8_t>(vk8Granularity(0));
        block[20] = 7;  // the divider of 2 on lanes of no channel, decimated by four
        Chips chips;
        // Without this the same count of no channels is refused, as RefusalsSayWhy checks.
        chips.member = true;
        std::string error;
        const auto r = read(block, chips, error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(r->stream, stream);
        EXPECT_EQ(r->activeCount, 0U);
        // The rate still has to be worked out with no channel on, because the member runs along
        // with the others.
        EXPECT_EQ(r->sampleFrequency, 1e6);
        for (const Vk8ChannelReading& channel : r->channels)
            EXPECT_FALSE(channel.enabled);
    }
}

TEST(Vk8SetUpReading, ChannelsFromInputsAndPhases) {
    {
        SCOPED_TRACE("one channel in the one-channel mode takes every core");
        Block b = fourChannelBlock();
        // The granularity goes with the channel count: 8 for one channel, where two have 4 and
        // four have 2. With bytes 16 and 20 at zero nothing is divided, so the rate is the full 1
        // GHz clock.
        b[9] = 0, b[10] = 1, b[14] = 8, b[16] = 0, b[20] = 0, b[21] = 0;
        // Copied over bytes 22 to 37. Each byte names two cores, low half first, so 0x10, 0x32,
        // 0x54, 0x76 runs through cores 0 to 7. The mask 0xFF puts all slots in the first phase
        // and leaves none for the second.
        const Block routing{0x10, 0x32, 0x54, 0x76, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x32, 0x54, 0x76};
        std::copy(routing.begin(), routing.end(), b.begin() + 22);
        Chips chips;
        chips.clock = 1e9;
        chips.mode = Vk8ConverterMode{0, 8, 1, 0};
        // Each byte is 4, the value that stands for channel 2 in the default selects, so all cores
        // are on that input. This is why channel 2 is the enabled one although the block only says
        // that one channel is active.
        chips.selects = {0x0404, 0x0404};
        std::string error;
        const auto r = read(b, chips, error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(r->sampleFrequency, 1e9);
        EXPECT_TRUE(r->channels[2].enabled);
        EXPECT_FALSE(r->channels[0].enabled);
        EXPECT_EQ(r->channels[2].lanes.size(), 8U);
        EXPECT_EQ(r->resolutionBits, 8);
    }
    {
        SCOPED_TRACE("time-qualified records are recognised");
        Block b = fourChannelBlock();
        // Only the three shape bytes change; the codes after them stay as they were.
        b[52] = 1, b[53] = 129, b[54] = 1;
        std::string error;
        const auto r = read(b, Chips{}, error);
        ASSERT_TRUE(r) << error;
        EXPECT_EQ(r->triggers[0].shape, Vk8TriggerShape::TimeQualified);
    }
}

// The synchronisation input's step must not pass the coupling capacitor: through it, the step would
// sag, and every run of samples would first charge the capacitor through a long history.
TEST(Vk8SetUpReading, SynchronisationChannelsAreDirect) {
    Block b = fourChannelBlock();
    // The last byte of the block marks a synchronisation set-up.
    b[111] = 1;
    Chips chips;
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        chips.frontEnds[c] = {0x182600, static_cast<uint16_t>(c % 2 == 0 ? 0 : 4095)};
    std::string error;
    const auto r = read(b, chips, error);
    ASSERT_TRUE(r) << error;
    EXPECT_TRUE(r->combiSync);
    for (std::size_t c = 0; c < kVk8Channels; ++c) {
        EXPECT_TRUE(r->channels[c].enabled) << c;
        EXPECT_EQ(r->channels[c].coupling, Vk8Coupling::DC) << c;
        EXPECT_EQ(r->channels[c].bandwidthIndex, 3U) << c;
    }
}

TEST(Vk8SetUpReading, LogLines) {
    std::string error;
    // The members are initialised in order within this statement, so error is already filled when
    // the assertion prints it. The false makes the line say what=setup; the refused entry below
    // has true and says what=start.
    Vk8SetUpLogEntry setUp{false, 0, read(fourChannelBlock(), Chips{}, error), ""};
    ASSERT_TRUE(setUp.reading) << error;
    EXPECT_EQ(vk8SetUpLogLine(setUp, 0.5),
              "t_s=0.500000 what=setup accepted=1 mode=block bits=14 converter_mode=5 sample_hz=1000000.000000 "
              "channels=1,1,1,1 ranges=2,0.4,2,2 post=5128 holdoff=56 timeout=50000 triggers=rising,none,none,none");
    // A refused entry has no reading, so its line stops after the quoted reason and carries none
    // of the measurement's fields.
    const Vk8SetUpLogEntry refused{true, 2, std::nullopt, "no set-up to start"};
    EXPECT_EQ(vk8SetUpLogLine(refused, 1), "t_s=1.000000 what=start accepted=0 refused=\"no set-up to start\"");
}

}  // namespace
}  // namespace Marlix::Emulator::vk8setupreading
