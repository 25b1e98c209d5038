// The VK7 oscilloscope's measurement start on the emulated VK7: the packet and registers that reach
// the instrument, the measurement it reads from them, and the chips the start leaves set up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "emulator/vk7/vk7wordchip.h"
#include "models/vk7/hardwareoscilloscopeverifyvk7.h"
#include "models/vk7scopebench.h"
#include "models/vk7startsettings.h"

namespace Marlix::Testing {
namespace {

using SetUpLogEntry = Emulator::EmulatedVk7::SetUpLogEntry;

// Returned by value, so an entry that a test holds stays as it was when later starts add to the
// log. Calling back() on an empty log would be undefined behaviour; the throw turns a start that
// sent nothing into a failed test with a readable reason.
SetUpLogEntry lastSetUp(const Vk7ScopeBench& bench) {
    const auto log = bench.vk7->setUpLog();
    if (log.empty())
        throw std::logic_error("no set-up reached the instrument");
    return log.back();
}

// An FPGA register of up to four bytes as last written, little-endian.
uint32_t written(const Vk7ScopeBench& bench, uint16_t reg, int bytes) {
    uint32_t value = 0;
    // Works down from the highest address, so the byte at reg ends up lowest. With 0xEE in
    // register 0x5D, 0x13 in 0x5E and zeros in the two above, four bytes give 0x13EE = 5102.
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | bench.vk7->writtenRegister(static_cast<uint16_t>(reg + i));
    return value;
}

uint32_t packetU32(const std::vector<uint8_t>& packet, std::size_t offset) {
    // Each byte is widened before its shift, because a byte promoted to int could be shifted into
    // the sign bit. A packet that is too short makes at() throw instead of being read past its
    // end.
    return uint32_t{packet.at(offset)} | uint32_t{packet.at(offset + 1)} << 8 | uint32_t{packet.at(offset + 2)} << 16 |
           uint32_t{packet.at(offset + 3)} << 24;
}

// Page-0 writes of one value to one clock chip register.
std::size_t clockChipWrites(Emulator::EmulatedVk7ClockChip& chip, uint8_t reg, uint8_t value) {
    const auto log = chip.log();
    // The page is compared too, since the same register number on another page is a different
    // register. Callers compare two counts taken before and after a step, or expect a fixed rise.
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& entry) {
        return entry.kind == Emulator::Vk7ClockChipLogEntry::Kind::Write && entry.page == 0 && entry.reg == reg &&
               entry.value == value;
    }));
}

// Each locking of the clock chip starts with register 246 := 2.
std::size_t clockProgrammings(Emulator::EmulatedVk7ClockChip& chip) {
    return clockChipWrites(chip, 246, 2);
}

double verifiedFrequency(const AbstractHardwareOscilloscope& scope, const Vk7Start& start) {
    const auto* verify = dynamic_cast<const HardwareOscilloscopeVerifyVK7*>(scope.getVerify());
    if (verify == nullptr)
        throw std::logic_error("not the VK7's verification");
    std::vector<bool> channels;
    for (const auto& channel : start.channels)
        channels.push_back(channel.enabled);
    // Gives the rate the verification settles on for these enabled channels. A test that wants the
    // instrument's rate to equal the requested one exactly has to put this result into the
    // settings before it starts.
    return verify->verifySampleFrequency(start.settings.sampleFrequency, start.settings.measureMode,
                                         start.settings.resolution, channels);
}

// Starts and checks that the instrument's answer is what the start returned.
void startAndCompare(Vk7ScopeBench& bench, const OscilloscopeSettings& settings) {
    // Exactly one new set-up must arrive, so this helper does not fit starts that are meant to
    // throw or to send nothing. A failed ASSERT leaves only this function and the calling test
    // goes on, which is why the tests check the reading again before they use it.
    const std::size_t before = bench.vk7->setUpLog().size();
    const bool started = bench.scope->start(&settings, false);
    ASSERT_EQ(bench.vk7->setUpLog().size(), before + 1);
    EXPECT_EQ(started, lastSetUp(bench).accepted);
}

