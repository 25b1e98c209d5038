// The VK8's connection-test evaluation: the means of the record's four windows, and the verdict
// of the steps against the open input's, with safe ground on and off.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "models/vk8/connectiontestvk8.h"

namespace Marlix::Testing::connectiontestvk8 {
namespace {

// 75 000 codes of the given size: each window holds its value, the samples around them noise that
// must not count.
std::vector<std::uint8_t> record(std::uint32_t codeSize, const std::array<std::uint16_t, 4>& windows,
                                 std::uint64_t length = 75000) {
    std::vector<std::uint8_t> bytes(length * codeSize);
    auto put = [&](std::uint64_t i, std::uint16_t code) {
        if (codeSize == 1)
            bytes[i] = static_cast<std::uint8_t>(code);
        else
            std::memcpy(bytes.data() + 2 * i, &code, 2);
    };
    for (std::uint64_t i = 0; i < length; ++i)
        put(i, static_cast<std::uint16_t>(i % 2 == 0 ? 0 : 250));
    for (std::size_t k = 0; k < windows.size(); ++k)
        for (std::uint64_t i = 0; i < kConnectionTestWindowVK8; ++i)
            put(kConnectionTestWindowsVK8[k] + i, static_cast<std::uint16_t>(windows[k] + (i % 2 == 0 ? 1 : -1)));
    return bytes;
}

TEST(ConnectionTestVK8, WindowMeansOfEightAndSixteenBitRecords) {
    const std::array<std::uint16_t, 4> windows{20, 40, 60, 200};
    for (const std::uint32_t size : {1U, 2U}) {
        const auto bytes = record(size, windows);
        const auto means = connectionTestMeansVK8(bytes.data(), 75000, size);
        ASSERT_TRUE(means) << size;
        EXPECT_EQ(*means, (std::array<double, 4>{20, 40, 60, 200})) << size;
    }
    const std::array<std::uint16_t, 4> wide{9000, 8000, 7000, 65000};
    const auto bytes = record(2, wide);
    EXPECT_EQ(connectionTestMeansVK8(bytes.data(), 75000, 2), (std::array<double, 4>{9000, 8000, 7000, 65000}));
    // The last window ends at sample 63 400.
    EXPECT_TRUE(connectionTestMeansVK8(bytes.data(), 63400, 2));
    EXPECT_FALSE(connectionTestMeansVK8(bytes.data(), 63399, 2));
}

TEST(ConnectionTestVK8, StepsDifferingFromTheOpenInputsAreConnected) {
    // 14-bit codes on the 80 V range: 160 V over 16 000 codes, 0.01 V a code.
    ConnectionTestChannelVK8 channel;
    channel.rawMin = 192;
    channel.rawZero = 8192;
    channel.rawMax = 16192;
    channel.openFirst = 1.5;
    channel.openSecond = -2.0;
    const auto at = [](double volts) { return 8192 + volts * 100; };
    struct Case {
        const char* what;
        std::array<double, 4> volts;
        bool safeGround;
        MlTriState_t expected;
    };
    const Case cases[] = {
        {"both steps differ", {2.0, 0.0, 0.0, 0.5}, false, 2},
        {"first step as open", {1.5, 0.0, 0.0, 0.5}, false, 1},
        {"first within the tolerance", {1.74, 0.0, 0.0, 0.5}, false, 1},
        {"first just beyond it", {1.76, 0.0, 0.0, 0.5}, false, 2},
        {"first below the open difference", {0.0, -1.26, 0.0, 0.5}, false, 1},
        {"second step as open", {3.0, 0.0, -1.0, 1.0}, false, 1},
        {"second step as open, safe ground on", {3.0, 0.0, -1.0, 1.0}, true, 2},
        {"first step as open, safe ground on", {1.5, 0.0, 5.0, 0.0}, true, 1},
    };
    for (const Case& c : cases) {
        channel.safeGround = c.safeGround;
        const std::array<double, 4> means{at(c.volts[0]), at(c.volts[1]), at(c.volts[2]), at(c.volts[3])};
        EXPECT_EQ(connectionVerdictVK8(means, channel), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace Marlix::Testing::connectiontestvk8
