// The emulated VK8's trigger registers read back the way the host reads them: the granule address,
// the channel bits or the source's fixed correction, and the stamp give the sample of the trigger.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>

#include "emulator/vk8/vk8triggerregisters.h"

namespace Marlix::Emulator::vk8triggerregisters {
namespace {

using Source = Vk8FoundTrigger::Source;

uint32_t le32(const std::map<uint16_t, uint8_t>& r, uint16_t at) {
    return uint32_t{r.at(at)} | uint32_t{r.at(at + 1)} << 8 | uint32_t{r.at(at + 2)} << 16 | uint32_t{r.at(at + 3)} << 24;
}

// The samples the host adds to the granule's start for the bytes of registers 13 and 14.
uint64_t hostCorrection(const std::map<uint16_t, uint8_t>& r, uint32_t n, const Vk8TriggerLayout& layout) {
    const uint8_t bits = r.at(13);
    const uint8_t flags = r.at(14);
    if (bits != 0) {
        if (n == 1)
            return static_cast<uint64_t>(std::countr_zero(bits));
        if (n == 2) {
            const uint32_t low = (bits & 0x0F) != 0 ? static_cast<uint32_t>(std::countr_zero(static_cast<uint8_t>(bits & 0x0F))) : 127;
            const uint32_t high = (bits & 0xF0) != 0 ? static_cast<uint32_t>(std::countr_zero(static_cast<uint8_t>(bits >> 4))) : 127;
            return std::min(low, high);
        }
        return (bits & 0x55) != 0 ? 0 : 1;
    }
    const uint64_t g = vk8Granularity(n);
    if ((flags & 0x02) != 0)
        return 5 * g;
    if ((flags & 0x18) != 0) {
        const uint8_t latency = r.at((flags & 0x08) != 0 ? 24 : 25);
        EXPECT_TRUE(std::has_single_bit(latency));
        return vk8ExternalLatency(layout) + static_cast<uint64_t>(std::countr_zero(latency));
    }
    return 0;
}

TEST(Vk8TriggerRegisters, HostFormulasGiveTheTriggerBack) {
    struct Case {
        uint8_t active;
        Source source;
        uint8_t channels;
        uint64_t sample;
        uint64_t expected;  // what the host finds
    };
    const Case cases[] = {
        {0x1, Source::Channel, 0x1, 1003, 1003},      // one channel: a bit per sample of 8
        {0x6, Source::Channel, 0x4, 1003, 1003},      // two: the second channel's nibble
        {0x6, Source::Channel, 0x6, 1002, 1002},      // both at once
        {0x7, Source::Channel, 0x4, 1001, 1001},      // three take the groups of four
        {0xF, Source::Channel, 0x9, 1000, 1000},
        {0xF, Source::TimedOut, 0, 20000, 20000},     // the time-out lies on a granule
        {0x1, Source::TimedOut, 0, 20000, 20000},
        {0x3, Source::Forced, 0, 1003, 1000},         // a forced trigger: its granule's start
        {0xF, Source::External, 0, 5001, 5001},
        {0x1, Source::External, 0, 5005, 5005},
        {0x3, Source::External, 0, 5006, 5006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << int(c.active) << " sample " << c.sample);
        Vk8TriggerLayout layout;
        for (std::size_t ch = 0; ch < 4; ++ch)
            layout.active[ch] = (c.active >> ch & 1) != 0;
        layout.mode = 5;
        layout.totalDecimation = 2;
        layout.smallestPhase = 100;
        layout.memorySamples = 1 << 20;
        const auto n = static_cast<uint32_t>(std::popcount(c.active));
        const uint64_t g = vk8Granularity(n);
        const auto r = encodeVk8Trigger({c.source, c.sample, c.channels, 0}, layout);
        const uint64_t correction = hostCorrection(r, n, layout);
        EXPECT_EQ((le32(r, 9) - 8) * g + correction, c.expected);
        const uint16_t stamp = static_cast<uint16_t>(r.at(15) | r.at(16) << 8);
        EXPECT_EQ(static_cast<uint16_t>(stamp - 8 * g + correction), static_cast<uint16_t>(c.expected));
    }
}

TEST(Vk8TriggerRegisters, AddressWrapsWithTheMemory) {
    Vk8TriggerLayout layout;
    layout.active = {true, false, false, false};
    layout.memorySamples = 1 << 16;
    const auto r = encodeVk8Trigger({Source::Channel, (1 << 16) + 24, 0x1, 0}, layout);
    EXPECT_EQ(le32(r, 9), 24u / 8 + 8);
    EXPECT_EQ(r.at(13), 0x01);
}

// A chain of both families compares the VK8's stamps with the VK7's, which count modulo 65535: past
// the first wrap, a counter of 65536 would put them a sample apart for each wrap.
TEST(Vk8TriggerRegisters, StampCountsModulo65535) {
    constexpr int64_t kPeriod = 65535;
    Vk8TriggerLayout layout;
    layout.active = {true, false, false, false};
    layout.memorySamples = 1 << 20;
    const int64_t g = static_cast<int64_t>(vk8Granularity(1));
    for (const uint64_t sample : {uint64_t{65000}, uint64_t{65535 + 1000}, uint64_t{4 * 65535 + 3}}) {
        SCOPED_TRACE(sample);
        const auto r = encodeVk8Trigger({Source::Channel, sample, 0x1, 0}, layout);
        const int64_t stamp = r.at(15) | r.at(16) << 8;
        const auto correction = static_cast<int64_t>(hostCorrection(r, 1, layout));
        EXPECT_EQ(((stamp - 8 * g + correction) % kPeriod + kPeriod) % kPeriod, static_cast<int64_t>(sample) % kPeriod);
    }
}

}  // namespace
}  // namespace Marlix::Emulator::vk8triggerregisters
