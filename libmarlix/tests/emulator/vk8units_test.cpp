// The emulated VK8 board's devices on the I2C bus and its inputs: the units' registers and
// versions, the temperature sensor, the safe-ground monitor from each input's common mode and its
// unit's threshold with event 8 for each new error, the connection-test drive that each write arms
// for one measurement, and the four differential inputs of 2 MOhm.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "emulator/vk8/vk8board.h"

namespace Marlix::Emulator {
namespace {

using namespace std::chrono_literals;

// The board's units on a bus of their own, and the events it raises.
class UnitsOnABus {
    // First: what the board's events reach outlives the board, whose raiser may still run.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> events_;

  public:
    explicit UnitsOnABus(const Vk8BoardKnobs& knobs = {}) : board(std::make_shared<Vk8Board>(Vk8AnalogueModel{}, knobs)) {
        board->plugChips(bus);
        board->setEventSink([this](std::span<const uint8_t> raised) {
            std::lock_guard lock(mutex_);
            events_.insert(events_.end(), raised.begin(), raised.end());
            changed_.notify_all();
        });
    }
    UnitsOnABus(const UnitsOnABus&) = delete;
    UnitsOnABus& operator=(const UnitsOnABus&) = delete;

    uint8_t write(uint16_t address, std::vector<uint8_t> bytes) { return bus.write(address, bytes); }
    // The value of a register as the host reads it: its number, then its bytes.
    std::vector<uint8_t> read(uint16_t address, uint8_t reg, std::size_t width) {
        std::vector<uint8_t> value(width);
        if (bus.write(address, std::vector<uint8_t>{reg}) != kI2cAcknowledged || bus.read(address, value) != kI2cAcknowledged)
            return {};
        return value;
    }
    // The events once at least count have come, or the limit has passed.
    std::vector<uint8_t> events(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 20s, [&] { return events_.size() >= count; });
        return events_;
    }

