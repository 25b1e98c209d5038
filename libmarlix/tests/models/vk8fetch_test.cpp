// The VK8's block read-out on the emulated board: each wanted channel read out of the shared
// sample memory by its lane-select word after the read-out command, in transfers of whole packets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "models/vk8bench.h"

namespace Marlix::Testing::vk8fetch {
namespace {

std::vector<std::uint16_t> rampFrom(std::uint16_t first, std::size_t count) {
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = static_cast<std::uint16_t>(first + 7 * i);
    return words;
}

std::vector<std::uint32_t> bulkReadSizes(const Vk8Bench& bench) {
    std::vector<std::uint32_t> sizes;
    for (const auto& r : bench.log())
        if (r.code == IOCTL_USBIO_BULK_READ || r.code == IOCTL_USBIO_BULK_READ_DIRECT)
            if (r.outputLength > 4)  // register reads answer in a word
                sizes.push_back(r.outputLength);
    return sizes;
}

TEST(Vk8Fetch, ThreeChannelsReadTheirOwnSamples) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8Start start(14, 1e6, 10000, 0xB);  // channels 0, 1 and 3
    ASSERT_TRUE(scope.start(&start.settings, false));
    for (const std::uint8_t c : {0, 1, 3})
        ASSERT_TRUE(bench.board->writeSampleMemory(c, 0, rampFrom(static_cast<std::uint16_t>(c << 12), 10010)));

    bench.device->clearRequestLog();
    std::vector<std::uint16_t> first(10000), fourth(10000);
    void* buffers[4] = {first.data(), nullptr, nullptr, fourth.data()};
    ASSERT_EQ(scope.fetchData(buffers, 4, 3, 10000), 10000U);
    // Sample 3 lies in the second word, one sample in.
    EXPECT_EQ(first, rampFrom(3 * 7, 10000));
    EXPECT_EQ(fourth, rampFrom(static_cast<std::uint16_t>(0x3000 + 3 * 7), 10000));
    EXPECT_EQ(bulkReadSizes(bench), (std::vector<std::uint32_t>{21504, 21504}));
    const auto trace = bench.trace();
    const std::string command = " 77 13 01 00 01 77 13 01 00 81 77 18 01 00 04";
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "bulk:" + command), 2) << ::testing::PrintToString(trace);
}

TEST(Vk8Fetch, FailedTransferGivesNoSamples) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8Start start(8, 1e9, 1000, 0x1);
    ASSERT_TRUE(scope.start(&start.settings, false));
    ASSERT_TRUE(bench.board->writeSampleMemory(0, 0, rampFrom(0x4000, 1000)));
    std::vector<std::uint8_t> samples(1000);
    void* buffers[4] = {samples.data(), nullptr, nullptr, nullptr};

    bench.board->refuseRegisterWrites(25, 1);
    EXPECT_EQ(scope.fetchData(buffers, 4, 0, 1000), 0U);
    // The next read-out finds the memory as it was: 8-bit samples are the words' top bytes.
    ASSERT_EQ(scope.fetchData(buffers, 4, 0, 1000), 1000U);
    EXPECT_EQ(samples[0], 0x40);
    EXPECT_EQ(samples[999], static_cast<std::uint8_t>((0x4000 + 7 * 999) >> 8));
}

}  // namespace
}  // namespace Marlix::Testing::vk8fetch
