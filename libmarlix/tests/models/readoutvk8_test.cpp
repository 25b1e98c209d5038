// Where a VK8 block record lies in the shared sample memory and how one channel comes back: the
// lane-select words, the word address and skip, the transfer size and the read-out command.
#include <gtest/gtest.h>

#include <vector>

#include "models/vk8/readoutvk8.h"
#include "models/vk8/startsetupvk8.h"

namespace Marlix::Testing::readoutvk8 {
namespace {

TEST(ReadOutVK8, ThreeChannelsShareTheMemoryAsFour) {
    EXPECT_EQ(sampleMemorySizeVK8(3, 1), 33554432U);
    EXPECT_EQ(sampleMemorySizeVK8(3, 1), sampleMemorySizeVK8(4, 1));
    EXPECT_EQ(sampleMemorySizeVK8(1, 0), 0x10000000U);
    EXPECT_EQ(sampleMemorySizeVK8(2, 2), 0x10000000U / 4);
    EXPECT_EQ(sampleMemorySizeVK8(0, 1), 0U);

    const auto plan = readOutPlanVK8({3, 2, 0, 10000, 0, 0});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->memorySamples, 0x10000000U / 8);
    // Channels 0, 1 and 2 enabled: the four-channel words by channel index.
    const std::vector<std::uint32_t> lanes{laneSelectVK8(3, 0, 0, 2), laneSelectVK8(3, 1, 1, 2),
                                           laneSelectVK8(3, 2, 2, 2)};
    EXPECT_EQ(lanes, (std::vector<std::uint32_t>{0x1000, 0x3002, 0x5004}));
    EXPECT_EQ(laneSelectVK8(3, 2, 3, 2), 0x7006U);
    EXPECT_EQ(laneSelectVK8(4, 3, 3, 1), 0x7003U);
}

TEST(ReadOutVK8, LaneWordsOfOneAndTwoChannelsGoByPosition) {
    EXPECT_EQ(laneSelectVK8(1, 0, 2, 1), 0x03F59D10U);
    EXPECT_EQ(laneSelectVK8(1, 0, 3, 2), 0x03F59D10U);
    EXPECT_EQ(laneSelectVK8(2, 0, 1, 2), 0x01019010U);
    EXPECT_EQ(laneSelectVK8(2, 1, 3, 2), 0x0103D034U);
    EXPECT_EQ(laneSelectVK8(2, 0, 0, 1), 0x01029020U);
    EXPECT_EQ(laneSelectVK8(2, 1, 2, 1), 0x0103B032U);
}

TEST(ReadOutVK8, FirstSampleGivesWordAddressAndSkip) {
    constexpr std::uint64_t kOneByteMemory = 0x10000000;
    struct Case {
        ReadOutRequestVK8 request;
        std::uint32_t byteAddress;
        std::uint32_t skipBytes;
        std::uint32_t transferBytes;
    };
    const Case cases[] = {
        // 10 000 16-bit samples: whole packets of 20 000 bytes and two more.
        {{4, 2, 0, 10000, 0, 0}, 0, 0, 21504},
        // Four channels of 16 bits: two samples per 16-byte word.
        {{4, 1, 0, 100, 100, 30}, 35 * 16, 0, 2048},
        {{4, 1, 1, 100, 100, 30}, 35 * 16, 2, 2048},
        // One channel of 8 bits: sixteen samples per word.
        {{1, 0, 7, 1024, 30, 0}, 32, 5, 3072},
        // Two channels of 16 bits: four samples per word.
        {{2, 3, 0, 1023, 9, 0}, 32, 2, 2048 + 1024},
        // Pre-samples beyond the trigger address wrap to the memory's end.
        {{1, 0, 0, 16, 10, 20}, static_cast<std::uint32_t>((kOneByteMemory - 10) / 16 * 16),
         static_cast<std::uint32_t>((kOneByteMemory - 10) % 16), 2048},
        // ... and so does a start past its end.
        {{1, 0, kOneByteMemory + 3, 16, 0, 0}, 0, 3, 2048},
    };
    for (const Case& c : cases) {
        const auto plan = readOutPlanVK8(c.request);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->byteAddress, c.byteAddress) << c.request.start << " " << c.request.count;
        EXPECT_EQ(plan->skipBytes, c.skipBytes) << c.request.start << " " << c.request.count;
        EXPECT_EQ(plan->transferBytes, c.transferBytes) << c.request.start << " " << c.request.count;
        EXPECT_GE(plan->transferBytes, plan->skipBytes + plan->bytesPerSample * c.request.count);
    }
    EXPECT_FALSE(readOutPlanVK8({0, 1, 0, 100, 0, 0}));
}

TEST(ReadOutVK8, CommandHandsTheMemoryToTheBulkPipe) {
    std::vector<std::uint8_t> expected{0x77, 0x13, 0x01, 0x00, 0x01, 0x77, 0x13, 0x01, 0x00, 0x81,
                                       0x77, 0x18, 0x01, 0x00, 0x04};
    expected.resize(kStartCommandSizeVK8);
    const auto command = readOutCommandVK8();
    EXPECT_EQ(std::vector<std::uint8_t>(command.begin(), command.end()), expected);
}

}  // namespace
}  // namespace Marlix::Testing::readoutvk8
