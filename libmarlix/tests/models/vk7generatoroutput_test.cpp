// The VK7 generator's output on the emulated instrument: relay, converters, clock, start and stop,
// trigger outputs and status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "hardware/triggersettings.h"
#include "usb/fx2bench.h"
#include "vk7generatorbench.h"

using namespace Marlix;
using namespace Marlix::Testing;
using std::chrono::milliseconds;

namespace {

// Compares whole entries and not prefixes, so looking for "FPGA 71 := 1" does not match "FPGA 71
// := 128".
bool contains(const std::vector<std::string>& log, const std::string& what) {
    return std::find(log.begin(), log.end(), what) != log.end();
}

// Joins four consecutive byte registers into one value, lowest byte first. Bytes 3, 0, 2, 0 from
// reg upwards give 0x20003.
uint32_t written32(Vk7GeneratorBench& bench, uint16_t reg) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t{bench.vk7->writtenRegister(static_cast<uint16_t>(reg + i))} << (8 * i);
    return value;
}

}  // namespace

TEST(Vk7GeneratorOutput, OutputOnProgramsEverythingThenClosesTheRelayWithItsWaits) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    // Building the generator already writes to the instrument; entries before this index belong to
    // that and are skipped.
    const std::size_t before = bench.log().size();
    generator.onOutputOnChanged(&settings);

    const auto entries = bench.vk7->generator().log();
    std::vector<std::string> relay;
    std::vector<std::chrono::steady_clock::time_point> at;
    // Set by the first upload entry. Relay entries are checked against it as the log is walked in
    // order, so a relay step ahead of the upload fails at that entry.
    bool programmed = false;
    for (std::size_t i = before; i < entries.size(); ++i) {
        const std::string& what = entries[i].what;
        if (what.rfind("upload", 0) == 0)
            programmed = true;
        if (what.rfind("expander 3", 0) == 0 || what.rfind("FPGA 70", 0) == 0) {
            EXPECT_TRUE(programmed) << "the relay closes only on a programmed output";
            relay.push_back(what);
            at.push_back(entries[i].at);
        }
    }
    // Has to be an assertion: the time checks below index at[1] to at[4], which exist only if all
    // five steps were logged.
    ASSERT_EQ(relay, (std::vector<std::string>{"expander 3 := 6", "FPGA 70 := 1", "expander 3 := 4",
                                               "expander 3 := 0", "expander 3 := 128"}));
    // The waits are real time between log entries. Only lower limits are checked, since a loaded
    // machine can stretch a wait but not shorten it.
    EXPECT_GE(at[2] - at[1], milliseconds(150));
    EXPECT_GE(at[3] - at[2], milliseconds(50));
    EXPECT_GE(at[4] - at[3], milliseconds(50));
    // Expander 2 holds the range switch: 5 stands for range 1, and the tests below see 4 for range
    // 2 and 7 for the open switch.
    EXPECT_EQ(bench.lastValue("expander 2 := "), "5");  // range 1
    EXPECT_NE(bench.lastValue("DAC clock "), "");

    // The same state again changes nothing.
    const std::size_t on = bench.log().size();
    generator.onOutputOnChanged(&settings);
    EXPECT_EQ(bench.log().size(), on);

    settings.outputOn = false;
    generator.onOutputOnChanged(&settings);
    const auto off = bench.vk7->generator().log();
    std::vector<std::string> opened;
    for (std::size_t i = on; i < off.size(); ++i)
        opened.push_back(off[i].what);
    // Compares everything logged since the relay closed, so switching off may write these three
    // values and nothing else; converters and clock keep their settings.
    EXPECT_EQ(opened, (std::vector<std::string>{"expander 3 := 0", "expander 3 := 15", "FPGA 70 := 0"}));
    EXPECT_GE(off[on + 1].at - off[on].at, milliseconds(10));
}

