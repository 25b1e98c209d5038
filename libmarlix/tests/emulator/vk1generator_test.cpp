// The emulated VK1 generator on its own: the clock its registers pick, the waveform memory and its
// placement, the potentiometer ladders and the relay into its drive, counted bursts, what an FPGA
// configuration leaves, and its fields of the EEPROM image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "emulator/byteorder.h"
#include "emulator/vk1/vk1eeprom.h"
#include "emulator/vk1/vk1generator.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace Marlix::Emulator::emulatedvk1generator {
namespace {

// One pass through the waveform is this many accumulator steps, whatever the sample count, so the
// played frequency is clock * increment / 2^23.
constexpr double kPhaseSteps = 8388608.0;  // 2^23

// A generator with a hand-set clock. The clock callback captures this, so a Bench must stay where
// it was built: a copy's generator would go on reading the original's time.
struct Bench {
    double now = 1.0;
    EmulatedVk1Generator generator{Vk1GeneratorModel::standard(), [this] { return now; }};

    void write(uint16_t address, std::vector<uint8_t> bytes) { generator.writeRegisters(address, bytes); }
    // Returns whether the command was accepted and drops the reason.
    bool command(std::vector<uint8_t> bytes) {
        std::string why;
        return generator.rawCommand(bytes, why);
    }
    // n samples placed as the data write's parameters lay them out.
    bool upload(const std::vector<uint16_t>& samples) {
        // The samples share the 2^23 steps evenly: 1024 samples give a step of 0x2000 and the mask
        // 0xFFE000. The count must be a power of two and not zero, or the step is not one the
        // generator accepts.
        const auto step = static_cast<uint32_t>(kPhaseSteps / static_cast<double>(samples.size()));
        return uploadWith(samples, 0xFFFFFFu & ~(step - 1), step);
    }
    // Takes mask and step as given, so that tests can send placements that contradict the sample
    // count.
    bool uploadWith(const std::vector<uint16_t>& samples, uint32_t mask, uint32_t step) {
        // Nine bytes: 0x09, the mask in bytes 1 to 3 and the step in bytes 4 to 6, both low byte
        // first, then two zeros.
        std::vector<uint8_t> begin(9, 0);
        begin[0] = 0x09;
        ByteOrder::writeLittle(std::span(begin).subspan(1), mask, 3);
        ByteOrder::writeLittle(std::span(begin).subspan(4), step, 3);
        std::vector<uint8_t> data(2 * samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            writeLE16(std::span(data).subspan(2 * i), samples[i]);
        std::string why;
        return generator.writeMemory(begin, data, why);
    }
    // Set 5 at a coarse amplitude code and offset code, relay closed, playing 1 kHz-ish at 5 MHz.
    void play(uint8_t amplitudeCoarse = 40, uint8_t offsetCoarse = 125) {
        // A coarse code is sent as a pair one above and one below it, 41 and 39 for 40, while
        // potentiometers 2 and 5 stay at 128. Codes must lie within 1 to 254, or one of the pair
        // wraps around in the byte.
        for (const auto& [reg, value] :
             std::vector<std::pair<uint8_t, uint8_t>>{{0, static_cast<uint8_t>(amplitudeCoarse + 1)},
                                                      {4, static_cast<uint8_t>(amplitudeCoarse - 1)},
                                                      {2, 128},
                                                      {3, static_cast<uint8_t>(offsetCoarse + 1)},
                                                      {1, static_cast<uint8_t>(offsetCoarse - 1)},
                                                      {5, 128}})
            EXPECT_TRUE(command({0xF4, reg, value, 5}));
        EXPECT_TRUE(command({0xF5, 1}));
        // Increment 0x00068E = 1678, which at 5 MHz gives 5e6 * 1678 / 2^23 = 1000.166 Hz.
        write(44, {0x8E, 0x06, 0x00});
        write(52, {0, 0});
        // Clock code 21 with divider 0 selects 5 MHz.
        write(41, {21});
        // The control register comes last, so playing starts with clock, divider and increment
        // already in place.
        write(48, {0xD7});
    }
};

// An increment of 0x2000 is a 1024th of 2^23 and one of 1 << 22 is half of it, which is where the
// / 1024 and / 2 in the expected values come from. Code 33 divides by the register plus one, code
// 35 by the register itself, so 35 with divider 0 has no clock.
TEST(EmulatedVk1Generator, RegistersPickTheClockOfThePhaseAccumulator) {
    struct Case {
        uint8_t code;
        uint16_t divider;
        uint32_t increment;
        double hertz;  // 0: it does not play
    } cases[] = {
        {21, 0, 1678, 5e6 * 1678 / kPhaseSteps},  // 1000.16594 Hz
        {17, 0, 1u << 22, 25e6},
        {31, 0, 1u << 22, 100e6 / 41943040 / 2},
        {33, 24, 0x2000, 50e6 / 2 / 25 / 1024},  // 50 MHz / 2 over 24 + 1
        {35, 4, 0x2000, 50e6 / 5 / 4 / 1024},    // u = 5 divides by the register itself
        {35, 0, 0x2000, 0},
        {16, 0, 0x2000, 0},
        {48, 0, 0x2000, 0},
        {21, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        Bench bench;
        // Without a waveform nothing would play, and the rows expecting silence would pass for the
        // wrong reason.
        ASSERT_TRUE(bench.upload(std::vector<uint16_t>(1024, 0x8000)));
        bench.write(44, {static_cast<uint8_t>(c.increment), static_cast<uint8_t>(c.increment >> 8),
                         static_cast<uint8_t>(c.increment >> 16)});
        bench.write(52, {static_cast<uint8_t>(c.divider), static_cast<uint8_t>(c.divider >> 8)});
        bench.write(41, {c.code});
        bench.write(48, {0xD7});
        const auto played = bench.generator.playedFrequency();
        // Zero in the table stands for no frequency at all, so it must not reach the division
        // below.
        if (c.hertz == 0) {
            EXPECT_FALSE(played);
            continue;
        }
        ASSERT_TRUE(played);
        EXPECT_NEAR(*played / c.hertz, 1.0, 1e-12);
        // The drive runs through all 1024 samples once per period, so its sample rate is 1024
        // times the played frequency.
        EXPECT_NEAR(bench.generator.drive().sampleRate, 1024 * c.hertz, 1e-6 * c.hertz);
    }
    Bench held;
    held.upload(std::vector<uint16_t>(2, 0x8000));
    held.play();
    EXPECT_NEAR(*held.generator.playedFrequency(), 1000.16594, 1e-5);
    held.write(48, {0x15});
    EXPECT_FALSE(held.generator.playedFrequency()) << "held";
    // 0xDF is the starting value 0xD7 with bit 0x08 added, and that bit makes the generator wait
    // for its trigger.
    held.write(48, {0xDF});
    EXPECT_FALSE(held.generator.playedFrequency()) << "awaiting the trigger input, which never comes";
}

// A placement is accepted when the step is a power of two, the mask is the one belonging to that
// step, and the samples times the step fill 2^23.
TEST(EmulatedVk1Generator, UploadsMustFitTheirPlacement) {
    Bench bench;
    EXPECT_TRUE(bench.upload(std::vector<uint16_t>(1024, 0x1234)));
    EXPECT_EQ(bench.generator.memory().size(), 1024u);
    // Two samples of 0x400000 steps each fill 2^23. This is the last accepted upload, so its
    // contents are what the final check expects to find.
    EXPECT_TRUE(bench.uploadWith({1, 2}, 0xC00000, 0x400000));
    EXPECT_FALSE(bench.uploadWith(std::vector<uint16_t>(1000, 1), 0xFFE000, 0x2000))
        << "1000 samples for 1024";
    // The mask 0xFFFF80 goes with a step of 0x80, hence 65536 samples, and not with the step
    // 0x2000 sent beside it.
    EXPECT_FALSE(bench.uploadWith(std::vector<uint16_t>(1024, 1), 0xFFFF80, 0x2000))
        << "a mask of another length";
    EXPECT_FALSE(bench.uploadWith(std::vector<uint16_t>(1024, 1), 0xFFE000, 0x3000)) << "no power of two";
    EXPECT_FALSE(bench.uploadWith({}, 0xFFFFFF, 0)) << "no step";
    std::string why;
    // A begin packet of one byte has no mask or step to read; it must be refused with a reason.
    const std::vector<uint8_t> bare{0x09};
    EXPECT_FALSE(bench.generator.writeMemory(bare, std::vector<uint8_t>(4, 0), why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(bench.generator.memory(), (std::vector<uint16_t>{1, 2}))
        << "a refused upload leaves the memory";
}

TEST(EmulatedVk1Generator, ConverterAndLaddersMakeTheLevels) {
    Bench bench;
    // Top, middle and bottom of the converter's range, then a value just above the middle that
    // differs from it only in the two low bits.
    ASSERT_TRUE(bench.upload({0xFFFF, 0x8000, 0x0001, 0x8003}));
    bench.play();
    GeneratorDrive drive = bench.generator.drive();
    EXPECT_TRUE(drive.connected);
    EXPECT_EQ(drive.sourceOhms, 50.0);
    ASSERT_EQ(drive.levels.size(), 4u);
    const double rest = drive.restLevel;
    EXPECT_EQ(drive.levels[1], rest);
    EXPECT_EQ(drive.levels[3], rest) << "the converter drops the two low bits";
    const double amplitude = rest - drive.levels[2];
    EXPECT_GT(amplitude, 0.5);
    // Without the two low bits the code has 14 bits around a middle of 8192: 0xFFFF becomes 16383,
    // 8191 above it, and 0x0001 becomes 0, 8192 below it. The upper swing is thus one part in 8192
    // short.
    EXPECT_NEAR(drive.levels[0] - rest, amplitude * 8191.0 / 8192.0, 1e-12);
    // Four samples per period make the sample rate four times the played frequency.
    EXPECT_NEAR(drive.sampleRate, 4 * 1000.16594, 1e-4);

    // A higher coarse code gives more amplitude, a higher offset code less offset.
    Bench more;
    more.upload({0xFFFF, 0x0001});
    more.play(41, 126);
    const GeneratorDrive moreDrive = more.generator.drive();
    EXPECT_GT(moreDrive.levels[0] - moreDrive.restLevel, drive.levels[0] - rest);
    EXPECT_LT(moreDrive.restLevel, rest);

    // Zeroed coarse potentiometers leave no amplitude; set bytes that are no set hold no level.
    EXPECT_TRUE(bench.command({0xF4, 0, 0, 5}));
    EXPECT_TRUE(bench.command({0xF4, 4, 0, 5}));
    EXPECT_TRUE(bench.command({0xF4, 2, 0, 1}));
    drive = bench.generator.drive();
    // The first sample is still full scale in the memory, so equality shows that the amplitude
    // itself is gone.
    EXPECT_EQ(drive.levels[0], drive.restLevel);

    EXPECT_TRUE(bench.command({0xF5, 0}));
    EXPECT_FALSE(bench.generator.drive().connected);
    // In order: a relay value other than 0 or 1, a missing relay value, potentiometer 6 where 0 to
    // 5 are used, one byte too few, one too many, and an unknown command.
    for (const std::vector<uint8_t>& bad : std::vector<std::vector<uint8_t>>{
             {0xF5, 2}, {0xF5}, {0xF4, 6, 0, 5}, {0xF4, 0, 0}, {0xF4, 0, 0, 5, 0}, {0xF6, 0}})
        EXPECT_FALSE(bench.command(bad));
}

TEST(EmulatedVk1Generator, OutputSaturatesAtTwelveVolts) {
    Bench bench;
    bench.upload({0xFFFF, 0x0001});
    bench.play(240, 1);  // near full amplitude on an offset near +12 V
    const GeneratorDrive drive = bench.generator.drive();
    EXPECT_GT(drive.restLevel, 11.0);
    // An exact comparison works because the clipped level is the limit itself and not a computed
    // sum.
    EXPECT_EQ(drive.levels[0], 12.0);
    // The rest level is above 11 V, so a negative level here proves that the amplitude is larger
    // than that; only the upper half is cut off.
    EXPECT_LT(drive.levels[1], 0.0);
    EXPECT_GE(drive.levels[1], -12.0);
}

TEST(EmulatedVk1Generator, CountedBurstEndsOnceAfterItsPeriods) {
    Bench bench;
    bench.upload(std::vector<uint16_t>(64, 0x8000));
    bench.play();
    // The number of periods, low byte first. It is written before the control register because
    // that write starts the burst.
    bench.write(49, {3, 0});
    // 0xF7 is 0xD7 with bit 0x20 added, which makes the generator stop after the counted periods.
    bench.write(48, {0xF7});
    const auto timing = bench.generator.timing();
    ASSERT_TRUE(timing);
    ASSERT_TRUE(timing->end);
    const double period = 1.0 / 1000.16594;
    EXPECT_NEAR(timing->period, period, 1e-12);
    // Three periods of about 0.99983 ms, so the end lies about 3 ms after the start. The 64
    // samples play no part in this.
    EXPECT_NEAR(*timing->end - timing->start, 3 * period, 1e-9);
    EXPECT_EQ(bench.generator.drive().endTime, *timing->end);
    // The end counts as reached at exactly its own time and not a microsecond earlier. Taking the
    // burst clears it, so a second call finds nothing.
    bench.now = *timing->end - 1e-6;
    EXPECT_FALSE(bench.generator.takeEndedBurst());
    bench.now = *timing->end;
    EXPECT_TRUE(bench.generator.takeEndedBurst());
    EXPECT_FALSE(bench.generator.takeEndedBurst()) << "once";
    bench.write(48, {0xF7});
    bench.now += 1.0;
    EXPECT_TRUE(bench.generator.takeEndedBurst()) << "a new start, a new burst";
}

TEST(EmulatedVk1Generator, ConfiguringAnImageSilencesItUntilProgrammedAgain) {
    Bench bench;
    bench.upload({0xFFFF, 0x0001});
    bench.play();
    int changes = 0;
    // Installed after play(), so the count covers the reset alone and not the register writes
    // before it.
    bench.generator.setChangeListener([&changes] { ++changes; });
    bench.generator.reset();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(bench.generator.timing());
    EXPECT_TRUE(bench.generator.memory().empty());
    const GeneratorDrive silent = bench.generator.drive();
    EXPECT_TRUE(silent.connected) << "the relay is not the FPGA's";
    // A silent generator still drives one constant level through the closed relay.
    EXPECT_EQ(silent.levels.size(), 1u);
    // The start value alone must not revive the old signal, as the reset dropped both the memory
    // and the clock registers.
    bench.write(48, {0xD7});
    EXPECT_FALSE(bench.generator.timing()) << "neither clock nor waveform until written again";
    bench.upload({0xFFFF, 0x0001});
    bench.play();
    EXPECT_TRUE(bench.generator.timing());
}

TEST(EmulatedVk1Generator, EepromFieldsComeFromTheModel) {
    Vk1EepromContent content;
    content.generator = Vk1GeneratorModel::standard().fields();
    // Replaces the model's own value, so the image is seen to take it from the content.
    content.generator->maxSignalFrequency = 15000000;
    const std::vector<uint8_t> image = vk1EepromImage(content);
    const auto word = [&image](std::size_t at) { return readLE16(std::span(image).subspan(at)); };
    const Vk1GeneratorFields& f = *content.generator;
    EXPECT_EQ(readLE32(std::span(image).subspan(713)), 15000000u);
    EXPECT_EQ(word(219), f.offsetSteps[0][0]);
    // Rows are 30 bytes, 15 words. Row 6, column 14 is at 219 + 180 + 28 = 427, the last word
    // before the amplitude steps begin at 429; seven such rows bring the gains to 639.
    EXPECT_EQ(word(219 + 30 * 6 + 2 * 14), f.offsetSteps[6][14]);
    EXPECT_EQ(word(429 + 30 * 3 + 2 * 7), f.amplitudeSteps[3][7]);
    // Gains and offsets are signed, so the raw word is converted before it is compared.
    EXPECT_EQ(static_cast<int16_t>(word(639)), f.gains[0]);
    EXPECT_EQ(static_cast<int16_t>(word(649)), f.offsets[2]);
    EXPECT_EQ(word(651), f.firstStep);
    EXPECT_EQ(word(655), f.firstFineBase);
    // The gain words undo each range's full scale: 30000 over the scale of the words and the volts.
    const Vk1GeneratorModel model = Vk1GeneratorModel::standard();
    // The stored gains run opposite to the model's ranges: gain 0 belongs to full scale 2 and gain
    // 2 to full scale 0, with factors of 1, 10 and 100 between them.
    EXPECT_NEAR(f.gains[0] * model.fullScale[2] / 30000.0, 1.0, 1e-3);
    EXPECT_NEAR(f.gains[1] * 10 * model.fullScale[1] / 30000.0, 1.0, 1e-3);
    EXPECT_NEAR(f.gains[2] * 100 * model.fullScale[0] / 30000.0, 1.0, 1e-3);
    // Offsets are stored in units of 1/10000 and follow the same reversed order.
    EXPECT_NEAR(f.offsets[0] / 10000.0, model.zeroError[2], 1e-4);
    // The stored steps are the model's to the unit.
    EXPECT_NEAR(f.amplitudeSteps[1][4], model.amplitudeSteps[1][4], 0.5);
    EXPECT_NEAR(f.offsetSteps[5][9], model.offsetSteps[5][9], 0.5);

    Vk1EepromContent none;
    const std::vector<uint8_t> erased = vk1EepromImage(none);
    EXPECT_EQ(readLE16(std::span(erased).subspan(639)), 0xFFFF) << "no generator: erased";
}

}  // namespace
}  // namespace Marlix::Emulator::emulatedvk1generator