TEST(Vk7ScopeStart, SweepPointsReachTheInstrumentAsComputed) {
    Vk7ScopeBench bench;
    bench.buildScope();

    // 6.25 MHz / 31 is 201612.9 Hz, the same rate as 200 MHz / 992, and 992 is the divider
    // expected below.
    Vk7Start first(16, 6.25e6 / 31, 10080, 3);
    first.risingEdge(1, 0.5, 0.05);
    startAndCompare(bench, first.settings);
    const SetUpLogEntry firstSetUp = lastSetUp(bench);
    // The 63 bytes are a block of 19, then 17 for each channel, then 10, so channel 1 begins at
    // offset 36. Its pairs 33 73 and 00 80 are little-endian 0x7333 = 29491 and 0x8000 = 32768.
    // These are 0.45 × 65536 with the fraction dropped, which is the level less the hysteresis,
    // and 0.5 × 65536, the level itself.
    const std::vector<uint8_t> expected{
        0x05, 0x02, 0xEF, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xE8, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // channel 0
        0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // channel 1
        0x0D, 0x21, 0xF0, 0x33, 0x73, 0x33, 0x73, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x03, 0x11, 0x22, 0x44, 0x88, 0x00, 0x00, 0x44, 0x44, 0x0F};
    EXPECT_EQ(firstSetUp.packet, expected);
    ASSERT_TRUE(firstSetUp.reading) << firstSetUp.refusal;
    EXPECT_EQ(firstSetUp.reading->clockMode, 3);
    EXPECT_EQ(firstSetUp.reading->divider, 992u);
    EXPECT_EQ(bench.scope->memoryLayout().memoryLength, 20408u);
    const std::vector<std::pair<uint16_t, int>> registers{{4, 1},    {1, 1},    {0x44, 1}, {0x45, 1}, {0x69, 4},
                                                          {0x6D, 1}, {0x61, 4}, {0x5B, 2}, {0x5D, 4}, {0x6F, 1},
                                                          {0x70, 1}, {0x78, 1}};
    // Each value belongs to the register at the same index above, where the second number is the
    // width in bytes. 5040 is half of the 10080 samples, and 5102 is a quarter of the memory
    // length 20408.
    const std::vector<uint32_t> firstValues{5, 2, 0, 0, 0, 0, 5040, 1, 5102, 0, 0, 1};
    for (std::size_t i = 0; i < registers.size(); ++i)
        EXPECT_EQ(written(bench, registers[i].first, registers[i].second), firstValues[i])
            << "register " << registers[i].first;

    // Runs on the same bench as the first start, so the register checks at the end also show that
    // old values were replaced: register 4 goes from 5 to 0 and register 0x5D from 5102 to 812.
    Vk7Start last(12, 200e6, 1500, 3);
    last.risingEdge(1, 0.5, 0.05);
    startAndCompare(bench, last.settings);
    const SetUpLogEntry lastPoint = lastSetUp(bench);
    ASSERT_TRUE(lastPoint.reading) << lastPoint.refusal;
    EXPECT_EQ(lastPoint.reading->clockMode, 1);
    EXPECT_EQ(lastPoint.reading->divider, 1u);
    EXPECT_EQ(packetU32(lastPoint.packet, 6), 3u);
    EXPECT_EQ(packetU32(lastPoint.packet, 10), 391u);
    // Offsets 58 to 62 are the last five bytes of the packet. The first set-up had 00 00 44 44 0F
    // there, so these checks fail if the tail does not follow the new settings.
    EXPECT_EQ(std::vector<uint8_t>(lastPoint.packet.begin() + 58, lastPoint.packet.begin() + 62),
              (std::vector<uint8_t>{0x10, 0x32, 0x54, 0x76}));
    EXPECT_EQ(lastPoint.packet.at(62), 0x0D);
    EXPECT_EQ(written(bench, 4, 1), 0u);
    EXPECT_EQ(written(bench, 0x5D, 4), 812u);
}