// On range 2 the hand-written row has a point every 1.2 V, 390 codes apart, which is 325 codes per
// volt. 5.0 V gives 1625 exactly. 5.01 V gives 1628.25: converter 1 takes 1628, and the remaining
// quarter code moves converter 3 from its centre 2048 by 250 to 2298. The last point follows the
// same slope: 3900 + 0.6 * 325 = 4095 at 12.6 V.
TEST(Vk7GeneratorOutput, GainCodesFollowTheCalibratedRowOfTheRange) {
    struct Case {
        double amplitude;
        const char* code;
        const char* fine;
    };
    Vk7GeneratorBench bench;
    // The hand-written tree is needed here because the expected codes are worked out from its
    // round numbers.
    HardwareGeneratorVK7& generator = bench.build(HandTree().bytes());
    GeneratorSettings settings = sineSettings();
    settings.amplitudeRangeIndex = 2;
    settings.amplitude = 3.0;
    generator.onOutputOnChanged(&settings);
    // The codes below hold only without the correction for short periods. Register 81 is the
    // lowest byte of the 32-bit count read by written32 in the start test, so a value above 20
    // here puts the whole count above 20.
    ASSERT_GT(std::stoul(bench.lastValue("FPGA 81 := ")), 20U) << "no short-period correction";
    // Above the last point (12.6 V) the last code holds, fine centred.
    for (const Case c : {Case{5.0, "1625", "2048"}, Case{5.01, "1628", "2298"}, Case{12.0, "3900", "2048"},
                         Case{12.6, "4095", "2048"}, Case{12.62, "4095", "2048"}}) {
        settings.amplitude = c.amplitude;
        generator.onAmplitudeChanged(&settings);
        EXPECT_EQ(bench.lastValue("converter 1 := "), c.code) << c.amplitude;
        EXPECT_EQ(bench.lastValue("converter 3 := "), c.fine) << c.amplitude;
        EXPECT_EQ(bench.lastValue("expander 2 := "), "4");
        EXPECT_EQ(generator.getAmplitudeRangeIndex(), 2U);
    }
    // Auto ranging takes the smallest range that holds the amplitude.
    settings.amplitudeAutoRanging = true;
    // The range index in the settings is still 2; with auto ranging on, the generator picks range
    // 1 for 0.5 V by itself.
    settings.amplitude = 0.5;
    generator.onAmplitudeChanged(&settings);
    EXPECT_EQ(generator.getAmplitudeRangeIndex(), 1U);
    EXPECT_EQ(bench.lastValue("expander 2 := "), "5");
}

// The range switch has to move while converter 1 holds the lower of the old and the new code. A
// falling code is therefore written before the switch and a rising one after it. The 10 V set up
// first is code 3250 and the final 11 V is 3575, both on range 2.
TEST(Vk7GeneratorOutput, GainAndRangeSwitchOrderKeepsTheOutputFromOvershooting) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build(HandTree().bytes());
    GeneratorSettings settings = sineSettings();
    settings.amplitudeRangeIndex = 2;
    settings.amplitude = 10.0;
    generator.onOutputOnChanged(&settings);
    // Changes the amplitude and returns which of the two parts were written, in order. The values
    // are cut off at " :=", so only the sequence is compared. The caller sets the range index
    // beforehand.
    const auto order = [&](double amplitude) {
        settings.amplitude = amplitude;
        const std::size_t from = bench.log().size();
        generator.onAmplitudeChanged(&settings);
        std::vector<std::string> out;
        for (const auto& what : bench.logSince(from)) {
            if (what.rfind("converter 1", 0) == 0 || what.rfind("expander 2", 0) == 0)
                out.push_back(what.substr(0, what.find(" :=")));
        }
        return out;
    };
    settings.amplitudeRangeIndex = 1;
    EXPECT_EQ(order(0.5), (std::vector<std::string>{"converter 1", "expander 2"}));  // a lower code first
    settings.amplitudeRangeIndex = 2;
    EXPECT_EQ(order(11.0), (std::vector<std::string>{"expander 2", "converter 1"}));
}

