// The VK8's resistance channels on the emulated board: their raw type, and their codes turned into
// ohms through the network of the range's sub-range at the offset code the channel unit took, with
// safe ground on and off, beside a volts channel left as codes; and the combination member register.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/samplescaling.h"
#include "hardware/oscilloscopeinfo.h"
#include "models/vk8/frontendvk8.h"
#include "models/vk8/ohmconversionvk8.h"
#include "models/vk8bench.h"

namespace Marlix::Testing::vk8ohms {
namespace {

constexpr std::uint8_t kOhmOffsetRegister = 27;
constexpr std::uint32_t kSamples = 400;

// 14-bit codes from below the channel's lowest to above its highest, as the memory holds them.
std::vector<std::uint16_t> rampPastTheLimits(Vk8Probe& scope, std::uint16_t channel) {
    const auto low = static_cast<double>(scope.getDataRawValueMin(channel)) - 50;
    const auto high = static_cast<double>(scope.getDataRawValueMax(channel)) + 50;
    std::vector<std::uint16_t> words(kSamples);
    for (std::uint32_t i = 0; i < kSamples; ++i)
        words[i] = static_cast<std::uint16_t>(std::lround(low + (high - low) * i / (kSamples - 1)) << 2);
    return words;
}

OhmConversionVK8 expectedConversion(Vk8Bench& bench, std::uint16_t channel, std::uint32_t ohmRange, bool safeGround) {
    Vk8Probe& scope = *bench.scope;
    const OhmRangeMappingVK8 mapping = ohmRangeMappingVK8(ohmRange);
    const auto offsetCode = static_cast<std::uint16_t>(bench.channelUnit(channel).value(kOhmOffsetRegister));
    OhmConversionVK8 c;
    c.network = OhmNetworkVK8::of(scope.calibration().ohmRecords[channel], mapping.subRange, offsetCode);
    c.ohmRange = ohmRangesVK8().at(ohmRange);
    c.voltsRange = voltRangesVK8().at(mapping.voltsRange);
    c.rawZero = static_cast<double>(scope.getDataRawValueZero(channel));
    c.rawMax = static_cast<double>(scope.getDataRawValueMax(channel));
    c.safeGround = safeGround;
    return c;
}

TEST(Vk8Ohms, ResistanceChannelsDeliverOhmsWithSafeGroundOnAndOff) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8Start start(14, 1e6, kSamples, 0x7);
    struct Ohms {
        std::uint16_t channel;
        std::uint32_t range;  // 4: 2 kOhm on the first sub-range; 9: 100 kOhm on the second
        bool safeGround;
    };
    const Ohms ohms[] = {{0, 4, true}, {1, 9, false}};
    for (const Ohms& o : ohms) {
        start.channels[o.channel].coupling = kCouplingResistance;
        start.channels[o.channel].rangeIndex = o.range;
        start.channels[o.channel].safeGroundEnabled = o.safeGround;
    }
    ASSERT_TRUE(scope.start(&start.settings, false));
    EXPECT_EQ(scope.getDataRawType(0), Common::kRawTypeFloat);
    EXPECT_EQ(scope.getDataRawType(1), Common::kRawTypeFloat);
    EXPECT_EQ(scope.getDataRawType(2), Common::kRawTypeUInt16);
    EXPECT_EQ(scope.getDataRawType(3), Common::kRawTypeUInt16);

    std::array<std::vector<std::uint16_t>, 3> words;
    for (std::uint16_t c = 0; c < 3; ++c) {
        words[c] = rampPastTheLimits(scope, c);
        ASSERT_TRUE(bench.board->writeSampleMemory(static_cast<std::uint8_t>(c), 0, words[c]));
    }
    std::vector<float> ohms0(kSamples), ohms1(kSamples);
    std::vector<std::uint16_t> codes2(kSamples);
    void* buffers[4] = {ohms0.data(), ohms1.data(), codes2.data(), nullptr};
    ASSERT_EQ(scope.getData(buffers, 4, 0, kSamples), kSamples);

    const std::vector<float>* results[] = {&ohms0, &ohms1};
    for (const Ohms& o : ohms) {
        SCOPED_TRACE(o.channel);
        const OhmConversionVK8 conversion = expectedConversion(bench, o.channel, o.range, o.safeGround);
        const auto low = static_cast<std::int64_t>(scope.getDataRawValueMin(o.channel));
        const auto high = static_cast<std::int64_t>(scope.getDataRawValueMax(o.channel));
        const std::vector<float>& got = *results[o.channel];
        for (std::uint32_t i = 0; i < kSamples; ++i) {
            const double code = static_cast<double>(std::clamp<std::int64_t>(words[o.channel][i] >> 2, low, high));
            ASSERT_EQ(got[i], ohmsFromCodeVK8(code, conversion)) << i;
        }
        EXPECT_EQ(got.front(), 0.0F) << "below zero";
    }
    // The second sub-range's network reads ohms within its range over part of the codes.
    EXPECT_TRUE(std::any_of(ohms1.begin(), ohms1.end(), [](float v) { return v > 0 && v < 1e5F; }));
    const auto low = static_cast<std::uint16_t>(scope.getDataRawValueMin(2));
    const auto high = static_cast<std::uint16_t>(scope.getDataRawValueMax(2));
    for (std::uint32_t i = 0; i < kSamples; ++i)
        ASSERT_EQ(codes2[i], std::clamp(static_cast<std::uint16_t>(words[2][i] >> 2), low, high)) << i;
}

TEST(Vk8Ohms, CombinationMemberRegisterFollowsTheMode) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    for (const bool on : {true, false, true}) {
        scope.setCombiMode(on);
        EXPECT_EQ(bench.board->fpgaRegister(132), on ? 1 : 0);
    }
}

}  // namespace
}  // namespace Marlix::Testing::vk8ohms
