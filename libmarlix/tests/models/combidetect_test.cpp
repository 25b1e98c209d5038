/*
 * Checks, register write by register write, how the VK7 and VK8 line detectors set up, drive and
 * sense their combination lines over an emulated I2C bus. The fixture plugs a LineDevice at a
 * model's address, a detector built on the bench's controller talks to it, and the test compares
 * the device's log with the expected values. Registers are preset before the detector is
 * constructed, because construction reads them and later writes build on what it left. Taking the
 * log empties it, so a comparison covers just the calls since the one before.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "emulator/i2cbus.h"
#include "models/vk7/combidetectvk7.h"
#include "models/vk8/combidetectvk8.h"
#include "usb/fx2bench.h"

using namespace Marlix;
using namespace Marlix::Testing;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Equality covers accepted too, so a refused write never equals an accepted one of the same
// register and value.
struct RegisterWrite {
    std::uint8_t reg;
    std::uint16_t value;
    bool accepted;
    bool operator==(const RegisterWrite&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RegisterWrite. The register goes through int because an 8-bit value would print as a character.
// A refused write of 0x0142 to register 2 prints as {2, 0x142, refused}.
void PrintTo(const RegisterWrite& write, std::ostream* out) {
    *out << "{" << int{write.reg} << ", 0x" << std::hex << write.value << std::dec
         << (write.accepted ? "" : ", refused") << "}";
}

RegisterWrite written(std::uint8_t reg, std::uint16_t value) {
    return {reg, value, true};
}

RegisterWrite refused(std::uint8_t reg, std::uint16_t value) {
    return {reg, value, false};
}

// A device of 16-bit registers, low byte first. It logs every register write, accepted or refused,
// refuses the next writes to a register or reads of one on request, and answers the reads of a
// register with pin states of its own where the pins differ from what was written.
class LineDevice : public Emulator::I2cRegisterDevice {
  public:
    std::uint8_t write(std::span<const std::uint8_t> data) override {
        std::unique_lock lock(mutex_);
        if (data.empty())
            return Emulator::kI2cAcknowledged;
        // Set before take() is called, which looks up the refusals under this register. It also
        // stays in place for the read that follows.
        pointer_ = data[0];
        // A single byte only selects the register for a following read. Refusing a read therefore
        // means refusing this selection, and the log gets no entry for it.
        if (data.size() == 1) {
            if (take(readRefusals_))
                return Emulator::kI2cNotAcknowledged;
        } else {
            // The bytes 0x42, 0x01 give 0x0142; with one value byte the high half is 0.
            const auto value = static_cast<std::uint16_t>(data[1] | (data.size() > 2 ? data[2] << 8 : 0));
            const bool refuse = take(writeRefusals_);
            // Logged before the refusal takes effect, so a failed attempt shows in the log while
            // the stored register keeps its old value.
            writes_.push_back({pointer_, value, !refuse});
            if (refuse)
                return Emulator::kI2cNotAcknowledged;
        }
        // The mutex covers the fields of this class only and is released before the base class
        // takes over the transfer.
        lock.unlock();
        return I2cRegisterDevice::write(data);
    }

    std::uint8_t read(std::span<std::uint8_t> data) override {
        std::unique_lock lock(mutex_);
        // Pin states answer two-byte reads only; another length, or a register without pins, gets
        // the stored value.
        if (const auto pins = pins_.find(pointer_); pins != pins_.end() && data.size() == 2) {
            data[0] = static_cast<std::uint8_t>(pins->second);
            data[1] = static_cast<std::uint8_t>(pins->second >> 8);
            return Emulator::kI2cAcknowledged;
        }
        lock.unlock();
        return I2cRegisterDevice::read(data);
    }

    void set16(std::uint8_t reg, std::uint16_t value) {
        set(reg, static_cast<std::uint8_t>(value));
        set(static_cast<std::uint8_t>(reg + 1), static_cast<std::uint8_t>(value >> 8));
    }
    std::uint16_t get16(std::uint8_t reg) const {
        return static_cast<std::uint16_t>(get(reg) | get(static_cast<std::uint8_t>(reg + 1)) << 8);
    }
    // The pins hide the stored value from reads over the bus until they are set again, while
    // get16() still returns what was written.
    void setPins(std::uint8_t reg, std::uint16_t pins) {
        std::lock_guard lock(mutex_);
        pins_[reg] = pins;
    }
    // The count replaces what is left of an earlier one and is not added to it.
    void refuseWrites(std::uint8_t reg, int count = 1) {
        std::lock_guard lock(mutex_);
        writeRefusals_[reg] = count;
    }
    // The next selection of the register uses up a refusal, even one made by a detector's
    // constructor, so it matters whether this is called before or after construction.
    void refuseReads(std::uint8_t reg, int count = 1) {
        std::lock_guard lock(mutex_);
        readRefusals_[reg] = count;
    }
    // The writes since the last call.
    std::vector<RegisterWrite> takeWrites() {
        std::lock_guard lock(mutex_);
        return std::exchange(writes_, {});
    }

  private:
    // Needs mutex_ held and pointer_ already set. Each hit uses up one refusal; a spent entry
    // stays in the map at 0 and counts as none.
    bool take(std::map<std::uint8_t, int>& refusals) {
        const auto left = refusals.find(pointer_);
        if (left == refusals.end() || left->second == 0)
            return false;
        --left->second;
        return true;
    }

    std::mutex mutex_;
    std::uint8_t pointer_ = 0;
    std::map<std::uint8_t, std::uint16_t> pins_;
    std::map<std::uint8_t, int> writeRefusals_;
    std::map<std::uint8_t, int> readRefusals_;
    std::vector<RegisterWrite> writes_;
};

constexpr std::uint16_t kVk7Expander = 39;
constexpr std::uint16_t kVk8BusyBee = 0x34;

class CombiLines : public testing::Test {
  protected:
    // The device with its registers set, plugged at the address; the log starts empty.
    std::shared_ptr<LineDevice> plug(std::uint16_t address, std::map<std::uint8_t, std::uint16_t> registers) {
        auto device = std::make_shared<LineDevice>();
        for (const auto& [reg, value] : registers)
            device->set16(reg, value);
        // The test and the bus share the device, so the test can read its log and registers while
        // a detector talks to it.
        bench.controller->i2c().plug(address, device);
        return device;
    }
    // Every address but kVk7Expander gives a VK8 detector. The constructor already goes over the
    // bus, so its writes are in the log when this returns.
    std::unique_ptr<AbstractCombiDetect> detectorAt(std::uint16_t address) {
        if (address == kVk7Expander)
            return std::make_unique<CombiDetectVK7>(controller);
        return std::make_unique<CombiDetectVK8>(controller);
    }
    // Nothing went over USB since the last call.
    bool busQuiet() {
        // Looked at before the log is cleared. A call whose result is ignored therefore just drops
        // the traffic so far.
        const bool quiet = bench.commands().empty();
        bench.device->clearRequestLog();
        return quiet;
    }

    // Has to stay ahead of controller, which is initialised from it and must be released before it
    // is destroyed.
    Fx2Bench bench;
    ObjectRef<AbstractFX> controller{&bench.controllerObject()};
};

// Register 6 gets bits 10 and 11 set and bits 1 to 7 cleared, the rest kept: 0xFFFF becomes 0xFF01
// and 0x00FE becomes 0x0C00. Register 2 becomes 0x0042 whatever it held. The polarity in register
// 4 is written in every row, the other two only where the value changes.
TEST_F(CombiLines, Vk7ConstructionSetsPolarityDirectionsAndReleasedLines) {
    const struct {
        std::uint16_t config;
        std::uint16_t output;
        std::vector<RegisterWrite> writes;
    } rows[] = {
        {0xFFFF, 0x0000, {written(4, 0), written(6, 0xFF01), written(2, 0x0042)}},
        {0x00FE, 0xFFFF, {written(4, 0), written(6, 0x0C00), written(2, 0x0042)}},
        // Combination lines keep their direction; nothing written that already holds.
        {0x0E00, 0x0042, {written(4, 0)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.config << " " << row.output);
        const auto expander = plug(kVk7Expander, {{4, 0xFFFF}, {6, row.config}, {2, row.output}});
        CombiDetectVK7 lines(controller);
        EXPECT_EQ(expander->takeWrites(), row.writes);
        EXPECT_EQ(expander->get16(4), 0);
    }
}

// Reading registers 6 and 2 and writing register 4 are the transfers construction cannot do
// without. Had it gone on to the directions after a failure, register 6 would hold 0xFF01 and not
// 0xFFFF.
TEST_F(CombiLines, Vk7ExpanderThatDoesNotAnswerFailsConstruction) {
    const std::vector<std::function<void(LineDevice&)>> failures = {
        [](LineDevice& device) { device.refuseReads(6); },
        [](LineDevice& device) { device.refuseReads(2); },
        [](LineDevice& device) { device.refuseWrites(4); },
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        // A new device for each failure, so that no refusal or written register is left over from
        // the one before.
        const auto expander = plug(kVk7Expander, {{6, 0xFFFF}});
        failures[i](*expander);
        try {
            CombiDetectVK7 lines(controller);
            ADD_FAILURE() << "constructed";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "I2C failed!");
        }
        // Nothing after the failed transfer: the directions stay as they were.
        EXPECT_EQ(expander->get16(6), 0xFFFF);
    }
    bench.controller->i2c().unplug(kVk7Expander);
    EXPECT_THROW(CombiDetectVK7 lines(controller), std::runtime_error);

    // A failed write of the directions or levels after the three first transfers is not fatal.
    const auto expander = plug(kVk7Expander, {{6, 0xFFFF}});
    expander->refuseWrites(6);
    EXPECT_NO_THROW(CombiDetectVK7 lines(controller));
}

// Direction register 24 gets 0x3808 set and 0x00C0 cleared, level register 22 gets 0x08C0 set and
// 0x3000 cleared. From all ones that gives 0xFF3F and 0xCFFF. The third row already has these
// bits, so nothing is written.
TEST_F(CombiLines, Vk8ConstructionMakesTheLinePinsOutputsAndReleasesTheMasterLine) {
    const struct {
        std::uint16_t direction;
        std::uint16_t levels;
        std::vector<RegisterWrite> writes;
    } rows[] = {
        {0x0000, 0x0000, {written(24, 0x3808), written(22, 0x08C0)}},
        {0xFFFF, 0xFFFF, {written(24, 0xFF3F), written(22, 0xCFFF)}},
        {0x3808, 0x08C0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.direction << " " << row.levels);
        const auto busyBee = plug(kVk8BusyBee, {{24, row.direction}, {22, row.levels}});
        CombiDetectVK8 lines(controller);
        EXPECT_EQ(busyBee->takeWrites(), row.writes);
    }

    // Failed reads leave 0 to start from.
    const auto busyBee = plug(kVk8BusyBee, {{24, 0xFFFF}, {22, 0xFFFF}});
    // With both reads refused the stored 0xFFFF must not show: the writes are those of the first
    // row, which starts from 0.
    busyBee->refuseReads(24);
    busyBee->refuseReads(22);
    CombiDetectVK8 lines(controller);
    EXPECT_THAT(busyBee->takeWrites(), ElementsAre(written(24, 0x3808), written(22, 0x08C0)));
    bench.controller->i2c().unplug(kVk8BusyBee);
    // Unlike the VK7 detector, this one can be constructed with nothing at its address.
    EXPECT_NO_THROW(CombiDetectVK8 silent(controller));
}

// One call on a detector, the exact writes it should cause and the value it should return. Calls
// that return nothing go through on(), which answers false, so sensed can keep its default.
struct LineStep {
    std::string what;
    std::function<bool(AbstractCombiDetect&)> operation;
    std::vector<RegisterWrite> writes;
    bool sensed = false;
};

bool sense(AbstractCombiDetect& lines, std::uint32_t line) {
    return lines.senseLine(line);
}

// The steps run on one detector and build on each other: a step's expected values contain the bits
// left by the steps before it, so inserting or moving one changes the rows after it.
void runSteps(AbstractCombiDetect& lines, LineDevice& device, const std::vector<LineStep>& steps) {
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.operation(lines), step.sensed);
        EXPECT_EQ(device.takeWrites(), step.writes);
    }
}

// Wraps a call on the concrete class, which is needed for methods the tests reach only there, such
// as setMasterLine. The static_cast is not checked, so Lines has to be the class of the detector
// given to runSteps.
template <class Lines, class Call>
std::function<bool(AbstractCombiDetect&)> on(Call call) {
    return [call](AbstractCombiDetect& lines) {
        call(static_cast<Lines&>(lines));
        return false;
    };
}

TEST_F(CombiLines, Vk7LineOperationsChangeOnlyTheirBits) {
    const auto expander = plug(kVk7Expander, {{6, 0x0100}, {2, 0x0042}});
    CombiDetectVK7 lines(controller);
    ASSERT_THAT(expander->takeWrites(), ElementsAre(written(4, 0), written(6, 0x0D00)));
    expander->setPins(0, 0x0200);
    using L = CombiDetectVK7;
    runSteps(lines, *expander,
             {
                 {"sense 0, already an input", [](auto& l) { return sense(l, 0); }, {}, false},
                 {"sense 1", [](auto& l) { return sense(l, 1); }, {written(6, 0x0F00)}, true},
                 {"drive 0 high",
                  on<L>([](L& l) { l.driveLine(0, true); }),
                  {written(6, 0x0E00), written(2, 0x0142)}},
                 {"drive 0 high again", on<L>([](L& l) { l.driveLine(0, true); }), {}},
                 {"drive 0 low", on<L>([](L& l) { l.driveLine(0, false); }), {written(2, 0x0042)}},
                 {"drive 1 high",
                  on<L>([](L& l) { l.driveLine(1, true); }),
                  {written(6, 0x0C00), written(2, 0x0242)}},
                 {"chain end", on<L>([](L& l) { l.setChainEnd(true); }), {written(2, 0x02C6)}},
                 {"master", on<L>([](L& l) { l.setMasterLine(true); }), {written(2, 0x02C4)}},
                 {"master again", on<L>([](L& l) { l.setMasterLine(true); }), {}},
                 {"clock", on<L>([](L& l) { l.setClockLine(true); }), {written(2, 0x0284)}},
                 {"clock released", on<L>([](L& l) { l.setClockLine(false); }), {written(2, 0x02C4)}},
                 {"master released", on<L>([](L& l) { l.setMasterLine(false); }), {written(2, 0x02C6)}},
                 {"no chain end", on<L>([](L& l) { l.setChainEnd(false); }), {written(2, 0x0242)}},
                 {"sense 1 releases it", [](auto& l) { return sense(l, 1); }, {written(6, 0x0E00)}, true},
             });
    EXPECT_EQ(expander->get16(6), 0x0E00);
    EXPECT_EQ(expander->get16(2), 0x0242);
}

TEST_F(CombiLines, Vk8LineOperationsChangeOnlyTheirBits) {
    const auto busyBee = plug(kVk8BusyBee, {{24, 0x3808}, {22, 0x08C0}});
    CombiDetectVK8 lines(controller);
    ASSERT_THAT(busyBee->takeWrites(), IsEmpty());
    // Register 22 holds the levels and also answers with the pins. After a sense has read 0x0010
    // the next write is still 0x08F0, so writes have to build on the remembered levels and never
    // on a pin read. Set after construction, which takes its starting levels from this register.
    busyBee->setPins(22, 0x0010);
    using L = CombiDetectVK8;
    runSteps(lines, *busyBee,
             {
                 {"sense 0", [](auto& l) { return sense(l, 0); }, {written(22, 0x08E0)}, false},
                 {"sense 1", [](auto& l) { return sense(l, 1); }, {written(22, 0x08F0)}, true},
                 {"drive 0 low",
                  on<L>([](L& l) { l.driveLine(0, false); }),
                  {written(24, 0x3828), written(22, 0x08D0)}},
                 {"drive 0 high", on<L>([](L& l) { l.driveLine(0, true); }), {written(22, 0x08F0)}},
                 {"sense 0 releases it", [](auto& l) { return sense(l, 0); }, {written(24, 0x3808)}, false},
                 // Construction leaves the chain-end bit as it was read: here marked.
                 {"chain end", on<L>([](L& l) { l.setChainEnd(true); }), {}},
                 {"no chain end", on<L>([](L& l) { l.setChainEnd(false); }), {written(22, 0x08F8)}},
                 {"chain end again", on<L>([](L& l) { l.setChainEnd(true); }), {written(22, 0x08F0)}},
                 {"no chain end again", on<L>([](L& l) { l.setChainEnd(false); }), {written(22, 0x08F8)}},
                 {"master", on<L>([](L& l) { l.setMasterLine(true); }), {written(22, 0x00F8)}},
                 {"master again", on<L>([](L& l) { l.setMasterLine(true); }), {}},
                 {"master released", on<L>([](L& l) { l.setMasterLine(false); }), {written(22, 0x08F8)}},
             });
}

// All pins are high, so a line number wrongly mapped to a real line would sense true.
TEST_F(CombiLines, OtherLinesDoNothingOnTheBus) {
    const auto expander = plug(kVk7Expander, {});
    const auto busyBee = plug(kVk8BusyBee, {});
    expander->setPins(0, 0xFFFF);
    busyBee->setPins(22, 0xFFFF);
    CombiDetectVK7 vk7(controller);
    CombiDetectVK8 vk8(controller);
    for (AbstractCombiDetect* lines :
         {static_cast<AbstractCombiDetect*>(&vk7), static_cast<AbstractCombiDetect*>(&vk8)}) {
        // Drops the traffic of construction or of the detector before, so that the check below
        // covers this loop only.
        busQuiet();
        for (const std::uint32_t line : {2u, 3u, 0xFFFFFFFFu}) {
            EXPECT_FALSE(lines->senseLine(line)) << line;
            lines->driveLine(line, true);
            lines->driveLine(line, false);
        }
        EXPECT_TRUE(busQuiet());
    }
}

// Each operation whose register write fails once: the cache keeps the old value, so the same call
// writes again, and once written a third call writes nothing.
TEST_F(CombiLines, AFailedWriteIsWrittenAgainByTheNextCall) {
    // The value in after is the constructed one with the operation's bit changed: VK7 master turns
    // 0x0042 into 0x0040, VK8 chain end off turns 0x08C0 into 0x08C8.
    const struct {
        std::string what;
        std::uint16_t address;
        std::uint8_t reg;
        std::uint16_t after;
        std::function<void(AbstractCombiDetect&)> call;
    } rows[] = {
        {"vk7 master", kVk7Expander, 2, 0x0040,
         [](AbstractCombiDetect& l) { static_cast<CombiDetectVK7&>(l).setMasterLine(true); }},
        {"vk7 clock", kVk7Expander, 2, 0x0002,
         [](AbstractCombiDetect& l) { static_cast<CombiDetectVK7&>(l).setClockLine(true); }},
        {"vk7 chain end", kVk7Expander, 2, 0x00C6, [](AbstractCombiDetect& l) { l.setChainEnd(true); }},
        {"vk7 drive direction", kVk7Expander, 6, 0x0E00,
         [](AbstractCombiDetect& l) { l.driveLine(0, true); }},
        {"vk7 drive level", kVk7Expander, 2, 0x0142, [](AbstractCombiDetect& l) { l.driveLine(0, true); }},
        {"vk8 master", kVk8BusyBee, 22, 0x00C0,
         [](AbstractCombiDetect& l) { static_cast<CombiDetectVK8&>(l).setMasterLine(true); }},
        {"vk8 chain end", kVk8BusyBee, 22, 0x08C8, [](AbstractCombiDetect& l) { l.setChainEnd(false); }},
        {"vk8 drive direction", kVk8BusyBee, 24, 0x3828,
         [](AbstractCombiDetect& l) { l.driveLine(0, true); }},
        {"vk8 drive level", kVk8BusyBee, 22, 0x08E0, [](AbstractCombiDetect& l) { l.driveLine(0, true); }},
        {"vk8 sense level", kVk8BusyBee, 22, 0x08E0, [](AbstractCombiDetect& l) { l.senseLine(0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Already in the constructed state, so construction writes only the polarity.
        const auto device = plug(row.address, {{6, 0x0F00}, {2, 0x0042}, {24, 0x3808}, {22, 0x08C0}});
        const auto lines = detectorAt(row.address);
        device->takeWrites();
        const std::uint16_t before = device->get16(row.reg);

        device->refuseWrites(row.reg);
        row.call(*lines);
        const auto first = device->takeWrites();
        // Contains and not an exact list, because driveLine may write the direction and the level
        // in one call and only one of them is refused.
        EXPECT_THAT(first, testing::Contains(refused(row.reg, row.after)));
        EXPECT_EQ(device->get16(row.reg), before);

        row.call(*lines);
        EXPECT_THAT(device->takeWrites(), testing::Contains(written(row.reg, row.after)));
        EXPECT_EQ(device->get16(row.reg), row.after);

        // Nothing more to write shows that the accepted value was remembered, for both registers
        // where the call uses two.
        row.call(*lines);
        EXPECT_THAT(device->takeWrites(), IsEmpty());
    }
}

// While a line is still an output its pin reads back this instrument's own level, so a line that
// could not be switched to input is not sensed, and the next sense tries the switch again.
TEST_F(CombiLines, ALineThatStaysAnOutputIsNotSensed) {
    const struct {
        std::uint16_t address;
        std::uint8_t direction;
        std::uint16_t input;
        std::uint8_t pinRegister;
    } rows[] = {
        {kVk7Expander, 6, 0x0D00, 0},
        {kVk8BusyBee, 24, 0x3808, 22},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        const auto device = plug(row.address, {{6, 0x0C00}, {2, 0x0042}, {24, 0x3808}, {22, 0x08C0}});
        const auto lines = detectorAt(row.address);
        // Driven high on purpose: the VK8 level bit is then already set, so sensing writes the
        // direction only and the log below holds just the two attempts.
        lines->driveLine(0, true);
        device->setPins(row.pinRegister, 0xFFFF);
        device->takeWrites();
        device->refuseWrites(row.direction);
        // The pins read 0xFFFF, so a detector that ignored the failed switch would return true
        // here.
        EXPECT_FALSE(lines->senseLine(0));
        EXPECT_TRUE(lines->senseLine(0));
        EXPECT_THAT(device->takeWrites(),
                    ElementsAre(refused(row.direction, row.input), written(row.direction, row.input)));
    }
}

// The lines are inputs already and their pins high, so the single refused read is the one reason
// for the first false, and the same call succeeds right after.
TEST_F(CombiLines, AFailedPinReadIsNotSensed) {
    const auto expander = plug(kVk7Expander, {{6, 0x0F00}, {2, 0x0042}});
    const auto busyBee = plug(kVk8BusyBee, {{24, 0x3808}, {22, 0x08C0}});
    expander->setPins(0, 0x0300);
    busyBee->setPins(22, 0x0030);
    CombiDetectVK7 vk7(controller);
    CombiDetectVK8 vk8(controller);
    // Set after construction, because the VK8 constructor reads register 22 too and would use up
    // the one refusal.
    expander->refuseReads(0);
    busyBee->refuseReads(22);
    EXPECT_FALSE(vk7.senseLine(1));
    EXPECT_FALSE(vk8.senseLine(1));
    EXPECT_TRUE(vk7.senseLine(1));
    EXPECT_TRUE(vk8.senseLine(1));
}

}  // namespace