TEST(Vk7ScopeStart, InstrumentRunsTheVerifiedSampleFrequency) {
    // A row that stops after the frequency takes the defaults: 10080 samples, both channels, clock
    // mode 3. The channel mask has bit 0 for channel 0 and bit 1 for channel 1. At 12 bits the
    // last two rows differ in rate alone, yet 1 MHz is expected in mode 3 and 200 MHz / 251 in
    // mode 1.
    const struct {
        uint8_t bits;
        double frequency;
        uint64_t recordLength = 10080;
        uint8_t channels = 3;
        int clockMode = 3;
    } cases[] = {
        // The sweep's rates.
        {16, 201612.9}, {16, 480769.2}, {16, 1041666.7}, {16, 2083333.3}, {16, 6250000},
        {14, 1e7}, {14, 2e7}, {14, 5e7}, {14, 1e8}, {12, 2e8, 1500, 3, 1},
        // The worked set-ups.
        {8, 500e6, 5000, 1, 0}, {12, 1e6, 5000, 3, 3}, {12, 200e6 / 251, 5000, 3, 1},
    };
    // One bench serves all rows, so each start finds the state that the row before it left,
    // including a change of clock mode.
    Vk7ScopeBench bench;
    const BenchOscilloscopeVK7& scope = bench.buildScope();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.bits} << " bits at " << c.frequency);
        Vk7Start start(c.bits, c.frequency, c.recordLength, c.channels);
        // The trigger must sit on an enabled channel: channel 1 where the mask has it, otherwise
        // channel 0. Mask 3 gives 1 and mask 1 gives 0.
        const std::size_t triggering = (c.channels & 2) != 0 ? 1 : 0;
        start.risingEdge(triggering, 0.5, 0.05);
        // The table holds rounded rates such as 480769.2 for 6.25 MHz / 13. Without this step the
        // exact comparison of the two doubles below would fail on the rounding.
        start.settings.sampleFrequency = verifiedFrequency(scope, start);
        startAndCompare(bench, start.settings);

        const SetUpLogEntry setUp = lastSetUp(bench);
        ASSERT_TRUE(setUp.reading) << setUp.refusal;
        const auto& reading = *setUp.reading;
        EXPECT_EQ(reading.clockMode, c.clockMode);
        EXPECT_EQ(reading.measurement.sampleFrequency, start.settings.sampleFrequency);
        // In clock mode 3 the converter runs at 14 bits for a 12-bit measurement.
        EXPECT_EQ(reading.resolutionBits, c.clockMode == 3 && c.bits == 12 ? 14 : c.bits);
        EXPECT_EQ(reading.measurement.recordLength, c.recordLength);
        EXPECT_EQ(reading.memoryLength, scope.memoryLayout().memoryLength);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(reading.channels[ch].enabled, start.channels[ch].enabled) << "channel " << ch;
            if (start.channels[ch].enabled) {
                EXPECT_EQ(reading.channels[ch].frontEnd.voltsRange, static_cast<int>(start.channels[ch].rangeIndex));
            }
        }
        const auto& trigger = reading.channels[triggering].trigger;
        EXPECT_EQ(trigger.kind, 0);
        EXPECT_EQ(trigger.thresholds[0], 29491);
        EXPECT_EQ(trigger.thresholds[2], 32768);
    }
}

// The generator's DAC clock comes from the chip a reprogramming relocks.
double playedFrequency(const Vk7ScopeBench& bench) {
    const Emulator::GeneratorDrive drive = bench.vk7->generator().drive();
    // Takes the levels as one period, so the frequency is the sample rate over their number: 1000
    // levels at 10 MHz would play 10 kHz. A wrong DAC clock therefore shows as a wrong frequency.
    return drive.sampleRate / static_cast<double>(drive.levels.size());
}

