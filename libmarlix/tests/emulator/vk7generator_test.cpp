// The emulated VK7 generator driven through its controller as the library drives it: registers and
// state, the waveform memory, what plays at which rate from when, amplitude, offset, inversion, the
// relay, counted bursts and the DAC clock on the shared clock chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "emulator/sparebuffer.h"
#include "emulator/standinlayout.h"
#include "vk7bench.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

// These tests drive the emulated generator through the bench's controller requests and judge it by
// what it reports: read-back registers, refusals, its log and the drive snapshot. The usual path
// sets the DAC clock, loads the waveform memory, writes the divider and then the control register
// 71, whose write decides what plays. Each drive snapshot is computed from the current codes, so a
// test can change range, gain, offset or inversion while the waveform runs and compare snapshots.
// Time is a bench variable that the tests set by hand, which makes start times and burst ends
// exact.
constexpr uint16_t kZero = 0x8000;
constexpr uint16_t kTop = 0xFFFF;
// Both peaks lie 32767 steps from kZero: 0xFFFF - 0x8000 and 0x8000 - 1. Code 0 would lie 32768
// steps below and break the checks that the negative peak mirrors the positive one.
constexpr uint16_t kBottom = 0x0001;

// The clock the chip gives for the block the library writes for x.
double chipClock(double hertz) {
    // The chip can only count whole steps of 2.4e8 / 3221225469, about 0.0745 Hz, down from 2.4e8.
    // For 1e8 the quotient is 1879048190.25, rounded to 1879048190, so the clock comes out about
    // 0.019 Hz above 1e8. Expected rates must go through this function, as the plain request would
    // fail an exact comparison. It holds for requests up to 2.4e8.
    const double v = std::llround(std::fabs(2.4e8 - hertz) / 2.4e8 * 3221225469.0);
    return 2.4e8 - v * 2.4e8 / 3221225469.0;
}

std::vector<uint16_t> repeated(const std::vector<uint16_t>& period, std::size_t times) {
    std::vector<uint16_t> samples;
    for (std::size_t i = 0; i < times; ++i)
        samples.insert(samples.end(), period.begin(), period.end());
    return samples;
}

// A zero, a positive peak, a zero and a negative peak, 256 times.
void playQuarterSteps(Vk7Bench& bench, double clock = 1e8, uint32_t divider = 1) {
    // The control write comes last, since it starts the playing with the clock, memory and divider
    // already in place. The divider register holds one less than the divider, so divider must be
    // at least 1; the default writes 0. A failed load leaves only this helper, and the calling
    // test goes on.
    bench.dacClock(clock);
    ASSERT_TRUE(bench.load(repeated({kZero, kTop, kZero, kBottom}, 256), 4));
    bench.writeFpga(73, divider - 1, 4);
    bench.writeFpga(71, 0x80);
}

// Range switch and gain codes: coarse, then fine.
void amplitudeCodes(Vk7Bench& bench, int range, uint16_t gain, uint16_t fine = 0x800) {
    // Ranges 0, 1 and 2 become the switch codes 6, 5 and 4, with 2 the largest amplitude. Fine
    // code 0x800 is the neutral middle, where the coarse code alone sets the gain.
    bench.expander(2, static_cast<uint8_t>(6 - range));
    bench.converter(1, gain);
    bench.converter(3, fine);
}

double peak(const GeneratorDrive& drive) {
    // Sample 1 is the positive peak of the waveforms used here, and taking the rest level away
    // removes the offset. When nothing plays there is one level only, and at() throws instead of
    // reading past it.
    return drive.levels.at(1) - drive.restLevel;
}

}  // namespace

