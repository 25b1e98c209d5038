// The VK8's chips programmed on the emulated board: the SPI packets of the clock chip and the
// converter, the clock chip's programming with the main unit's clock control, the converter's
// modes, its trims, the front ends, the resistance offset, safe-ground thresholds and temperature;
// and that a setting whose write failed is written again by the next call.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "models/vk8/adcvk8.h"
#include "models/vk8/clockchipvk8.h"
#include "models/vk8bench.h"

namespace Marlix::Testing {
namespace {

using Lines = std::vector<std::string>;

TEST(Vk8Chips, SpiPacketsCarryRegisterAndValue) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    ASSERT_TRUE(scope.writeClockChip(std::array{ClockChipEntryVK8{17, 0xC9}}));
    ASSERT_TRUE(scope.writeAdc(std::array{AdcEntryVK8{0x31, 8}}));
    EXPECT_EQ(bench.trace(), (Lines{"bulk: 70 0a 03 05 01 00 11 c9", "bulk: 70 05 03 05 02 31 00 08"}));
    const auto log = bench.log();
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[0].input.size(), 8U) << "the clock chip's packets go exactly";
    EXPECT_EQ(log[1].input.size(), 32U) << "the converter's are padded";
    EXPECT_EQ(bench.board->clockChipRegister(17), 0xC9);
    EXPECT_EQ(bench.board->converterRegister(0x31), 8);

    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.writeAdc(adcModeListVK8(2, 0xF)));
    ASSERT_EQ(bench.log().size(), 1U);
    EXPECT_EQ(bench.log()[0].input.size(), 88U);
}

TEST(Vk8Chips, ClockControlValues) {
    struct Case {
        std::uint32_t source;
        std::uint32_t output;
        bool combiMember;
        std::uint16_t position;
        std::uint8_t value;
    };
    const Case cases[] = {
        {1, 0, false, 0, 0x09}, {1, 1, false, 0, 0x08}, {0, 0, false, 0, 0x05},
        {0, 1, false, 0, 0x05}, {0, 0, true, 1, 0x03},  {0, 0, true, 0, 0x05},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockControlVK8(c.source, c.output, c.combiMember, c.position), c.value)
            << c.source << " " << c.output << " " << c.combiMember << " " << c.position;
    const auto list = clockChipListVK8(3, 1, 0, true);
    EXPECT_EQ(list[12].reg, 52);
    EXPECT_EQ(list[12].value, 0xA9) << "a clock output opens register 52";
    EXPECT_THROW(clockChipListVK8(4, 0, 0, false), std::runtime_error);

    // On the board, outside a combination: the main unit's clock control and the chip's register 52.
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    for (const Case& c : cases) {
        if (c.combiMember)
            continue;
        ASSERT_TRUE(scope.programClockChip(2, c.source, 0, c.output)) << c.source << " " << c.output;
        EXPECT_EQ(bench.mainUnit().clockControl(), c.value) << c.source << " " << c.output;
        EXPECT_EQ(bench.board->clockChipRegister(52), c.output != 0 ? 0xA9 : 0xE9) << c.source << " " << c.output;
    }
}

