// The emulated VK8's sample memory read out by lane-select word and byte address: the channel the
// word names among the active ones, the start in 16-byte words, the wrap at the channel's end.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/vk8/vk8samplememory.h"

namespace Marlix::Testing::vk8samplememory {
namespace {

using Emulator::Vk8SampleMemory;

std::vector<std::uint16_t> wordsFrom(std::uint16_t first, std::size_t count) {
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = static_cast<std::uint16_t>(first + 0x101 * i);
    return words;
}

TEST(Vk8SampleMemory, ThreeChannelsReadAsFourByChannelIndex) {
    Vk8SampleMemory memory;
    memory.configure({true, true, false, true}, 2);
    const std::uint64_t size = memory.samplesPerChannel();
    EXPECT_EQ(size, Emulator::kVk8MemoryBytes / 8);
    // A record of channel 3 round the memory's end.
    ASSERT_TRUE(memory.write(3, size - 2, wordsFrom(0x1000, 4)));
    ASSERT_TRUE(memory.write(1, 0, wordsFrom(0x2000, 2)));
    EXPECT_FALSE(memory.write(2, 0, wordsFrom(0, 1)));

    // Two 16-bit samples a word: the word of sample size - 2 starts there.
    std::array<std::uint8_t, 8> out{};
    ASSERT_TRUE(memory.readOut(0x7006, static_cast<std::uint32_t>((size - 2) / 2 * 16), out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0x00, 0x10, 0x01, 0x11, 0x02, 0x12, 0x03, 0x13}));
    ASSERT_TRUE(memory.readOut(0x3002, 0, out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 8>{0x00, 0x20, 0x01, 0x21, 0, 0, 0, 0}));
    // Channel 2 is off; the one-channel and pair words name no channel of three.
    EXPECT_FALSE(memory.readOut(0x5004, 0, out));
    EXPECT_FALSE(memory.readOut(0x03F59D10, 0, out));
    EXPECT_FALSE(memory.readOut(0x01019010, 0, out));
    EXPECT_FALSE(memory.readOut(0x7003, 0, out));
}

TEST(Vk8SampleMemory, OneAndTwoChannelsByTheirWords) {
    Vk8SampleMemory memory;
    memory.configure({false, false, true, false}, 1);
    ASSERT_TRUE(memory.write(2, 32, wordsFrom(0xAB00, 3)));
    std::array<std::uint8_t, 4> out{};
    // Sixteen 8-bit samples a word; each sample the word's top byte.
    ASSERT_TRUE(memory.readOut(0x03F59D10, 32, out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0xAB, 0xAC, 0xAD, 0}));

    memory.configure({false, true, false, true}, 1);
    ASSERT_TRUE(memory.write(3, 8, wordsFrom(0x5000, 2)));
    ASSERT_TRUE(memory.readOut(0x0103B032, 16, out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x50, 0x51, 0, 0}));
    // A new measurement finds the memory empty.
    ASSERT_TRUE(memory.readOut(0x01029020, 16, out));
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{}));
    EXPECT_FALSE(memory.readOut(0x01019010, 16, out));
}

}  // namespace
}  // namespace Marlix::Testing::vk8samplememory