TEST(Vk7Generator, VersionRegistersAndTheOscilloscopeReadViews) {
    Vk7Bench bench;
    const std::vector<uint8_t> payload(100, 0x5A);
    const auto bitstream = StandIn::makeFpgaBitstream({"VK7", 0x0701, 0x0005}, payload);
    const auto length = static_cast<uint32_t>(bitstream.size());
    // The length goes out most significant byte first, ahead of the bitstream itself in the bulk
    // write.
    ASSERT_TRUE(bench.command({0x10, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                               static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)}));
    bench.fx2->handle({ControllerPipe::BulkWrite, {}, bitstream, {}});
    // Filled with 0xFF so that the zero checked in the second byte has to come from the emulator.
    std::vector<uint8_t> reply(2, 0xFF);
    ASSERT_TRUE(bench.fx2->handle({ControllerPipe::Fx2Command, {}, {}, reply}));
    ASSERT_EQ(reply[1], 0);
    // Registers 8 and 21 give the low bytes of the two version numbers put into the bitstream,
    // 0x0701 and 0x0005.
    EXPECT_EQ(bench.readFpga(8), 0x01);
    EXPECT_EQ(bench.readFpga(21), 0x05);

    // The oscilloscope's construction writes 1, 2 and 71; 1 and 2 read back what the trigger left.
    EXPECT_TRUE(bench.writeFpga(1, 255));
    EXPECT_TRUE(bench.writeFpga(2, 0));
    EXPECT_TRUE(bench.writeFpga(71, 0));
    EXPECT_EQ(bench.readFpga(1), 0);
    // Writing and reading use separate values at these addresses: the 255 is kept as written,
    // while the read gives the view's 0.
    EXPECT_EQ(bench.vk7->writtenRegister(1), 255);
    bench.vk7->setReadView(2, 0x34);
    EXPECT_EQ(bench.readFpga(2), 0x34);
    EXPECT_EQ(bench.vk7->writtenRegister(2), 0);
    EXPECT_EQ(bench.readFpga(18), 2);
    EXPECT_EQ(bench.readFpga(71), 0);
}

TEST(Vk7Generator, StateRegisterAndWhatPlaysFollowTheControl) {
    struct Case {
        uint8_t control;
        uint8_t subMode;
        uint8_t state;
        bool plays;
    };
    const Case cases[] = {
        {0x00, 0, 2, false}, {0x01, 0, 2, false}, {0x82, 0, 2, false},  // stopped, idle, open for an upload
        {0x80, 0, 1, true},  {0xC0, 0, 1, true},                        // continuous, counted burst
        {0xA0, 0, 0, false}, {0xE0, 0, 0, false},                       // trigger inputs in use
        {0x80, 5, 0, false}, {0x80, 3, 0, false},                       // triggered sub-modes
        {0x84, 0, 0, false}, {0x8C, 0, 0, false},                       // sample and segment bursts
    };
    for (const Case& c : cases) {
        Vk7Bench bench;
        // Each case starts from a playing generator, so a control value that must silence it has
        // something to stop.
        playQuarterSteps(bench);
        // A count of five periods gives the 0xC0 case a burst to play. The bench time is not moved
        // here, so that burst is still running when the state is read.
        bench.writeFpga(85, 5, 2);
        bench.writeFpga(117, c.subMode);
        bench.writeFpga(71, c.control);
        // The casts make the message show numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ(bench.readFpga(18), c.state) << int(c.control) << " " << int(c.subMode);
        // Four levels are one period of the waveform; a generator that does not play still reports
        // one level.
        EXPECT_EQ(bench.vk7->generator().drive().levels.size(), c.plays ? 4u : 1u) << int(c.control);
    }
}

TEST(Vk7Generator, MemoryTakesUploadsOnlyWhileOpen) {
    Vk7Bench bench;
    const std::vector<uint16_t> samples{1, 2, 3, 0xFFFF};

    bench.writeFpga(71, 1);
    EXPECT_FALSE(bench.upload(samples));
    bench.writeFpga(71, 0x82);
    EXPECT_TRUE(bench.upload(samples));
    // Asking for one sample more than was uploaded shows that the untouched memory reads as the
    // zero code.
    EXPECT_EQ(bench.vk7->generator().memory(5), (std::vector<uint16_t>{1, 2, 3, 0xFFFF, kZero}));

    // Half a sample is refused and leaves the memory as it was.
    ASSERT_TRUE(bench.command({0x09}));
    // Three bytes are one and a half samples. The refusal shows at the closing command 0x08, not
    // at the data write.
    const std::vector<uint8_t> odd{9, 9, 9};
    bench.fx2->handle({ControllerPipe::Fx2DataWrite, {}, odd, {}});
    EXPECT_FALSE(bench.command({0x08}));
    EXPECT_EQ(bench.vk7->generator().memory(4), samples);

    // The knob fails one upload; the next one lands.
    bench.vk7->generator().failNextUpload();
    EXPECT_FALSE(bench.upload({7, 7}));
    // The samples from the first upload are still there, so a failed upload changes nothing, not
    // even the part it covers.
    EXPECT_EQ(bench.vk7->generator().memory(2), (std::vector<uint16_t>{1, 2}));
    EXPECT_TRUE(bench.upload({7, 7}));
    EXPECT_EQ(bench.vk7->generator().memory(2), (std::vector<uint16_t>{7, 7}));
}