// Converter 0 carries the offset and converter 2 its fine part. With a one-row table an offset
// change writes both; with three rows it leaves converter 2 alone, and that channel moves with the
// gain instead.
TEST(Vk7GeneratorOutput, FineOffsetTableDecidesWhoseTheFineOffsetChannelIs) {
    struct Case {
        const char* name;
        Emulator::Vk7FineOffsetTable table;
        bool offsetUsesFine;
        bool gainMovesFine;
    };
    for (const Case c : {Case{"one row", Emulator::Vk7FineOffsetTable::OneRow, true, false},
                         Case{"three rows", Emulator::Vk7FineOffsetTable::ThreeRows, false, true}}) {
        SCOPED_TRACE(c.name);
        Vk7GeneratorBench bench;
        Emulator::Vk7CalibrationOptions options;
        options.fineTable = c.table;
        HardwareGeneratorVK7& generator = bench.build(vk7CalibrationTree(options));
        GeneratorSettings settings = sineSettings();
        generator.onOutputOnChanged(&settings);

        // Runs the change and lists the offset converters it wrote, in order and with repeats, so
        // a superfluous write shows too. The first 11 characters are the name without the value,
        // as in "converter 2".
        const auto channelsWritten = [&](auto change) {
            const std::size_t from = bench.log().size();
            change();
            std::vector<std::string> channels;
            for (const auto& what : bench.logSince(from)) {
                if (what.rfind("converter 0", 0) == 0 || what.rfind("converter 2", 0) == 0)
                    channels.push_back(what.substr(0, 11));
            }
            return channels;
        };
        const auto offsetChannels = channelsWritten([&] {
            settings.offset = 1.5;
            generator.onOffsetChanged(&settings);
        });
        const std::vector<std::string> expected =
            c.offsetUsesFine ? std::vector<std::string>{"converter 0", "converter 2"} : std::vector<std::string>{"converter 0"};
        EXPECT_EQ(offsetChannels, expected);
        const auto gainChannels = channelsWritten([&] {
            settings.amplitude = 0.2;
            generator.onAmplitudeChanged(&settings);
        });
        const bool fineMoved = std::find(gainChannels.begin(), gainChannels.end(), "converter 2") != gainChannels.end();
        // The condition is true for both tables, by different routes: with three rows the gain
        // moves the fine channel directly, with one row the offset is corrected and takes it
        // along.
        EXPECT_EQ(fineMoved, c.gainMovesFine || c.offsetUsesFine) << "the one-row board corrects through the offset";
    }
}

TEST(Vk7GeneratorOutput, NoAmplitudeOpensTheRangeSwitchWithTheOneRowTable) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    generator.onOutputOnChanged(&settings);
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one list.
    for (const auto change : {+[](GeneratorSettings& s) { s.amplitude = 0.0; },
                              +[](GeneratorSettings& s) { s.signalType = kSignalTypeDC; }}) {
        GeneratorSettings changed = settings;
        change(changed);
        // Passing a changed copy keeps the original settings intact, so the call below can bring
        // the amplitude back and show that the switch closes again on range 1.
        generator.onAmplitudeChanged(&changed);
        EXPECT_EQ(bench.lastValue("expander 2 := "), "7");
        EXPECT_EQ(bench.lastValue("converter 1 := "), "0");
        EXPECT_EQ(bench.lastValue("converter 3 := "), "0");
        generator.onAmplitudeChanged(&settings);
        EXPECT_EQ(bench.lastValue("expander 2 := "), "5");
    }
}

// Each mode has a control byte in register 71 and a sub-mode in register 117. Active trigger
// inputs add 0x20 to the control byte of modes 0, 1 and 8 to 11, for example 0x84 becomes 0xA4.
// Modes 2 to 7 share 0x80 with or without inputs and differ only in the sub-mode, which takes each
// value from 1 to 6 once.
TEST(Vk7GeneratorOutput, StartWritesTheControlByteAndSubModeOfEveryMode) {
    struct Case {
        int mode;
        uint8_t control;
        uint8_t subMode;
        uint8_t controlWithInput;
    };
    const Case cases[] = {
        {0, 0x80, 0, 0xA0}, {1, 0xC0, 0, 0xE0}, {2, 0x80, 5, 0x80},  {3, 0x80, 1, 0x80},
        {4, 0x80, 4, 0x80}, {5, 0x80, 6, 0x80}, {6, 0x80, 2, 0x80},  {7, 0x80, 3, 0x80},
        {8, 0x84, 0, 0xA4}, {9, 0x8C, 0, 0xAC}, {10, 0x84, 0, 0xA4}, {11, 0x8C, 0, 0xAC},
    };
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    generator.onOutputOnChanged(&settings);
    // The register holds the count less one, so one is added to get the length the segment modes
    // divide.
    const uint32_t n = written32(bench, 81) + 1;
    TriggerInputSettings ext2{true, 0};
    TriggerInputSettings ext3{true, 1};
    TriggerInputSettings off{false, 0};
    // Chosen to need more than 16 bits: the low byte 3 is expected in register 85 and the third
    // byte 2 in register 121, which is apart from the others. A count below 65536 would not reach
    // register 121.
    settings.burstCount = 0x20003;
    settings.burstSampleCount = 100;
    settings.burstSegmentCount = 4;
    for (const bool withInput : {false, true}) {
        // The position in the list decides the bit in register 88: the second and third input on
        // give 2 + 4 = 6, and the disabled first one adds nothing.
        settings.triggerInputSettings = withInput ? std::vector{&off, &ext2, &ext3} : std::vector{&off, &off, &off};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << (withInput ? " with inputs" : ""));
            settings.mode = c.mode;
            generator.start(&settings);
            EXPECT_EQ(bench.vk7->writtenRegister(71), withInput ? c.controlWithInput : c.control);
            EXPECT_EQ(bench.vk7->writtenRegister(117), c.subMode);
            EXPECT_EQ(bench.vk7->writtenRegister(88), withInput ? 6 : 0);
            EXPECT_EQ(bench.vk7->writtenRegister(90), withInput ? 2 : 0);
            if (c.mode == 1) {
                EXPECT_EQ(bench.vk7->writtenRegister(85), 3);
                EXPECT_EQ(bench.vk7->writtenRegister(121), 2);
            }
            if (c.mode == 8 || c.mode == 9) {
                // The register takes the sample count less two: 100 becomes 98.
                EXPECT_EQ(written32(bench, 113), 98U);
            }
            if (c.mode == 10 || c.mode == 11) {
                // In these two modes the length is the whole period divided by the segment count
                // of 4, again less two. A period of 1000 would give 248.
                EXPECT_EQ(written32(bench, 113), n / 4 - 2);
            }
            generator.stop(&settings);
            // Stopping puts 1 into the control register, so each mode starts from the stopped
            // state and a byte left by the mode before cannot pass as its own.
            EXPECT_EQ(bench.vk7->writtenRegister(71), 1);
        }
    }
}

