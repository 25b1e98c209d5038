// The emulated VK7 oscilloscope's small chips driven through the controller as the library drives
// them: front ends, offset and resistance-source converters, the combination port expander, the
// resistance option's command and the temperature register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vk7chipdriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

Vk7Bench::Bytes bigEndianWord(uint16_t value) {
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Register 2 of a front end, as the library switches it: range bits first cleared when they change.
void setFrontEnd(Vk7Bench& bench, int channel, uint8_t from, uint8_t to) {
    if (((from ^ to) & 0x70) != 0) {
        EXPECT_EQ(bench.i2cWrite(kVk7FrontEndAddresses[channel], {2, static_cast<uint8_t>(to & 0x8F)}), 0);
    }
    EXPECT_EQ(bench.i2cWrite(kVk7FrontEndAddresses[channel], {2, to}), 0);
}

std::optional<uint16_t> readExpander(Vk7Bench& bench, uint8_t reg) {
    const auto bytes = bench.i2cRead(kVk7CombiExpanderAddress, reg, 2);
    if (!bytes)
        return std::nullopt;
    return static_cast<uint16_t>(bytes->at(0) | bytes->at(1) << 8);
}

uint8_t writeExpander(Vk7Bench& bench, uint8_t reg, uint16_t value) {
    return bench.i2cWrite(kVk7CombiExpanderAddress,
                          {reg, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

}  // namespace

TEST(Vk7OscilloscopeChips, FrontEndsTakeRangeCouplingAndSource) {
    struct Case {
        uint8_t control;
        std::optional<int> range;
        bool dc;
        int source;
    };
    const Case cases[] = {
        {0x91, 0, true, 1},          // resistance on range 0 with source 1
        {0x80 | 64, 6, true, 0},     // DC volts, range 6
        {36, 4, false, 0},           // AC volts, range 4
        {0x80 | 72 | 2, 8, true, 2},
        {0x80 | 20, 1, true, 0},
        {0x7C, std::nullopt, false, 0},
    };
    Vk7Bench bench;
    uint8_t previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.control));
        setFrontEnd(bench, 0, previous, c.control);
        previous = c.control;
        const auto state = bench.vk7->frontEnd(0);
        EXPECT_EQ(state.control, c.control);
        EXPECT_EQ(state.voltsRange, c.range);
        EXPECT_EQ(state.dc, c.dc);
        EXPECT_EQ(state.source, c.source);
        // Channel 1's front end is a chip of its own.
        EXPECT_EQ(bench.vk7->frontEnd(1).control, 0);
    }
    setFrontEnd(bench, 1, 0, 0x80 | 40);
    EXPECT_EQ(bench.vk7->frontEnd(1).voltsRange, 5);
    EXPECT_EQ(bench.vk7->frontEnd(0).control, 0x7C);
}

TEST(Vk7OscilloscopeChips, FailedWritesChangeNothingAndAreLogged) {
    Vk7Bench bench;
    auto& frontEnd = bench.vk7->frontEndChip(1);
    setFrontEnd(bench, 1, 0, 0x80 | 16);
    frontEnd.failWrites(1);
    EXPECT_EQ(bench.i2cWrite(kVk7FrontEndAddresses[1], {2, 0x80 | 32}), 1);
    EXPECT_EQ(bench.vk7->frontEnd(1).voltsRange, 0);
    EXPECT_EQ(bench.i2cWrite(kVk7FrontEndAddresses[1], {2, 0x80 | 32}), 0);
    EXPECT_EQ(bench.vk7->frontEnd(1).voltsRange, 3);
    std::vector<std::pair<uint16_t, bool>> writes;
    for (const auto& entry : frontEnd.log())
        writes.emplace_back(entry.value, entry.acknowledged);
    EXPECT_EQ(writes, (std::vector<std::pair<uint16_t, bool>>{
                          {0x80, true}, {0x90, true}, {0xA0, false}, {0xA0, true}}));

    // Writes of the wrong length are not taken.
    EXPECT_EQ(bench.i2cWrite(kVk7FrontEndAddresses[1], {2, 0x80, 0x10}), 1);
    EXPECT_EQ(bench.i2cWrite(kVk7OffsetConverterAddresses[0], {0x01, 0x23, 0x45}), 1);
    EXPECT_EQ(bench.vk7->frontEnd(1).voltsRange, 3);
}