TEST(Vk7Generator, PlaysTheMemoryAtTheDividedClockFromTheControlWrite) {
    Vk7Bench bench;
    amplitudeCodes(bench, 2, 2000);
    bench.converter(0, 2061);
    bench.dacClock(1e8);
    ASSERT_TRUE(bench.load(repeated({kZero, kTop, kZero, kBottom}, 256), 4));
    // A register value of 4 divides by 5, which gives about 20 million samples a second from 1e8.
    bench.writeFpga(73, 4, 4);
    EXPECT_EQ(bench.vk7->generator().drive().levels.size(), 1u);

    // The time moves between load and control write, so a start time of 1.25 can only come from
    // the control write.
    bench.time = 1.25;
    bench.writeFpga(71, 0x80);
    const GeneratorDrive drive = bench.vk7->generator().drive();
    ASSERT_EQ(drive.levels.size(), 4u);  // the period that the memory repeats
    EXPECT_DOUBLE_EQ(drive.sampleRate, chipClock(1e8) / 5);
    EXPECT_DOUBLE_EQ(drive.startTime, 1.25);
    EXPECT_TRUE(std::isinf(drive.endTime));
    EXPECT_DOUBLE_EQ(drive.levels[0], drive.restLevel);
    EXPECT_DOUBLE_EQ(drive.levels[2], drive.restLevel);
    EXPECT_GT(peak(drive), 6.0);
    EXPECT_NEAR(drive.levels[3] - drive.restLevel, -peak(drive), 1e-12);
    EXPECT_DOUBLE_EQ(drive.sourceOhms, 50.0);

    // A memory that does not repeat its period plays all it holds; a new control write restarts it.
    auto samples = repeated({kZero, kTop, kZero, kBottom}, 256);
    // Changing the last of the 1024 samples spoils the repetition in the final period alone, so
    // the memory can no longer be reduced to four levels.
    samples.back() = kZero;
    ASSERT_TRUE(bench.load(samples, 4));
    bench.time = 2.5;
    bench.writeFpga(71, 0x80);
    const GeneratorDrive whole = bench.vk7->generator().drive();
    EXPECT_EQ(whole.levels.size(), 1024u);
    EXPECT_DOUBLE_EQ(whole.startTime, 2.5);
    EXPECT_DOUBLE_EQ(whole.levels[1023], whole.restLevel);
}

// The levels go into the buffer of a steady state let go: none of its old values stays.
TEST(Vk7Generator, LevelsInABufferLetGoKeepNoneOfItsValues) {
    Vk7Bench bench;
    amplitudeCodes(bench, 2, 2000);
    bench.converter(0, 2061);
    playQuarterSteps(bench);
    // The old buffer is far longer than the waveform memory used here, and its 123.0 lies beyond
    // the 12.6 V output limit, so a value left over could not pass for a real level.
    std::vector<double> stale(std::size_t{1} << 18, 123.0);
    spareLevels().give(stale);
    const GeneratorDrive drive = bench.vk7->generator().drive();
    ASSERT_EQ(drive.levels.size(), 4u);
    EXPECT_DOUBLE_EQ(drive.levels[0], drive.restLevel);
    EXPECT_DOUBLE_EQ(drive.levels[2], drive.restLevel);
    EXPECT_GT(peak(drive), 6.0);
    EXPECT_NEAR(drive.levels[3] - drive.restLevel, -peak(drive), 1e-12);
}