// With a trigger input on, a finished burst does not end the run: the auxiliary flag stays 0 and
// the notification raises no event. Without inputs the flag is 1, and the end of the burst reaches
// the listener exactly once.
TEST(Vk7GeneratorOutput, CountedBurstEndsTheRunOnlyWithTheAuxiliaryFlag) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    HeardEvents heard;
    bench.hearEvents(heard);
    GeneratorSettings settings = sineSettings();
    generator.onOutputOnChanged(&settings);
    settings.mode = 1;
    settings.burstCount = 3;

    TriggerInputSettings ext1{true, 0};
    settings.triggerInputSettings = {&ext1};
    generator.start(&settings);
    EXPECT_EQ(bench.controller->auxiliaryFlag(), 0);
    // Called directly and not through the event pipe, so the empty list can be checked at once
    // without waiting.
    generator.notifyBurstCompleted();
    EXPECT_TRUE(heard.all().empty());
    generator.stop(&settings);

    settings.triggerInputSettings.clear();
    generator.start(&settings);
    EXPECT_EQ(bench.controller->auxiliaryFlag(), 1);
    // The bursts need 3 ms of emulated time; the clock is moved to 1 s by hand, and advance then
    // lets the instrument act on it.
    bench.time = 1.0;  // 3 periods at 1 kHz are long over
    ASSERT_TRUE(bench.vk7->advance());
    // The event comes over the event pipe on another thread, so the test has to wait before it
    // looks at the list.
    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_EQ(heard.all(), std::vector<uint32_t>{kHardwareEventBurstCompleted});
    // No longer running: restoring the clock leaves the control register alone.
    const std::size_t from = bench.log().size();
    // For a running generator this call first writes 1 to register 71, as the next test shows.
    // That the entry is missing proves the burst end cleared the running state.
    generator.restoreDacClock();
    EXPECT_FALSE(contains(bench.logSince(from), "FPGA 71 := 1"));
    // A second notification after the run has ended must not raise a second event.
    generator.notifyBurstCompleted();
    EXPECT_EQ(heard.all().size(), 1U);
    bench.stopHearing(heard);
}

TEST(Vk7GeneratorOutput, RestoringTheClockMakesALockedAnewChipPlayAgain) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    generator.restoreDacClock();
    // The two entries come from building the generator, so the call itself has added none.
    EXPECT_EQ(bench.log().size(), 2U) << "with the output off nothing is written";

    generator.onOutputOnChanged(&settings);
    generator.start(&settings);
    const std::string clock = bench.lastValue("DAC clock ");
    // Writes to the clock chip past the generator object, which therefore does not know that its
    // clock has stopped. The log entry below confirms that the chip really did stop.
    ASSERT_EQ(bench.fx2->i2cWriteRegister8(0x70, 246, 2), 0);
    EXPECT_EQ(bench.log().back(), "DAC clock stopped");
    const std::size_t from = bench.log().size();
    generator.restoreDacClock();
    const auto restored = bench.logSince(from);
    ASSERT_FALSE(restored.empty());
    // The output is stopped first, then the clock is set to its former value, and the control byte
    // comes last, so the generator does not run while the clock is being changed. 128 is 0x80, the
    // byte a start in mode 0 writes.
    EXPECT_EQ(restored.front(), "FPGA 71 := 1");
    EXPECT_TRUE(contains(restored, "DAC clock " + clock));
    EXPECT_EQ(restored.back(), "FPGA 71 := 128");
}