    I2cBus bus;
    std::shared_ptr<Vk8Board> board;
};

TEST(Vk8Units, RegistersVersionsAndTemperature) {
    Vk8BoardKnobs knobs;
    knobs.temperature = 60.0;
    UnitsOnABus units(knobs);
    for (uint16_t c = 0; c < 4; ++c)
        EXPECT_EQ(units.read(static_cast<uint16_t>(0x30 + c), 16, 4), (std::vector<uint8_t>{0, 2, 0, 2})) << c;
    EXPECT_EQ(units.read(0x34, 16, 4), (std::vector<uint8_t>{0, 2, 0, 1}));
    units.board->channelUnit(1).setVersion({0, 1, 0, 9});
    EXPECT_EQ(units.read(0x31, 16, 4), (std::vector<uint8_t>{0, 1, 0, 9}));

    // A channel unit's registers in their widths; one it does not have is not acknowledged.
    EXPECT_EQ(units.write(0x32, {22, 0x00, 0x24, 0x08, 0x00, 0x08}), kI2cAcknowledged);
    EXPECT_EQ(units.board->channelUnit(2).frontEnd().controlWord, 0x082400U);
    EXPECT_EQ(units.board->channelUnit(2).frontEnd().offset, 0x800);
    EXPECT_EQ(units.write(0x32, {30, 1, 0}), kI2cAcknowledged);
    EXPECT_TRUE(units.board->channelUnit(2).poweredOn());
    EXPECT_EQ(units.write(0x32, {28, 1, 0}), kI2cNotAcknowledged);
    EXPECT_EQ(units.write(0x32, {29, 1, 0}), kI2cNotAcknowledged) << "the safe-ground switch is a byte";
    EXPECT_EQ(units.write(0x34, {29, 0x09}), kI2cAcknowledged);
    EXPECT_EQ(units.board->mainUnit().clockControl(), 0x09);

    // The sensor: 10 mV per degree above 0.5 V on a 12-bit converter of 2.4 V.
    EXPECT_EQ(units.read(0x34, 26, 2), (std::vector<uint8_t>{0x55, 0x07})) << "60 °C is the code 1877";
    units.board->mainUnit().setTemperature(25.0);
    EXPECT_EQ(units.read(0x34, 26, 2), (std::vector<uint8_t>{0x00, 0x05})) << "25 °C is the code 1280";
    EXPECT_EQ(vk8TemperatureCode(-100.0), 0);
    EXPECT_EQ(vk8TemperatureCode(300.0), 4095);
}

TEST(Vk8Units, MonitorComparesEachCommonModeWithItsUnitsThreshold) {
    struct Case {
        const char* name;
        bool safeGround;
        uint16_t code;
        double commonMode;
        bool error;
    };
    // The code 170 stands for 0.0299 V and 568 for 0.0999 V.
    const Case cases[] = {
        {"far above", true, 170, 0.5, true},
        {"below", true, 170, 0.02, false},
        {"safe ground off", false, 170, 0.5, false},
        {"0.05 V under 0.1 V", true, 568, 0.05, false},
        {"just above 0.1 V's code", true, 568, 0.1, true},
        {"negative", true, 170, -0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitsOnABus units;
        const uint8_t channel = 2;
        units.board->setCommonMode(channel, c.commonMode);
        ASSERT_EQ(units.write(0x32, {32, static_cast<uint8_t>(c.code), static_cast<uint8_t>(c.code >> 8)}), kI2cAcknowledged);
        ASSERT_EQ(units.write(0x32, {29, c.safeGround ? uint8_t{1} : uint8_t{0}}), kI2cAcknowledged);
        EXPECT_EQ(units.read(0x11, 3, 1), (std::vector<uint8_t>{c.error ? uint8_t{0x04} : uint8_t{0}}));
        EXPECT_EQ(units.board->safeGroundErrors(), c.error ? 0x04 : 0);
    }
}

TEST(Vk8Units, EachNewErrorRaisesEventEight) {
    UnitsOnABus units;
    Vk8Board& board = *units.board;
    ASSERT_EQ(units.write(0x30, {32, 170, 0}), kI2cAcknowledged);
    ASSERT_EQ(units.write(0x31, {32, 170, 0}), kI2cAcknowledged);
    ASSERT_EQ(units.write(0x30, {29, 1}), kI2cAcknowledged);
    ASSERT_EQ(units.write(0x31, {29, 1}), kI2cAcknowledged);
    EXPECT_EQ(units.read(0x11, 3, 1), (std::vector<uint8_t>{0}));
    EXPECT_EQ(board.safeGroundEventsQueued(), 0U);
    board.setCommonMode(0, 0.5);
    EXPECT_EQ(board.safeGroundEventsQueued(), 1U);
    // Channel 0's error stands: another common mode above it and a lower threshold bring nothing.
    board.setCommonMode(0, 0.6);
    ASSERT_EQ(units.write(0x30, {32, 100, 0}), kI2cAcknowledged);
    EXPECT_EQ(board.safeGroundEventsQueued(), 1U);
    board.setCommonMode(1, 0.5);
    EXPECT_EQ(board.safeGroundEventsQueued(), 2U);
    EXPECT_EQ(units.read(0x11, 3, 1), (std::vector<uint8_t>{0x03}));
    // Safe ground switched on anew over a standing error is a new error.
    ASSERT_EQ(units.write(0x30, {29, 1}), kI2cAcknowledged);
    EXPECT_EQ(board.safeGroundEventsQueued(), 3U);
    // Once gone, an error that comes back is new.
    board.setCommonMode(1, 0.0);
    board.setCommonMode(1, 0.5);
    EXPECT_EQ(board.safeGroundEventsQueued(), 4U);
    // Raised off the caller's thread, each as the byte 8.
    EXPECT_EQ(units.events(4), (std::vector<uint8_t>(4, 8)));
}

TEST(Vk8Units, EachDriveWriteArmsOneMeasurementAndTheOffsetHasTwelveBits) {
    UnitsOnABus units;
    Vk8ChannelUnit& unit = units.board->channelUnit(1);
    EXPECT_EQ(unit.takeDrive(), std::nullopt);
    ASSERT_EQ(units.write(0x31, {31, 3}), kI2cAcknowledged);
    EXPECT_EQ(unit.takeDrive(), std::optional<uint8_t>(3));
    EXPECT_EQ(unit.takeDrive(), std::nullopt) << "the start that took it ended it";
    unit.failWrites(1);
    ASSERT_EQ(units.write(0x31, {31, 1}), kI2cNotAcknowledged);
    EXPECT_EQ(unit.takeDrive(), std::nullopt) << "a refused write arms nothing";
    ASSERT_EQ(units.write(0x31, {31, 1}), kI2cAcknowledged);
    EXPECT_EQ(unit.takeDrive(), std::optional<uint8_t>(1));
    EXPECT_EQ(units.board->channelUnit(0).takeDrive(), std::nullopt) << "each unit its own";

    ASSERT_EQ(units.write(0x31, {27, 0xA4, 0x13}), kI2cAcknowledged);
    EXPECT_EQ(unit.ohmOffsetCode(), 0x3A4);
}

TEST(Vk8Units, FourDifferentialInputsOfTwoMegaohms) {
    // 1 V behind 500 kOhm into four 2 MOhm inputs in parallel: half of it on each.
    Vk8BoardKnobs knobs;
    knobs.source = ScenarioSource{ScenarioSource::Wave::Dc, 1.0, 0.0, 1000.0, 0.0, 5e5};
    knobs.commonModes = {0.0, 0.25, 0.0, 3.0};
    Vk8Board board(Vk8AnalogueModel{}, knobs);
    ASSERT_EQ(board.path().inputCount(), 4U);
    const InputVoltages volts = board.path().voltagesAt(0.0);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(volts[c], 0.5, 1e-9) << c;
    EXPECT_EQ(board.path().commonMode(1), 0.25) << "on both terminals, unseen by the reading";
    EXPECT_EQ(board.path().commonMode(3), 3.0);

    const Circuit wired = wiredForVk8(Circuit{});
    ASSERT_EQ(wired.inputs.size(), 4U);
    for (const auto& input : wired.inputs) {
        EXPECT_EQ(input.node, std::optional<std::size_t>{0});
        EXPECT_EQ(input.ohms, 2e6);
    }
    Circuit own;
    own.inputs.assign(4, Circuit::Input{std::nullopt, 2e6});
    EXPECT_EQ(wiredForVk8(own).inputs[0].node, std::nullopt) << "a circuit that wires four inputs stays";

    Vk8BoardKnobs tooMany;
    tooMany.commonModes.assign(5, 0.0);
    EXPECT_THROW(Vk8Board(Vk8AnalogueModel{}, tooMany), std::out_of_range);
}

}  // namespace
}  // namespace Marlix::Emulator