TEST(Vk7Generator, AmplitudeFollowsRangeSwitchAndBothGainCodes) {
    Vk7Bench bench;
    playQuarterSteps(bench);
    std::array<double, 3> full{};
    std::array<double, 3> corner{};
    for (int range = 0; range < 3; ++range) {
        // A thousand fine steps are one coarse step.
        amplitudeCodes(bench, range, 3001, 0x800);
        const double coarse = peak(bench.vk7->generator().drive());
        // One coarse step less and 1000 fine steps more must give the same peak as code 3001. The
        // fine code becomes 3048, which still fits the 12 bits.
        amplitudeCodes(bench, range, 3000, 0x800 + 1000);
        EXPECT_NEAR(peak(bench.vk7->generator().drive()), coarse, 1e-12 * coarse) << range;
        amplitudeCodes(bench, range, 3000, 0x800 + 500);
        const double half = peak(bench.vk7->generator().drive());
        amplitudeCodes(bench, range, 3000, 0x800);
        const double below = peak(bench.vk7->generator().drive());
        // Halfway along the fine steps the amplitude lies midway between codes 3000 and 3001,
        // which shows that the fine channel is linear and not merely right at its ends.
        EXPECT_NEAR(half, (coarse + below) / 2, 1e-6 * coarse) << range;
        EXPECT_GT(coarse, below);

        amplitudeCodes(bench, range, 4095);
        full[range] = peak(bench.vk7->generator().drive());
        corner[range] = bench.vk7->generator().drive().lowPassHz;
    }
    // Each range reaches beyond 12.6 V times its scale, ten times the one below.
    EXPECT_GT(full[0], 0.126);
    EXPECT_GT(full[1], 1.26);
    EXPECT_GT(full[2], 12.6);
    // Neighbouring ranges need not differ by exactly ten, so the ratio is allowed 2 % either way.
    EXPECT_NEAR(full[1] / full[0], 10.0, 0.2);
    EXPECT_NEAR(full[2] / full[1], 10.0, 0.2);
    EXPECT_GT(corner[0], corner[1]);
    EXPECT_GT(corner[1], corner[2]);
    // Low enough on the 12 V range that 2 MHz loses more than 1 %.
    EXPECT_LT(1.0 / std::sqrt(1.0 + std::pow(2e6 / corner[2], 2)), 0.99);

    // Range code 7 leaves no amplitude, whatever the gain codes.
    bench.expander(2, 7);
    // The gain codes are still 4095 from the last pass, so the silence comes from the range code
    // alone.
    const GeneratorDrive silent = bench.vk7->generator().drive();
    EXPECT_EQ(silent.levels[1], silent.restLevel);
    EXPECT_EQ(silent.levels[3], silent.restLevel);
}

TEST(Vk7Generator, InvertFlipsTheWaveformAndKeepsTheOffset) {
    Vk7Bench bench;
    playQuarterSteps(bench);
    amplitudeCodes(bench, 1, 2500);
    // This offset puts the rest level above 2 V. Were the offset inverted along with the waveform,
    // the rest level would change sign and the comparison would fail.
    bench.converter(0, 2600);
    const GeneratorDrive upright = bench.vk7->generator().drive();
    bench.writeFpga(118, 1);
    const GeneratorDrive inverted = bench.vk7->generator().drive();
    EXPECT_GT(upright.restLevel, 2.0);
    EXPECT_DOUBLE_EQ(inverted.restLevel, upright.restLevel);
    EXPECT_NEAR(peak(inverted), -peak(upright), 1e-12);
    bench.writeFpga(118, 0);
    EXPECT_DOUBLE_EQ(peak(bench.vk7->generator().drive()), peak(upright));
}