TEST(Vk7ScopeStart, ClockChipIsProgrammedOnlyWhenItsChoiceChanges) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope();
    HardwareGeneratorVK7& generator = bench.build(vk7InstrumentTree());
    scope.setLinkedGenerator(&generator);
    GeneratorSettings sine = sineSettings();
    sine.frequency[0] = 10e3;
    generator.onOutputOnChanged(&sine);
    generator.start(&sine);
    ASSERT_NEAR(playedFrequency(bench), 10e3, 1e-3);
    Emulator::EmulatedVk7ClockChip& chip = bench.vk7->clockChip();
    // Counted after the generator is running, so that whatever it did to the chip is not put down
    // to the scope. The checks below look at the rise from here.
    const std::size_t programmed = clockProgrammings(chip);

    Vk7Start bits16(16, 6.25e6 / 31, 10080, 3);
    startAndCompare(bench, bits16.settings);
    EXPECT_EQ(clockProgrammings(chip), programmed + 1) << "the first start programs the chip";
    EXPECT_EQ(bench.vk7->converter().initialisedMode(), 3);
    EXPECT_NEAR(playedFrequency(bench), 10e3, 1e-3);

    // What each start writes to registers 4 and 1 shows over a planted value.
    auto plant = [&] {
        // The value goes straight to the FPGA, past the scope object, which keeps its own idea of
        // what the registers hold. 0xAA differs from each value expected of a start here, so a
        // register that still reads 0xAA was not written.
        ASSERT_TRUE(bench.fx2->writeFpga8(4, 0xAA));
        ASSERT_TRUE(bench.fx2->writeFpga8(1, 0xAA));
    };
    plant();
    // Writes of 0x60 to register 63 serve as the mark of a restored generator clock. The count is
    // taken before the repeated start, which must not add to it.
    const std::size_t restores = clockChipWrites(chip, 63, 0x60);
    startAndCompare(bench, bits16.settings);
    EXPECT_EQ(clockProgrammings(chip), programmed + 1);
    EXPECT_EQ(written(bench, 4, 1), 0xAAu) << "nothing changed, nothing written";
    EXPECT_EQ(written(bench, 1, 1), 0xAAu);
    EXPECT_EQ(clockChipWrites(chip, 63, 0x60), restores);

    plant();
    // 14 bits at 10 MHz stays in clock mode 3, so the chip keeps its programming while registers 4
    // and 1 are written again.
    Vk7Start bits14(14, 1e7, 10080, 3);
    startAndCompare(bench, bits14.settings);
    EXPECT_EQ(clockProgrammings(chip), programmed + 1);
    EXPECT_EQ(written(bench, 4, 1), 1u);
    EXPECT_EQ(written(bench, 1, 1), 2u);
    EXPECT_GT(clockChipWrites(chip, 63, 0x60), restores) << "the resolution change restores the generator's clock";
    EXPECT_NEAR(playedFrequency(bench), 10e3, 1e-3);

    // 12 bits at 200 MHz needs clock mode 1. This is the second programming since the count was
    // taken, and it relocks the chip that feeds the running generator.
    Vk7Start bits12(12, 2e8, 1500, 3);
    startAndCompare(bench, bits12.settings);
    EXPECT_EQ(clockProgrammings(chip), programmed + 2);
    ASSERT_TRUE(chip.lock().has_value());
    EXPECT_EQ(chip.lock()->mode, 1);
    EXPECT_EQ(bench.vk7->converter().initialisedMode(), 1);
    EXPECT_EQ(written(bench, 4, 1), 0u);
    EXPECT_NEAR(playedFrequency(bench), 10e3, 1e-3) << "the relocked chip plays the generator's clock again";
}

TEST(Vk7ScopeStart, Level3ResistanceSetsTheSourceConverter) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope(treeWithOhmLevel(3, level3Model()));
    Vk7Start start(12, 1e6, 5000, 1);
    start.channels[0].coupling = kCouplingResistance;
    start.channels[0].rangeIndex = 3;  // 1 kΩ
    startAndCompare(bench, start.settings);
    EXPECT_EQ(bench.vk7->frontEnd(0).control, 0x91);
    // Code 959 follows from the source data of level3Model: (959 - 100) / (4000 - 100) × 10 V =
    // 2.202564 V. One code is about 2.6 mV, so the tolerance below tells neighbouring codes apart.
    EXPECT_EQ(bench.vk7->ohmSourceConverter().value(Emulator::kVk7OhmSourceRegisters[0]), 959);
    EXPECT_NEAR(scope.ohmSourceVolts(0), 2.20256, 5e-6);
}

TEST(Vk7ScopeStart, SwitchingTheResistanceSourceOffLetsTheInputSettle) {
    Vk7ScopeBench bench;
    bench.buildScope(treeWithOhmLevel(3, level3Model()));
    Vk7Start resistance(12, 1e6, 5000, 1);
    resistance.channels[0].coupling = kCouplingResistance;
    resistance.channels[0].rangeIndex = 3;
    startAndCompare(bench, resistance.settings);

    Vk7Start volts(12, 1e6, 5000, 1);
    volts.channels[0].rangeIndex = 0;
    // Taken before the second start, so that the later comparison proves the last front-end write
    // belongs to this start and not to the resistance measurement before it.
    const auto switched = std::chrono::steady_clock::now();
    startAndCompare(bench, volts.settings);
    // Differs from the 0x91 of a level-3 resistance start on this range in the lowest bit alone.
    EXPECT_EQ(bench.vk7->frontEnd(0).control, 0x90);
    const auto frontEndLog = bench.vk7->frontEndChip(0).log();
    ASSERT_FALSE(frontEndLog.empty());
    const auto frontEndSet = frontEndLog.back().at;
    ASSERT_GE(frontEndSet, switched);
    // The converter's gain follows the wait.
    const auto converterLog = bench.vk7->converter().log();
    // The first converter write later than the last front-end write marks the end of the wait.
    // Earlier entries, among them those of the first start, are passed over.
    const auto gain = std::find_if(converterLog.begin(), converterLog.end(),
                                   [&](const auto& entry) { return entry.at > frontEndSet; });
    ASSERT_NE(gain, converterLog.end());
    EXPECT_GE(gain->at - frontEndSet, std::chrono::milliseconds(50));
}