TEST(Vk8Chips, ClockChipProgrammingSendsTheControlThenTheList) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    // Construction left it at (3, 1, 0, 0): the same call changes nothing.
    EXPECT_FALSE(scope.programClockChip(3, 1, 0, 0));
    EXPECT_TRUE(bench.trace().empty());

    ASSERT_TRUE(scope.programClockChip(0, 0, 0, 0));
    // Source 0 takes the reference at the board's input: without one the chip gives the converter
    // nothing.
    EXPECT_EQ(bench.board->converterClock(), std::nullopt);
    bench.board->setExternalReference(true);
    EXPECT_EQ(bench.board->converterClock(), 1e9);
    bench.board->setExternalReference(false);
    bench.device->clearRequestLog();
    ASSERT_TRUE(scope.programClockChip(3, 1, 0, 0));
    EXPECT_EQ(bench.trace(),
              (Lines{"i2c 34: 1d 09",
                     "bulk: 70 0a 03 05 01 00 11 c9 70 0a 03 05 01 00 12 ff 70 0a 03 05 01 00 13 c4 70 0a 03 05 01 00 14 08"
                     " 70 0a 03 05 01 00 15 99 70 0a 03 05 01 00 16 9c 70 0a 03 05 01 00 17 00 70 0a 03 05 01 00 18 1f"
                     " 70 0a 03 05 01 00 19 c1 70 0a 03 05 01 00 1d 01 70 0a 03 05 01 00 32 a1 70 0a 03 05 01 00 33 08"
                     " 70 0a 03 05 01 00 34 e9 70 0a 03 05 01 00 05 01 70 0a 03 05 01 00 0e f4 70 0a 03 05 01 00 05 01"
                     " 70 0a 03 05 01 00 0e 74 70 0a 03 05 01 00 05 01"}));
    // Source 1, the internal reference, needs nothing at the board's input.
    EXPECT_EQ(bench.board->converterClock(), 2e8);

    // A main unit that refuses the clock control: nothing reaches the chip, and the call is not
    // taken as done.
    bench.mainUnit().failWrites(1);
    bench.device->clearRequestLog();
    EXPECT_FALSE(scope.programClockChip(1, 0, 0, 0));
    EXPECT_EQ(bench.trace(), (Lines{"i2c 34: 1d 05"}));
    EXPECT_EQ(bench.mainUnit().clockControl(), 0x09) << "the refused value is not taken";
    EXPECT_TRUE(scope.programClockChip(1, 0, 0, 0));
    EXPECT_EQ(bench.mainUnit().clockControl(), 0x05);
    EXPECT_EQ(bench.board->converterClock(), std::nullopt);
    bench.board->setExternalReference(true);
    EXPECT_EQ(bench.board->converterClock(), 5e8);
    EXPECT_THROW(scope.programClockChip(4, 0, 0, 0), std::runtime_error);
}

TEST(Vk8Chips, ConverterModesSelectTheirInputs) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    // Construction left mode 5 on all channels: another mask changes nothing in modes 2 and 5.
    EXPECT_FALSE(scope.configureAdc(5, 0x3));
    EXPECT_TRUE(bench.trace().empty());

    struct Case {
        std::uint32_t mode;
        std::uint32_t mask;
        std::uint16_t x;
        std::uint16_t y;
    };
    for (const Case c : {Case{3, 0x4, 0x0404, 0x0404}, Case{4, 0xA, 0x0808, 0x0202}}) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(scope.configureAdc(c.mode, c.mask)) << c.mode;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
            << "the converter settles before the ready bit is polled";
        EXPECT_EQ(bench.board->converterRegister(0x3A), c.x) << c.mode;
        EXPECT_EQ(bench.board->converterRegister(0x3B), c.y) << c.mode;
        EXPECT_EQ(bench.board->converterMode()->index, c.mode);
        EXPECT_TRUE(bench.board->converterReady());
    }
    ASSERT_TRUE(scope.configureAdc(2, 0x1));
    bench.device->clearRequestLog();
    EXPECT_FALSE(scope.configureAdc(2, 0x6));
    EXPECT_TRUE(bench.trace().empty());
}

TEST(Vk8Chips, FineGainsFullScaleAndThresholdsWriteOnlyChanges) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    ASSERT_TRUE(scope.setAdcFineGain({0x80, 0xFF, 0x7F, 0x00, 0x01, 0x81, 0xC0, 0x3F}));
    EXPECT_EQ(bench.board->converterRegister(0x34), 0x7E7F);
    EXPECT_EQ(bench.board->converterRegister(0x35), 0x007F);
    EXPECT_EQ(bench.board->converterRegister(0x36), 0x4001);
    EXPECT_EQ(bench.board->converterRegister(0x37), 0x3F7F);
    bench.device->clearRequestLog();
    // 0x80 and 0x7F both give 0x7F: the same words.
    EXPECT_TRUE(scope.setAdcFineGain({0x7F, 0xFF, 0x80, 0x00, 0x01, 0x81, 0xC0, 0x3F}));
    EXPECT_TRUE(scope.setAdcFullScale(0xFFFF, false));
    EXPECT_TRUE(bench.trace().empty());
    EXPECT_TRUE(scope.setAdcFullScale(0xFFFF, true));
    EXPECT_EQ(bench.trace(), (Lines{"bulk: 70 05 03 05 02 55 ff ff"}));

    // Construction set 0.03 V, code 170, on every channel.
    bench.device->clearRequestLog();
    EXPECT_TRUE(scope.setSafeGroundThreshold(2, 0.03));
    EXPECT_TRUE(bench.trace().empty());
    EXPECT_TRUE(scope.setSafeGroundThreshold(2, 0.1));
    EXPECT_EQ(bench.trace(), (Lines{"i2c 32: 20 38 02"}));
    EXPECT_EQ(bench.channelUnit(2).thresholdCode(), 568);
    EXPECT_FALSE(scope.setSafeGroundThreshold(4, 0.1));
}