TEST(Vk7Generator, LevelsSaturateAtTheOutputLimit) {
    Vk7Bench bench;
    playQuarterSteps(bench);
    amplitudeCodes(bench, 2, 4095);
    bench.converter(0, 4095);
    // At these codes the peak alone exceeds 12.6 V and the offset 12 V, so their sum has to be
    // cut. The levels are compared directly, because peak() would give the clipped difference.
    const GeneratorDrive drive = bench.vk7->generator().drive();
    EXPECT_GT(drive.restLevel, 12.0);
    EXPECT_DOUBLE_EQ(drive.levels[1], 12.6);
    EXPECT_LT(drive.levels[3], 0.0);
    bench.converter(0, 0);
    // The lowest offset code moves the waveform the other way, and now the negative peak meets the
    // limit.
    EXPECT_DOUBLE_EQ(bench.vk7->generator().drive().levels[3], -12.6);
}

TEST(Vk7Generator, TerminalConnectsOnlyWithOutputEnabledAndTheRelayClosed) {
    struct Case {
        uint8_t enable;
        std::vector<uint8_t> relay;  // in order
        bool connected;
    };
    // The last relay write decides: 0x80 closes it, and a later 0 opens it again. The low bits in
    // 0x0F do not close it, and an enable value of 2 does not count as 1.
    const Case cases[] = {
        {1, {6, 4, 0, 0x80}, true}, {0, {6, 4, 0, 0x80}, false}, {1, {6, 4, 0}, false},
        {1, {0x80, 0}, false},      {1, {0, 0x0F}, false},       {2, {0x80}, false},
    };
    for (const Case& c : cases) {
        Vk7Bench bench;
        EXPECT_FALSE(bench.vk7->generator().drive().connected);
        bench.writeFpga(70, c.enable);
        for (const uint8_t value : c.relay)
            bench.expander(3, value);
        EXPECT_EQ(bench.vk7->generator().drive().connected, c.connected)
            << int(c.enable) << " " << c.relay.size();
    }
}

TEST(Vk7Generator, CountedBurstPlaysItsPeriodsThenEventSevenUnderTheAuxiliaryFlag) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);

    // 1024 samples a period at 1.024e6 samples/s: 1 kHz.
    bench.dacClock(1.024e8);
    std::vector<uint16_t> sine(1024);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<uint16_t>(
            kZero + std::lround(32767 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 1024.0)));
    ASSERT_TRUE(bench.load(sine, 1024));
    bench.writeFpga(73, 99, 4);
    const double rate = chipClock(1.024e8) / 100;
    // The silent pass comes first: were its burst to send an event despite the flag, the empty
    // list would show it.
    for (const bool flag : {false, true}) {
        ASSERT_TRUE(bench.command({0x41, static_cast<uint8_t>(flag)}));
        bench.time = 10.0;
        bench.writeFpga(85, 3, 2);
        bench.writeFpga(121, 0, 2);
        bench.writeFpga(71, 0xC0);
        // Three periods of 1024 samples at about 1.024e6 samples a second end about 3 ms after the
        // start.
        const double end = 10.0 + 3 * 1024 / rate;
        ASSERT_TRUE(bench.vk7->generator().burstEnd());
        EXPECT_DOUBLE_EQ(*bench.vk7->generator().burstEnd(), end);
        EXPECT_DOUBLE_EQ(bench.vk7->generator().drive().endTime, end);

        bench.time = end - 1e-6;
        EXPECT_EQ(bench.readFpga(18), 1);
        EXPECT_FALSE(bench.vk7->advance());
        bench.time = end;
        // The state turns to stopped from the time alone, before advance() has been called.
        EXPECT_EQ(bench.readFpga(18), 2);
        // advance() reports a finished burst once; the second call finds nothing new, so a burst
        // cannot send its event twice.
        EXPECT_TRUE(bench.vk7->advance());
        EXPECT_FALSE(bench.vk7->advance());
        EXPECT_EQ(pipe.events(),
                  flag ? std::vector<uint8_t>{IO_EVENT_BURST_COMPLETED} : std::vector<uint8_t>{})
            << flag;
    }
    // The high word counts too.
    bench.writeFpga(121, 2, 2);
    bench.writeFpga(71, 0xC0);
    EXPECT_DOUBLE_EQ(*bench.vk7->generator().burstEnd(), bench.time + (2.0 * 65536 + 3) * 1024 / rate);
}