TEST(Vk7ScopeStart, PrepareOnlySendsNothingAndKeepsTheMemoryLayout) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope();
    Vk7Start armed(16, 6.25e6 / 31, 10080, 3);
    startAndCompare(bench, armed.settings);
    const MemoryLayoutVK7 layout = scope.memoryLayout();

    // Record length, segment count, resolution and channels all differ from the armed start, so a
    // layout computed anew would be likely to show. startAndCompare cannot be used here, because
    // it demands a new set-up.
    Vk7Start prepared(12, 1e6, 50000, 1);
    prepared.channels[0].rangeIndex = 6;
    prepared.settings.segmentCount = 8;
    EXPECT_TRUE(scope.start(&prepared.settings, true));
    EXPECT_EQ(bench.vk7->setUpLog().size(), 1u);
    EXPECT_EQ(scope.memoryLayout().memoryLength, layout.memoryLength);
    EXPECT_EQ(scope.memoryLayout().segments, layout.segments);
    EXPECT_EQ(bench.vk7->frontEnd(0).voltsRange, 6) << "the front end is set all the same";
}

TEST(Vk7ScopeStart, UnsupportedSettingsEndTheStartBeforeAnythingIsSent) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope(treeWithOhmLevel(3, level3Model()));
    // The scope is started directly, since the exception has to reach the test. FAIL() is reached
    // only if the start returns.
    Vk7Start kind9(12, 1e6, 5000, 3);
    kind9.risingEdge(0, 0.5, 0.05);
    kind9.channels[0].triggerKind = 9;
    try {
        scope.start(&kind9.settings, false);
        FAIL() << "kind 9 started";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Trigger kind not supported!");
    }
    Vk7Start noSuchRange(12, 1e6, 5000, 1);
    noSuchRange.channels[0].coupling = kCouplingResistance;
    noSuchRange.channels[0].rangeIndex = 14;
    // std::out_of_range is a logic_error, not a runtime_error, so a handler for the trigger error
    // above would not catch this one.
    EXPECT_THROW(scope.start(&noSuchRange.settings, false), std::out_of_range);
    EXPECT_TRUE(bench.vk7->setUpLog().empty());
}

// A stream record shorter than two USB packets runs faster and longer, every n-th sample kept.
TEST(Vk7ScopeStart, StreamRecordsAreScaledToTwoPackets) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope();
    Vk7Start stream(16, 6.25e6 / 25, 100, 3);
    stream.settings.measureMode = kMeasureModeStream;
    startAndCompare(bench, stream.settings);
    const SetUpLogEntry setUp = lastSetUp(bench);
    ASSERT_TRUE(setUp.reading) << setUp.refusal;
    EXPECT_TRUE(setUp.reading->measurement.stream);
    EXPECT_EQ(setUp.packet.at(1) & 1, 1);
    // Offsets 16 and 17 carry the USB packet size, low byte first. Block measurements such as the
    // first one of the sweep leave both at zero.
    EXPECT_EQ(setUp.packet.at(16) | setUp.packet.at(17) << 8, static_cast<int>(bench.transport->maxPacketSize()));
    // The factor has to be a whole number above one, so that keeping every n-th sample gives back
    // the requested rate and length. A factor of 5, for instance, would mean 1.25 MHz and 500
    // samples for the 250 kHz and 100 samples asked for.
    const double factor = setUp.reading->measurement.sampleFrequency / (6.25e6 / 25);
    EXPECT_EQ(factor, std::round(factor));
    EXPECT_GT(factor, 1.0);
    EXPECT_EQ(setUp.reading->measurement.recordLength, static_cast<uint64_t>(100 * factor));

    // Nothing to scale: no start.
    stream.settings.recordLength = 0;
    EXPECT_FALSE(scope.start(&stream.settings, false));
    EXPECT_EQ(bench.vk7->setUpLog().size(), 1u);
}