TEST(Vk8Chips, OhmOffsetFollowsTheChannelsResistanceRecord) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    // The record: codes 1000 to 3000 over 5 V.
    EXPECT_EQ(scope.setOhmOffset(1, 1.25), 1500);
    EXPECT_EQ(bench.trace(), (Lines{"i2c 31: 1b dc 05"}));
    bench.device->clearRequestLog();
    EXPECT_EQ(scope.setOhmOffset(1, 1.25), 1500);
    EXPECT_TRUE(bench.trace().empty());
    EXPECT_EQ(scope.setOhmOffset(1, 7.5), 3000);
    EXPECT_EQ(scope.setOhmOffset(1, -70.0), 1000);
    EXPECT_EQ(scope.setOhmOffset(1, 70.0), 3000) << "far out of range it stays clamped instead of wrapping";
}

TEST(Vk8Chips, TemperatureFromTheMainUnitsSensor) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    struct Case {
        double board;
        std::uint16_t code;
        double read;
    };
    // The sensor's 12-bit code rounds the board's temperature: 25 °C is the code 1280.
    for (const Case c : {Case{25.0, 1280, 25.02}, Case{60.0, 1877, 60.007}, Case{-5.0, 768, -4.989}}) {
        bench.mainUnit().setTemperature(c.board);
        EXPECT_EQ(Emulator::vk8TemperatureCode(c.board), c.code) << c.board;
        EXPECT_NEAR(scope.readTemperature(), c.read, 0.005) << c.board;
    }
    bench.mainUnit().setAnswers(false);
    try {
        scope.readTemperature();
        ADD_FAILURE() << "a failed read raises";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to read temperature");
    }
    bench.mainUnit().setAnswers(true);
}

// Each setting below is refused once by the board; the next call with the same values must write
// it again instead of finding it cached.
TEST(Vk8Chips, ASettingWhoseWriteFailedIsWrittenAgain) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();

    bench.channelUnit(1).failWrites(1);
    EXPECT_FALSE(scope.setChannelFrontEnd(1, 1900, 0x82401));
    bench.device->clearRequestLog();
    EXPECT_TRUE(scope.setChannelFrontEnd(1, 1900, 0x82401));
    EXPECT_EQ(bench.trace(), (Lines{"i2c 31: 16 01 24 08 6c 07"}));
    EXPECT_EQ(bench.channelUnit(1).frontEnd().controlWord, 0x82401U);
    EXPECT_EQ(bench.channelUnit(1).frontEnd().offset, 1900);

    bench.channelUnit(0).failWrites(1);
    scope.setOhmOffset(0, 1.25);
    bench.device->clearRequestLog();
    scope.setOhmOffset(0, 1.25);
    EXPECT_EQ(bench.trace(), (Lines{"i2c 30: 1b dc 05"}));
    EXPECT_EQ(bench.channelUnit(0).value(27), 1500U);

    bench.board->refuseConverterPackets(1);
    EXPECT_FALSE(scope.setAdcFineGain({1, 2, 3, 4, 5, 6, 7, 8}));
    bench.device->clearRequestLog();
    EXPECT_TRUE(scope.setAdcFineGain({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(bench.board->converterRegister(0x37), 0x0807);
}

}  // namespace
}  // namespace Marlix::Testing
