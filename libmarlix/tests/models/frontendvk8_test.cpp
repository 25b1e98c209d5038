// The VK8 start's pure pieces: front-end words, the ohm ranges' volt ranges, the calibration's
// sub-tables per converter mode and the fine-gain bytes.
#include "models/vk8/frontendvk8.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace Marlix::Testing::frontendvk8 {
namespace {

// Fields left out of a request take their defaults. DC and AC differ by 0x800 (0x184A00 against
// 0x184200), and the safe ground clears 0x20 in sub-range 0 but 0x40 in sub-range 1. In a
// connection test neither resistance coupling nor the sub-range changes the word.
TEST(FrontEndVK8, ControlWords) {
    struct Case {
        FrontEndRequestVK8 request;
        std::uint32_t word;
    };
    const Case cases[] = {
        {{3, 3, 0}, 0x184A00},                     // 2 V, widest bandwidth, DC
        {{1, 3, 0}, 0x188800},                     // 0.4 V
        {{3, 3, 1}, 0x184200},                     // AC adds nothing
        {{8, 1, 0, 0, false, true}, 0x2C00},       // connection test on bandwidth index 1
        {{8, 1, 4, 1, false, true}, 0x2C00},       // resistance in a connection test is DC
        {{0, 0, 4, 0, true}, 0x088B00},            // resistance, sub-range 0, safe ground
        {{0, 0, 4, 1, true}, 0x088A08},            // sub-range 1, safe ground
        {{0, 0, 4, 0, false}, 0x088B20},           // sub-range 0
        {{0, 0, 4, 1, false}, 0x088A48},           // sub-range 1
        {{5, 2, 0}, 0x104C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontEndWordVK8(c.request), c.word) << std::hex << c.word;
    // Volt range 9 and bandwidth index 4 are the first values past their ends, so both must throw
    // and not read beyond a table.
    EXPECT_THROW(frontEndWordVK8({9, 0, 0}), std::out_of_range);
    EXPECT_THROW(frontEndWordVK8({0, 4, 0}), std::out_of_range);
    EXPECT_EQ(combiSyncOffsetVK8(0), 0);
    EXPECT_EQ(combiSyncOffsetVK8(3), 4095);
}

TEST(FrontEndVK8, OhmRangesMapToVoltRangesAndSubRanges) {
    const std::uint32_t volts[] = {0, 0, 0, 0, 0, 0, 2, 2, 3, 0, 1, 2, 2, 2};
    // The sub-range changes at ohm range 9, where the volt range falls back from 3 to 0. The volt
    // range alone therefore does not identify an ohm range.
    const std::uint32_t sub[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    for (std::uint32_t r = 0; r < 14; ++r) {
        EXPECT_EQ(ohmRangeMappingVK8(r).voltsRange, volts[r]) << r;
        EXPECT_EQ(ohmRangeMappingVK8(r).subRange, sub[r]) << r;
    }
    EXPECT_THROW(ohmRangeMappingVK8(14), std::out_of_range);
    EXPECT_EQ(ohmRangesVK8().size(), 14U);
    EXPECT_EQ(voltRangesVK8().at(3), 2.0);
}

// Every byte of each table holds its own index's low byte, so a reading from the wrong offset shows.
CalibrationVK8 indexedCalibration() {
    CalibrationVK8 cal;
    // The odd factors 7, 3 and 5 keep neighbouring bytes distinct, and a value repeats only after
    // 256 entries. The cast keeps the low byte: index 37 gives 260, stored as 4.
    for (std::size_t i = 0; i < cal.codeCounts.size(); ++i)
        cal.codeCounts[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < cal.fullScales.size(); ++i)
        cal.fullScales[i] = static_cast<std::uint8_t>(i * 3 + 2);
    for (std::size_t i = 0; i < cal.offsets.size(); ++i)
        cal.offsets[i] = static_cast<std::uint8_t>(i * 5 + 3);
    // The plain index, so the fine-gain test can list the expected bytes directly as offsets.
    for (std::size_t i = 0; i < cal.fineGains.size(); ++i)
        cal.fineGains[i] = static_cast<std::uint8_t>(i);
    return cal;
}

// Uses at(), so a wrong offset in an expectation throws instead of reading outside the table. The
// wide return type matches the count, which can be four times a 16-bit word.
std::int64_t byteOf(const CalibrationVK8& cal, std::size_t at) {
    return cal.codeCounts.at(at);
}
// Words are stored low byte first. The shift binds more tightly than the OR, so no parentheses are
// needed.
std::int64_t wordOf(const std::array<std::uint8_t, kCodeCountSizeVK8>& t, std::size_t at) {
    return t.at(at) | t.at(at + 1) << 8;
}
std::uint16_t offsetOf(const CalibrationVK8& cal, std::size_t at) {
    return static_cast<std::uint16_t>(cal.offsets.at(at) | cal.offsets.at(at + 1) << 8);
}

TEST(FrontEndVK8, SubTablesPerModeAndCase) {
    const CalibrationVK8 cal = indexedCalibration();
    const std::vector<std::uint32_t> one{2};
    const std::vector<std::uint32_t> pair{1, 3};  // pair index 4
    const std::vector<std::uint32_t> four{0, 1, 2, 3};
    // A channel takes 36 entries, 4 bandwidths of 9 ranges, so k = 72 + 9 + 5 = 86. In the word
    // tables k counts words and is doubled to give a byte offset.
    const std::size_t c = 2, b = 1, r = 5, k = 36 * c + 9 * b + r;
    struct Case {
        std::uint32_t mode;
        std::uint32_t channel;
        const std::vector<std::uint32_t>* active;
        std::uint8_t resolution;
        ChannelTrimVK8 expected;
    };
    // A pair takes 72 entries, 36 for each of its channels, so pk = 288 + 9 + 5 = 302. The second
    // channel's entry lies 36 further on, which is why the bases are 288 and 324.
    const std::size_t pk = 72 * 4 + 9 * b + r;
    // In modes 0 to 2 the offsets have no bandwidth index: a channel takes 18 bytes, 9 ranges of
    // one word. Modes 3 to 5 use the full index k. The mode 5 counts are stored for 14 bits, so 16
    // bits multiplies them by 4 and 12 bits divides them by 4.
    const Case cases[] = {
        {0, 2, &one, 8, {byteOf(cal, k), cal.fullScales[k], offsetOf(cal, 18 * c + 2 * r)}},
        {1, 2, &one, 8, {byteOf(cal, 144 + k), cal.fullScales[144 + k], offsetOf(cal, 72 + 18 * c + 2 * r)}},
        {1, 1, &pair, 8, {byteOf(cal, 288 + pk), cal.fullScales[288 + 4], offsetOf(cal, 72 + 18 * 1 + 2 * r)}},
        {1, 3, &pair, 8, {byteOf(cal, 324 + pk), cal.fullScales[288 + 4], offsetOf(cal, 126 + 18 * 3 + 2 * r)}},
        {2, 2, &four, 8, {byteOf(cal, 720 + k), cal.fullScales[294], offsetOf(cal, 198 + 18 * c + 2 * r)}},
        {3, 2, &one, 12, {wordOf(cal.codeCounts, 864 + 2 * k), cal.fullScales[295 + k], offsetOf(cal, 270 + 2 * k)}},
        {4, 2, &one, 12, {wordOf(cal.codeCounts, 1152 + 2 * k), cal.fullScales[439 + k], offsetOf(cal, 558 + 2 * k)}},
        {5, 2, &four, 14, {wordOf(cal.codeCounts, 2304 + 2 * k), cal.fullScales[589], offsetOf(cal, 1062 + 2 * k)}},
        {5, 2, &four, 16, {4 * wordOf(cal.codeCounts, 2304 + 2 * k), cal.fullScales[589], offsetOf(cal, 1062 + 2 * k)}},
        {5, 2, &four, 12, {wordOf(cal.codeCounts, 2304 + 2 * k) / 4, cal.fullScales[589], offsetOf(cal, 1062 + 2 * k)}},
    };
    for (const Case& t : cases) {
        const ChannelTrimVK8 got = channelTrimVK8(cal, {t.mode, t.channel, b, r, t.resolution, *t.active});
        EXPECT_EQ(got.fullScaleCount, t.expected.fullScaleCount) << t.mode << " " << t.channel;
        EXPECT_EQ(got.fullScale, t.expected.fullScale) << t.mode << " " << t.channel;
        EXPECT_EQ(got.offset, t.expected.offset) << t.mode << " " << t.channel;
    }
    // Mode 4's pair rows hold words.
    const ChannelTrimVK8 first = channelTrimVK8(cal, {4, 1, b, r, 12, pair});
    EXPECT_EQ(first.fullScaleCount, wordOf(cal.codeCounts, 1440 + 2 * pk));
    EXPECT_EQ(first.offset, offsetOf(cal, 558 + 2 * (36 * 1 + 9 * b + r)));
    const ChannelTrimVK8 second = channelTrimVK8(cal, {4, 3, b, r, 12, pair});
    EXPECT_EQ(second.fullScaleCount, wordOf(cal.codeCounts, 1512 + 2 * pk));
    EXPECT_EQ(second.fullScale, cal.fullScales[583 + 4]);
    EXPECT_EQ(second.offset, offsetOf(cal, 774 + 2 * (36 * 3 + 9 * b + r)));
    // The last entries of the tables are inside them.
    EXPECT_NO_THROW(channelTrimVK8(cal, {5, 3, 3, 8, 14, four}));
    EXPECT_NO_THROW(channelTrimVK8(cal, {4, 3, 3, 8, 12, std::vector<std::uint32_t>{2, 3}}));
    // Mode 6 and bandwidth 4 are each one past the end. Without a check, such an index could land
    // in a neighbouring row and return a plausible wrong trim.
    EXPECT_THROW(channelTrimVK8(cal, {6, 0, 0, 0, 14, four}), std::out_of_range);
    EXPECT_THROW(channelTrimVK8(cal, {5, 0, 4, 0, 14, four}), std::out_of_range);
}

TEST(FrontEndVK8, FineGainBytesPerMode) {
    const CalibrationVK8 cal = indexedCalibration();
    using Bytes = std::array<std::uint8_t, 8>;
    const std::vector<std::uint32_t> one{1};
    const std::vector<std::uint32_t> pair{0, 2};
    // A single channel in mode 0 has eight bytes of its own, so channel 1 starts at 8. Mode 3 has
    // the same layout 60 bytes later.
    EXPECT_EQ(fineGainBytesVK8(cal, 0, one), (Bytes{8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(fineGainBytesVK8(cal, 3, one), (Bytes{68, 69, 70, 71, 72, 73, 74, 75}));
    // A pair gets four bytes for each channel, the first channel's in the lower half of the
    // result. Mode 4 again lies 60 bytes further on, at 92 and 112.
    EXPECT_EQ(fineGainBytesVK8(cal, 1, pair), (Bytes{32, 33, 34, 35, 52, 53, 54, 55}));
    EXPECT_EQ(fineGainBytesVK8(cal, 4, pair), (Bytes{92, 93, 94, 95, 112, 113, 114, 115}));
    // With one channel active in mode 4 just the first half is filled, and the rest stays zero.
    EXPECT_EQ(fineGainBytesVK8(cal, 4, one), (Bytes{96, 97, 98, 99, 0, 0, 0, 0}));
    // Modes 5 and 2 yield eight zero bytes, as does an empty channel list. None of these is an
    // error.
    EXPECT_EQ(fineGainBytesVK8(cal, 5, one), Bytes{});
    EXPECT_EQ(fineGainBytesVK8(cal, 2, pair), Bytes{});
    EXPECT_EQ(fineGainBytesVK8(cal, 0, {}), Bytes{});
}

}  // namespace
}  // namespace Marlix::Testing::frontendvk8