// The lines are active low: the clock line tells the chain that this instrument's clock is out.
TEST(Vk7ScopeStart, CombinationLinesFollowTheClockOutputAndTheMaster) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope();
    Emulator::EmulatedVk7CombiExpander& expander = bench.vk7->combiExpander();
    constexpr uint16_t kMaster = 0x0002;
    constexpr uint16_t kClock = 0x0040;
    scope.setCombiMode(true);
    Vk7Start master(12, 1e6, 5000, 3);
    master.settings.clockOutput = 2;
    startAndCompare(bench, master.settings);
    EXPECT_EQ(expander.value(2) & (kMaster | kClock), 0);
    const SetUpLogEntry setUp = lastSetUp(bench);
    ASSERT_TRUE(setUp.reading) << setUp.refusal;
    EXPECT_TRUE(setUp.reading->combiMember);

    scope.setCombiMode(false);
    Vk7Start alone(12, 1e6, 5000, 3);
    startAndCompare(bench, alone.settings);
    EXPECT_EQ(expander.value(2) & (kMaster | kClock), kMaster | kClock);

    // Without an answering expander there are no lines to drive, and the start goes on.
    Vk7ScopeBench silent;
    // Set before the scope is built, so the object meets a silent expander from its construction
    // on.
    silent.vk7->combiExpander().setAnswers(false);
    silent.buildScope();
    startAndCompare(silent, master.settings);
    EXPECT_TRUE(lastSetUp(silent).reading.has_value());
}

// A refused write must not count as done: the next start writes again.
TEST(Vk7ScopeStart, RefusedFrontEndAndClockOutputWritesAreRepeated) {
    Vk7ScopeBench bench;
    bench.buildScope();
    Vk7Start range3(12, 1e6, 5000, 1);
    startAndCompare(bench, range3.settings);
    ASSERT_EQ(bench.vk7->frontEnd(0).voltsRange, 3);

    // Range 6 switches the attenuator: the byte without range bits, then the byte.
    Vk7Start range6(12, 1e6, 5000, 1);
    range6.channels[0].rangeIndex = 6;
    // Both writes of the range change have to fail. If just the first did, the second would still
    // set range 6 and leave nothing for the next start to repeat.
    bench.vk7->frontEndChip(0).failWrites(2);
    startAndCompare(bench, range6.settings);
    EXPECT_EQ(bench.vk7->frontEnd(0).voltsRange, 3);
    startAndCompare(bench, range6.settings);
    EXPECT_EQ(bench.vk7->frontEnd(0).voltsRange, 6);
    const auto reading = lastSetUp(bench).reading;
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->channels[0].frontEnd.voltsRange, 6);

    // The clock output on, then off, each time with the chip refusing the first write.
    Emulator::EmulatedVk7ClockChip& chip = bench.vk7->clockChip();
    // On comes before off, so each round begins with the driver in the opposite state. A refused
    // write then leaves it at !on, and the repeated start must bring it to on.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "clock output on" : "clock output off");
        range6.settings.clockOutput = on ? 2 : 0;
        chip.refuseWrites(34, 1);
        startAndCompare(bench, range6.settings);
        EXPECT_EQ(chip.clockOutputDriverOn(), !on);
        startAndCompare(bench, range6.settings);
        EXPECT_EQ(chip.clockOutputDriverOn(), on);
    }
}

TEST(Vk7ScopeStart, ConnectionTestKeepsItsOwnCopyForTheSecondPass) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope(treeWithOhmLevel(1, Emulator::Vk7ScopeModel::standard()));
    Vk7Start test(12, 1e6, 5000, 3);
    test.settings.connectionTest = true;
    // An enabled trigger input in the caller's block makes the empty list in the copy mean
    // something: the inputs were dropped, not merely switched off.
    test.inputs[0].enabled = true;
    scope.start(&test.settings, false);
    const KeptSettingsVK7* kept = scope.keptSettings();
    ASSERT_NE(kept, nullptr);
    const OscilloscopeSettings& copy = kept->settings();
    EXPECT_TRUE(copy.connectionTest);
    EXPECT_TRUE(copy.triggerInputSettings.empty());
    ASSERT_EQ(copy.channelSettings.size(), 2u);
    EXPECT_NE(copy.channelSettings[0], &test.channels[0]);
    test.channels[1].enabled = false;
    EXPECT_TRUE(copy.channelSettings[1]->enabled) << "the copy does not follow the caller's records";

    // The second pass starts from the copy itself, which must stay whole through that start.
    scope.start(&copy, false);
    // The same object must still be there. Had the start replaced its kept settings, the reference
    // it was reading from would dangle halfway through.
    ASSERT_EQ(scope.keptSettings(), kept);
    const auto reading = lastSetUp(bench).reading;
    ASSERT_TRUE(reading) << lastSetUp(bench).refusal;
    // The caller switched channel 1 off above, so an enabled channel 1 in the instrument proves
    // that the copy was used.
    EXPECT_TRUE(reading->channels[1].enabled);
}

}  // namespace
}  // namespace Marlix::Testing