// The first output has the bits from 0, the second those from 2 and the third those from 4. For
// the first output, event 1 is stored as 2 and event 2 as 3. For the third, event 0 is stored as 1
// (0x10) and event 5 as 4 (0x40). A disabled output or an event it does not have clears its own
// field and leaves the others.
TEST(Vk7GeneratorOutput, TriggerOutputsShareRegister89FieldByField) {
    struct Step {
        uint32_t id;
        bool enabled;
        int event;
        uint8_t register89;
    };
    // The steps build on each other: each expected value contains the fields left by the steps
    // before it, so their order matters. Id 0x300400 belongs to no output and leaves the register
    // at 0x07.
    const std::vector<Step> steps{
        {0x300100, true, 1, 0x02},  {0x300200, true, 0, 0x06},  {0x300100, false, 1, 0x04},
        {0x300300, true, 5, 0x44},  {0x300300, true, 0, 0x14},  {0x300100, true, 6, 0x14},
        {0x300100, true, 2, 0x17},  {0x300300, false, 2, 0x07}, {0x300400, true, 1, 0x07},
        {0x300200, true, -1, 0x03},
    };
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    for (const Step& s : steps) {
        TriggerOutputSettings output{s.enabled, s.event};
        generator.onTriggerOutputChanged(s.id, &output);
        EXPECT_EQ(bench.vk7->writtenRegister(89), s.register89) << std::hex << s.id << " event " << s.event;
    }
    const std::size_t from = bench.log().size();
    // Only the third output can be triggered by software, as a pulse on register 124. It works
    // here although its field was last cleared.
    EXPECT_TRUE(generator.triggerOutput(0x300300));
    EXPECT_EQ(bench.logSince(from), (std::vector<std::string>{"FPGA 124 := 1", "FPGA 124 := 0"}));
    EXPECT_FALSE(generator.triggerOutput(0x300100));
    EXPECT_FALSE(contains(bench.log(), "FPGA 87 := 1"));
}

// Register 18 of a plain instrument reads what was written, so a generator that never goes idle
// can be shown.
TEST(Vk7GeneratorOutput, StatusAndStopReadRegister18) {
    Fx2Bench bench;
    bench.controllerObject();
    ObjectRef<HardwareGeneratorVK7> generator(new HardwareGeneratorVK7(bench.fx2, *eepromOf(vk7CalibrationTree())));
    struct Case {
        uint8_t state;
        uint32_t status;
    };
    // The mapping does not follow the order of the states: 0 gives status 3, 1 gives 1, 2 gives 0
    // and 3 gives 4.
    for (const Case c : {Case{0, 3}, Case{1, 1}, Case{2, 0}, Case{3, 4}}) {
        const uint8_t state = c.state;
        bench.instrument->writeRegisters(18, {&state, 1});
        EXPECT_EQ(generator->getStatus(), c.status) << int{c.state};
    }

    const uint8_t busy = 1;
    bench.instrument->writeRegisters(18, {&busy, 1});
    // The status reads above use the same command and would otherwise be counted with those of
    // stop.
    bench.device->clearRequestLog();
    // The state stays busy for good, so this shows that stop gives up after its last wait instead
    // of looping. It manages without settings here.
    generator->stop(nullptr);
    std::size_t reads = 0;
    // Counts the one command that reads a single byte from register 18; other commands sent by
    // stop do not add to it.
    for (const auto& command : bench.commands())
        reads += command == Bytes{0x11, 0, 18, 1} ? 1 : 0;
    EXPECT_EQ(reads, 11U) << "one read and at most ten waits of 10 ms";
    // The stop value is in the control register even though the generator did not report idle.
    EXPECT_EQ(bench.instrument->registerAt(71), 1);

    ASSERT_TRUE(bench.transport->startStreamBuffer(4096, 4, 512));
    // Register 18 still holds 1, which gave status 1 above, so the 4 can only come from the
    // running stream.
    EXPECT_EQ(generator->getStatus(), 4U) << "not controllable while the instrument streams";
    ASSERT_TRUE(bench.transport->stopStreamBuffer());
    generator = nullptr;
}