TEST(Vk7Generator, DacClockStopsWhenTheChipLocksAnewUntilItIsWrittenAgain) {
    Vk7Bench bench;
    playQuarterSteps(bench, 1.2e8, 3);
    EXPECT_DOUBLE_EQ(bench.vk7->generator().drive().sampleRate, chipClock(1.2e8) / 3);

    bench.time = 4.0;
    EXPECT_EQ(bench.i2cWrite(kVk7ClockChipAddress, {246, 2}), 0);
    EXPECT_EQ(bench.vk7->generator().drive().levels.size(), 1u);
    // The state register follows the control and still reports running, although without a clock
    // nothing plays.
    EXPECT_EQ(bench.readFpga(18), 1);
    // The take-over alone brings nothing back; neither does a block on page 1.
    bench.takeOver();
    EXPECT_EQ(bench.vk7->generator().drive().levels.size(), 1u);
    // Register 255 selects the page. The same clock block written on page 1 must not reach the
    // generator's clock, so page 0 has to be selected again before the real write.
    EXPECT_EQ(bench.i2cWrite(kVk7ClockChipAddress, {255, 1}), 0);
    bench.dacClock(1.2e8);
    EXPECT_EQ(bench.vk7->generator().drive().levels.size(), 1u);
    EXPECT_EQ(bench.i2cWrite(kVk7ClockChipAddress, {255, 0}), 0);

    bench.time = 5.0;
    bench.dacClock(1.2e8);
    const GeneratorDrive drive = bench.vk7->generator().drive();
    EXPECT_EQ(drive.levels.size(), 4u);
    EXPECT_DOUBLE_EQ(drive.sampleRate, chipClock(1.2e8) / 3);
    // The control register is not written again: the returning clock restarts the waveform, and
    // the start time is that of the clock write.
    EXPECT_DOUBLE_EQ(drive.startTime, 5.0);
    ASSERT_TRUE(bench.vk7->clockChip().generatorClock());
    EXPECT_DOUBLE_EQ(*bench.vk7->clockChip().generatorClock(), chipClock(1.2e8));
}

TEST(Vk7Generator, ChipsRefuseWhatTheyDoNotTake) {
    Vk7Bench bench;
    // An i2cWrite result of 1 is a refusal, 0 an acceptance. The converter takes channels 0 to 3
    // with two data bytes, so the second write is one byte short; the expander write names a
    // register without a value.
    EXPECT_EQ(bench.i2cWrite(kVk7ConverterAddress, {4, 0x10, 0x00}), 1);  // no channel 4
    EXPECT_EQ(bench.i2cWrite(kVk7ConverterAddress, {1, 0x10}), 1);
    EXPECT_EQ(bench.i2cWrite(kVk7ExpanderAddress, {3}), 1);
    bench.converter(1, 0xABC);
    const auto log = bench.vk7->generator().log();
    ASSERT_FALSE(log.empty());
    // The log writes values in decimal, and 0xABC is 2748.
    EXPECT_EQ(log.back().what, "converter 1 := 2748");
}

TEST(Vk7Generator, LogHoldsTheRelaySequenceWithItsTimes) {
    Vk7Bench bench;
    const auto before = std::chrono::steady_clock::now();
    bench.time = 1.0;
    bench.expander(3, 6);
    bench.writeFpga(70, 1);
    bench.time = 1.15;
    bench.expander(3, 4);
    bench.time = 1.2;
    bench.expander(3, 0x80);
    const auto log = bench.vk7->generator().log();
    // Exactly four entries also means that setting up the bench leaves nothing in the log.
    ASSERT_EQ(log.size(), 4u);
    const std::vector<std::pair<double, std::string>> expected{{1.0, "expander 3 := 6"},
                                                               {1.0, "FPGA 70 := 1"},
                                                               {1.15, "expander 3 := 4"},
                                                               {1.2, "expander 3 := 128"}};
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].time, expected[i].first) << i;
        EXPECT_EQ(log[i].what, expected[i].second) << i;
        // Besides the bench time each entry carries a steady-clock stamp, which must not run
        // backwards even between the two entries at bench time 1.0.
        EXPECT_GE(log[i].at, i == 0 ? before : log[i - 1].at) << i;
    }
}