TEST(Vk7OscilloscopeChips, OffsetAndResistanceSourceConvertersTakeBigEndianWords) {
    Vk7Bench bench;
    // The offset codes go out shifted right by 4, one word without register.
    EXPECT_EQ(bench.i2cWrite(kVk7OffsetConverterAddresses[0], bigEndianWord(0x8A50 >> 4)), 0);
    EXPECT_EQ(bench.i2cWrite(kVk7OffsetConverterAddresses[1], bigEndianWord(0x1230 >> 4)), 0);
    EXPECT_EQ(bench.vk7->offsetConverter(0).value(), 0x08A5);
    EXPECT_EQ(bench.vk7->offsetConverter(1).value(), 0x0123);

    // The source code 959 of channel 0 in register 0x31, 4000 of channel 1 in 0x38.
    EXPECT_EQ(bench.i2cWrite(kVk7OhmSourceAddress, {0x31, 0x03, 0xBF}), 0);
    EXPECT_EQ(bench.i2cWrite(kVk7OhmSourceAddress, {0x38, 0x0F, 0xA0}), 0);
    auto& source = bench.vk7->ohmSourceConverter();
    EXPECT_EQ(source.value(kVk7OhmSourceRegisters[0]), 959);
    EXPECT_EQ(source.value(kVk7OhmSourceRegisters[1]), 4000);
}

TEST(Vk7OscilloscopeChips, CombinationExpanderPortsAndItsSilence) {
    Vk7Bench bench;
    auto& expander = bench.vk7->combiExpander();
    // At power-on every pin is an input and the outputs are low.
    EXPECT_EQ(readExpander(bench, 6), 0xFFFF);
    EXPECT_EQ(readExpander(bench, 2), 0);
    EXPECT_EQ(writeExpander(bench, 4, 0), 0);
    EXPECT_EQ(writeExpander(bench, 6, 0xFF01), 0);
    EXPECT_EQ(writeExpander(bench, 2, 0x0042), 0);
    EXPECT_EQ(expander.value(6), 0xFF01);

    // Inputs read the cabling, outputs what they drive.
    expander.setOutsideLevels(0x0100);
    EXPECT_EQ(readExpander(bench, 0), 0x0100 | 0x0042);
    EXPECT_EQ(writeExpander(bench, 6, 0xFE01), 0);  // line 0 driven
    EXPECT_EQ(readExpander(bench, 0), 0x0042);
    EXPECT_EQ(writeExpander(bench, 2, 0x0142), 0);
    EXPECT_EQ(readExpander(bench, 0), 0x0142);
    // The polarity register inverts what the input port reads.
    EXPECT_EQ(writeExpander(bench, 4, 0x0002), 0);
    EXPECT_EQ(readExpander(bench, 0), 0x0140);

    expander.setAnswers(false);
    EXPECT_FALSE(readExpander(bench, 6));
    EXPECT_EQ(writeExpander(bench, 2, 0), 1);
    EXPECT_EQ(expander.value(2), 0x0142);
    expander.setAnswers(true);
    EXPECT_EQ(readExpander(bench, 2), 0x0142);
}

TEST(Vk7OscilloscopeChips, ResistanceOptionCommandAnswersAsTheKnobSays) {
    Vk7Bench bench;
    const Vk7Bench::Bytes command{0xF3, 0x00, 0x64, 0x0F, 0xA0, 0x12, 0x34, 0x00, 0x00, 0xFF, 0xFE};
    EXPECT_TRUE(bench.command(command));
    EXPECT_EQ(bench.vk7->ohmOptionConfig(), (std::array<uint16_t, 5>{100, 4000, 0x1234, 0, 0xFFFE}));

    bench.vk7->setOhmOptionAcknowledged(false);
    Vk7Bench::Bytes reply(2, 0xFF);
    ASSERT_TRUE(bench.fx2->handle({ControllerPipe::Fx2Command, {}, command, reply}));
    EXPECT_EQ(reply[1], 1);
}

TEST(Vk7OscilloscopeChips, TemperatureRegisterIsSignedSixteenthsOfADegreeAndDrivesTheDrift) {
    struct Case {
        double celsius;
        uint16_t raw;
    };
    const Case cases[] = {{25.0, 0x1900}, {35.0, 0x2300}, {-10.5, 0xF580}, {0.00390625, 1},
                          {150.0, 0x7FFF}, {-150.0, 0x8000}};
    Vk7Bench bench;
    // At first the calibration temperature.
    EXPECT_EQ(bench.readFpga(76) | bench.readFpga(77) << 8, 0x1900);
    const auto& model = bench.vk7->converter().model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.celsius);
        bench.vk7->setTemperature(c.celsius);
        EXPECT_EQ(bench.readFpga(76) | bench.readFpga(77) << 8, c.raw);
        EXPECT_NEAR(bench.vk7->converter().coreGain(0, 0) - model.gainError[0][0],
                    1.0 + model.gainDriftPerDegree * (c.celsius - model.calibrationTemperature), 1e-12);
    }
}
