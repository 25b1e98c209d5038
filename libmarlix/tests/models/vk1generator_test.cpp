// The VK1 generator object on a plain FX2 instrument: its capabilities from the EEPROM image, and
// the controller commands each setting sends, in order (potentiometers, relay, FPGA registers and
// waveform uploads), with the potentiometer ladders and the waveform placement on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "hardware/generatorsettings.h"
#include "hardware/triggersettings.h"
#include "models/vk1/generatorcalibrationvk1.h"
#include "models/vk1/hardwaregeneratorvk1.h"
#include "models/vk1/potentiometersvk1.h"
#include "models/vk1/waveformvk1.h"
#include "models/vk1bench.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace Marlix::Testing::vk1generator {
namespace {

// Checks the VK1 generator by the controller commands it sends to an emulated instrument. The
// bench builds a generator from the EEPROM image, a test changes the settings and calls the
// generator, and the logged commands are turned into short texts and compared in order. Reading
// the texts clears the log, so each comparison sees only what followed the previous one, whereas
// the uploaded samples are collected from construction on. Some tests call the potentiometer and
// placement functions directly, without a bench.
constexpr uint8_t kFpgaWrite = 0x12;
constexpr uint8_t kDataWriteBegin = 0x09;
constexpr uint8_t kAuxiliaryFlag = 0x41;

// The width comes from the argument and is a minimum: 5 with two digits gives "05", while a larger
// value is not cut. The buffer has room for the 8 digits of a full 32-bit value.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The generator's part of a command, as the tests spell it: "F4 00 02 05", "F5 01",
// "FPGA 44 := 8E 06 00", "upload FFFF80 000080", "aux 1"; empty for any other command.
std::string spelled(const Bytes& sent) {
    // The first byte decides the spelling, so the command must not be empty. An unknown command
    // leaves the text empty, which is how the caller filters it out.
    std::string text;
    const auto bytes = [&](std::size_t from) {
        for (std::size_t i = from; i < sent.size(); ++i)
            text += (i == from ? "" : " ") + hex(sent[i], 2);
    };
    if (sent[0] == 0xF4 || sent[0] == 0xF5) {
        bytes(0);
    } else if (sent[0] == kFpgaWrite && sent.size() > 4) {
        // The register number is sent high byte first and spelled in decimal, while the payload
        // from byte 4 on is spelled in hex. Byte 3 is left out of the text.
        text = "FPGA " + std::to_string(sent[1] << 8 | sent[2]) + " := ";
        bytes(4);
    } else if (sent[0] == kDataWriteBegin && sent.size() == 9) {
        // Mask and step are three bytes each, low byte first: 80 FF FF reads as FFFF80.
        const uint32_t first = sent[1] | sent[2] << 8 | sent[3] << 16;
        const uint32_t second = sent[4] | sent[5] << 8 | sent[6] << 16;
        text = "upload " + hex(first, 6) + " " + hex(second, 6);
    } else if (sent[0] == kAuxiliaryFlag) {
        text = "aux " + std::to_string(sent[1]);
    }
    return text;
}

// "*" stands for any one byte of a potentiometer value.
bool matches(const std::string& pattern, const std::string& text) {
    // Both texts are compared word by word, so "F4 00 * 05" accepts "F4 00 65 05".
    std::istringstream p(pattern);
    std::istringstream t(text);
    std::string a;
    std::string b;
    while (p >> a) {
        if (!(t >> b) || (a != "*" && a != b))
            return false;
    }
    // Words left over in the text mean that the pattern was too short, which is no match either.
    return !(t >> b);
}

// Starts from a 1 kHz sine of 2 V with a symmetry of 0.5, so that a test names only the settings
// it is about.
struct GeneratorBench : Vk1Bench {
    explicit GeneratorBench(const Emulator::Vk1EepromContent& content = vk1Content()) : Vk1Bench(content) {
        const ObjectRef<EepromVK1> eeprom = readEepromVK1(*fx2);
        generator = ObjectRef<HardwareGeneratorVK1>(new HardwareGeneratorVK1(fx2, *eeprom));
        settings.burstCount = 1;
        settings.signalType = 0;
        settings.amplitude = 2.0;
        settings.frequency[0] = 1000.0;
        settings.frequencyMode = 0;
        settings.symmetry = 0.5;
        settings.triggerInputSettings = {&input};
        // Drops the commands of the EEPROM read and the construction, so that the first sent() of
        // a test begins with its own calls.
        device->clearRequestLog();
    }
    // Members are destroyed in reverse order of declaration, which would end the settings and the
    // trigger input before the generator. Dropping the reference here lets it go while they and
    // the device still exist.
    ~GeneratorBench() { generator = nullptr; }

    // The generator's commands since the log was last cleared; clears it.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const Bytes& command : commands()) {
            if (std::string text = spelled(command); !text.empty())
                out.push_back(std::move(text));
        }
        // Without this the next call would return the same commands again.
        device->clearRequestLog();
        return out;
    }
    // The output on and started with the settings.
    void play() {
        settings.outputOn = true;
        generator->start(&settings);
    }
    // The samples of the uploads since construction, in order.
    std::vector<std::vector<uint16_t>> uploads() const {
        std::vector<std::vector<uint16_t>> out;
        const auto received = instrument->received();
        // An upload is a 9-byte begin command with the samples in the block received right after
        // it, so the loop stops one short of the end to keep i + 1 in range. Clearing the request
        // log does not shorten this list.
        for (std::size_t i = 0; i + 1 < received.size(); ++i) {
            if (received[i].size() == 9 && received[i][0] == kDataWriteBegin) {
                const Bytes& data = received[i + 1];
                std::vector<uint16_t> samples(data.size() / 2);
                // Samples are 16 bits, low byte first: 00 80 is 0x8000.
                for (std::size_t k = 0; k < samples.size(); ++k)
                    samples[k] = static_cast<uint16_t>(data[2 * k] | data[2 * k + 1] << 8);
                out.push_back(std::move(samples));
            }
        }
        return out;
    }

    ObjectRef<HardwareGeneratorVK1> generator;
    // The settings hold the address of this member, so a copied bench would still point at the
    // input of the first one.
    TriggerInputSettings input;
    GeneratorSettings settings;
};

void expectSequence(const std::vector<std::string>& sent, const std::vector<std::string>& expected) {
    // The assertion leaves this helper only, not the calling test, and keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(sent.size(), expected.size()) << ::testing::PrintToString(sent);
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(matches(expected[i], sent[i]))
            << "command " << i << ": " << sent[i] << ", expected " << expected[i];
}

// The level the potentiometers were left at: the last three amplitude and three offset writes.
std::vector<std::string> lastLevelWrites(const std::vector<std::string>& sent) {
    std::vector<std::string> pots;
    for (const std::string& s : sent) {
        if (s.rfind("F4", 0) == 0)
            pots.push_back(s);
    }
    // With fewer than six writes the minimum returns all of them; stepping back six would leave
    // the vector.
    return {pots.end() - std::min<std::ptrdiff_t>(6, static_cast<std::ptrdiff_t>(pots.size())), pots.end()};
}

// The blank after the number keeps a longer register number with the same first digits from
// matching.
bool isClockWrite(const std::string& sent) {
    return sent.rfind("FPGA 44 ", 0) == 0 || sent.rfind("FPGA 52 ", 0) == 0 || sent.rfind("FPGA 41 ", 0) == 0;
}

// The last byte of a potentiometer write is the set it addresses: "F4 02 80 05" gives "05". The
// text needs at least two characters, or the position wraps around.
std::string targetOf(const std::string& write) {
    return write.substr(write.size() - 2);
}

TEST(Vk1Generator, CapabilitiesFollowTheImage) {
    struct Case {
        uint32_t stored;
        // A stored limit from 2 MHz to 10 MHz is taken as it is. One outside gives 2 MHz and not
        // the nearer bound, so 15 MHz becomes 2 MHz and not 10 MHz.
        double signalMax;
    } cases[] = {{5000000, 5e6}, {15000000, 2e6}, {2000000, 2e6}, {10000000, 1e7}, {1999999, 2e6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Emulator::Vk1EepromContent content = vk1Content();
        content.generator->maxSignalFrequency = c.stored;
        GeneratorBench bench(content);
        const GeneratorInfo& info = bench.generator->getGeneratorInfo();
        // One bit for each of the signal types 0 to 5; the per-type tables have a seventh entry,
        // which stays zero.
        EXPECT_EQ(info.signalTypes, 0x3Fu);
        EXPECT_EQ(info.modes, 3u);
        EXPECT_EQ(info.frequencyModes, (std::array<uint32_t, 7>{1, 1, 1, 0, 0, 3, 0}));
        for (uint32_t type = 0; type < 7; ++type) {
            // Types 3 and 4, the DC level and the noise, have no signal frequency. Only type 5,
            // the caller's own data, also has a limit in sample rate mode.
            const bool periodic = type <= 2 || type == 5;
            EXPECT_EQ(info.frequencyMax[0][type], periodic ? c.signalMax : 0.0) << type;
            EXPECT_EQ(info.frequencyMax[1][type], type == 5 ? 5e7 : 0.0) << type;
        }
        EXPECT_EQ(info.frequencyMin, (std::array<double, 2>{0.001, 1.0}));
        ASSERT_TRUE(info.amplitudeRanges);
        EXPECT_EQ(*info.amplitudeRanges, (std::vector<double>{0.12, 1.2, 12.0}));
        EXPECT_EQ(info.dataLengthMin, 2u);
        EXPECT_EQ(info.dataLengthMax, 0x40000u);
        EXPECT_EQ(info.burstCountMax, 0xFFFFu);
        ASSERT_EQ(info.triggerInputs.size(), 1u);
        EXPECT_EQ(info.triggerInputs[0]->id, 0x300200u);
        EXPECT_STREQ(info.triggerInputs[0]->name, "GEN TRIG IN");
        EXPECT_EQ(info.triggerInputs[0]->kinds, 2u);
        EXPECT_TRUE(info.triggerOutputs.empty());
        EXPECT_EQ(bench.generator->getVerify()->getType(), 0x2001u);
        EXPECT_EQ(bench.generator->getDeviceInfo().serialNumber, kVk1Serial);
        EXPECT_TRUE(bench.sent().empty()) << "construction writes nothing";
    }
}

TEST(Vk1Generator, ImageWithoutIdentityGivesNoCalibration) {
    Vk1Bench bench;
    // A default-constructed EEPROM object carries no identity, and the constructor must throw
    // instead of producing a generator.
    const ObjectRef<EepromVK1> empty(new EepromVK1);
    EXPECT_THROW(ObjectRef<HardwareGeneratorVK1>(new HardwareGeneratorVK1(bench.fx2, *empty)),
                 AbstractHardware::ENoCalibration);
}

TEST(Vk1Generator, WithTheOutputOffStartOnlyHoldsTheGenerator) {
    GeneratorBench bench;
    bench.generator->start(&bench.settings);
    expectSequence(bench.sent(), {"FPGA 48 := 15"});
    EXPECT_FALSE(bench.generator->isRunning());

    // Switching the output off after it played opens the relay and forgets what was applied.
    bench.play();
    // Reads and discards the commands of the start, so that only those of the stop are compared.
    bench.sent();
    bench.settings.outputOn = false;
    bench.generator->stop(&bench.settings);
    // The level goes back from set 5 to 0 V on set 0 before F5 00 opens the relay, and the hold
    // comes last.
    expectSequence(bench.sent(),
                   {"F4 00 00 05", "F4 04 00 05", "F4 02 00 01", "F4 00 * 00", "F4 04 * 00", "F4 02 * 00",
                    "F4 03 * 00", "F4 01 * 00", "F4 05 * 00", "F5 00", "FPGA 48 := 15"});
    bench.generator->start(&bench.settings);
    expectSequence(bench.sent(), {"FPGA 48 := 15"});
}

// Follows a start from nothing applied to playing. The relay closes (F5 01) while the level is 0 V
// on set 0, and only then does the level go to set 5. Set 08 in the first two writes stands for no
// known set. The play command comes last, after waveform and clock are in place.
TEST(Vk1Generator, FirstStartProgramsEverythingInOrder) {
    GeneratorBench bench;
    bench.play();
    expectSequence(bench.sent(), {
                                     // the change-over from no set to set 0, and 0 V on it
                                     "F4 00 00 08",
                                     "F4 04 00 08",
                                     "F4 02 00 01",
                                     "F4 00 * 00",
                                     "F4 04 * 00",
                                     "F4 02 * 00",
                                     "F4 03 * 00",
                                     "F4 01 * 00",
                                     "F4 05 * 00",
                                     "F5 01",
                                     "FPGA 48 := 15",
                                     // the change-over to set 5 and 2 V on it
                                     "F4 00 00 00",
                                     "F4 04 00 00",
                                     "F4 02 00 01",
                                     "F4 00 * 05",
                                     "F4 04 * 05",
                                     "F4 02 * 05",
                                     "F4 03 * 05",
                                     "F4 01 * 05",
                                     "F4 05 * 05",
                                     // the sine, then again for the symmetry against the reset 0
                                     "upload FFFF80 000080",
                                     "upload FFFF80 000080",
                                     "FPGA 49 := 01 00",
                                     // 5 MHz (code 21) and increment 1678
                                     "FPGA 44 := 8E 06 00",
                                     "FPGA 52 := 00 00",
                                     "FPGA 41 := 15",
                                     "FPGA 48 := D7",
                                 });
    // A quarter of 65536 samples is index 16384, the crest, and three quarters is 49152, the
    // trough. The sine starts at mid-scale 0x8000 and swings 0x7FFF to either side, so the trough
    // is 0x0001 and not 0.
    const auto uploads = bench.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].size(), 65536u);
    EXPECT_EQ(uploads[0][0], 0x8000);
    EXPECT_EQ(uploads[0][16384], 0xFFFF);
    EXPECT_EQ(uploads[0][49152], 0x0001);

    // Settings that did not change write nothing but the hold and the play.
    bench.generator->onPhaseChanged(&bench.settings);
    expectSequence(bench.sent(), {"FPGA 48 := 15", "FPGA 48 := D7"});
}

// The lower bound of a range belongs to it: 0.119 V still uses set 00, while 0.12 V already uses
// set 06 and 1.2 V set 05.
TEST(Vk1Generator, AmplitudePicksThePotentiometerSet) {
    struct Case {
        double amplitude;
        const char* target;
    } cases[] = {{0.1, "00"}, {0.119, "00"}, {0.12, "06"}, {1.19, "06"},
                 {1.2, "05"}, {2.0, "05"},   {12.0, "05"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        GeneratorBench bench;
        bench.settings.amplitude = c.amplitude;
        bench.play();
        // The start also writes the 0 V level on set 0, so only the last six writes tell which set
        // the amplitude chose.
        const std::vector<std::string> levels = lastLevelWrites(bench.sent());
        ASSERT_EQ(levels.size(), 6u);
        for (const std::string& write : levels)
            EXPECT_EQ(targetOf(write), c.target) << write;
    }
}

TEST(Vk1Generator, EachRangeTakesItsOwnGainAndOffsetWord) {
    const GeneratorCalibrationVK1 calibration =
        readGeneratorCalibrationVK1(Emulator::vk1EepromImage(vk1Content()).data());
    // Changing one range's words moves that range's setting and no other's.
    struct Case {
        std::size_t word;
        double amplitude;
    } cases[] = {{2, 0.1}, {1, 0.5}, {0, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        GeneratorCalibrationVK1 changed = calibration;
        changed.gains[c.word] = static_cast<int16_t>(changed.gains[c.word] * 1.1);
        changed.offsets[c.word] = static_cast<int16_t>(changed.offsets[c.word] + 500);
        for (const Case& other : cases) {
            const LevelSettingVK1 before = levelSettingVK1(calibration, other.amplitude, 1.0);
            const LevelSettingVK1 after = levelSettingVK1(changed, other.amplitude, 1.0);
            // Coarse and fine offset are joined into one position, with 255 fine steps to a coarse
            // one: coarse 10 and fine 5 give 2555.
            const bool moved = before.amplitude.coarse != after.amplitude.coarse &&
                               before.offset.coarse * 255 + before.offset.fine !=
                                   after.offset.coarse * 255 + after.offset.fine;
            EXPECT_EQ(moved, other.word == c.word) << other.amplitude;
        }
    }
}

// The coarse code is held within 1 to 254 and written as a pair, one above and one below it: 100
// gives 0x65 and 0x63, and 300 gives 0xFF and 0xFD. The fine code is held within 0 to 255, so -5
// becomes 0.
TEST(Vk1Generator, AmplitudePotentiometersClampTheirCodes) {
    struct Case {
        int64_t fine;
        uint32_t coarse;
        const char* hi;
        const char* lo;
        const char* fineByte;
    } cases[] = {{10, 0, "02", "00", "0A"},
                 {300, 300, "FF", "FD", "FF"},
                 {-5, 1, "02", "00", "00"},
                 {128, 100, "65", "63", "80"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coarse);
        const auto writes = amplitudePotWritesVK1(c.fine, c.coarse, 5, 0);
        ASSERT_EQ(writes.size(), 6u);
        // Entries 0 to 2 switch over from the old set; 3 to 5 carry the new values and address the
        // target set.
        EXPECT_EQ(writes[3], (PotWriteVK1{0xF4, 0, static_cast<uint8_t>(std::stoi(c.hi, nullptr, 16)), 5}));
        EXPECT_EQ(writes[4], (PotWriteVK1{0xF4, 4, static_cast<uint8_t>(std::stoi(c.lo, nullptr, 16)), 5}));
        EXPECT_EQ(writes[5],
                  (PotWriteVK1{0xF4, 2, static_cast<uint8_t>(std::stoi(c.fineByte, nullptr, 16)), 5}));
    }
    // The switch word between the sets.
    const uint8_t sets[] = {0, 6, 5};
    // Rows and columns follow the order of the sets above, 0, 6, 5, not their numeric order. The
    // table is symmetric, so both directions between two sets share a word: 0 to 6 and 6 to 0 are
    // both 2.
    const uint8_t words[3][3] = {{0, 2, 1}, {2, 6, 7}, {1, 7, 5}};  // [to][from]
    for (int to = 0; to < 3; ++to) {
        for (int from = 0; from < 3; ++from)
            EXPECT_EQ(amplitudePotWritesVK1(0, 1, sets[to], sets[from])[2],
                      (PotWriteVK1{0xF4, 2, 0, words[to][from]}));
    }
    // The offset's coarse pair works like the amplitude's, but its fine byte runs backwards, as
    // 255 minus the code: 40 gives 215. A code of 300 gives 255, the same byte as code 0.
    EXPECT_EQ(offsetPotWritesVK1(0, 0, 6),
              (std::vector<PotWriteVK1>{{0xF4, 3, 2, 6}, {0xF4, 1, 0, 6}, {0xF4, 5, 255, 6}}));
    EXPECT_EQ(offsetPotWritesVK1(300, 12, 6)[2], (PotWriteVK1{0xF4, 5, 255, 6}));
    EXPECT_EQ(offsetPotWritesVK1(40, 12, 6)[2], (PotWriteVK1{0xF4, 5, 215, 6}));
}

TEST(Vk1Generator, EmptyLadderTablesGiveFineZeroNotADivisionByZero) {
    GeneratorCalibrationVK1 empty;
    empty.gains = {2400, 2400, 2400};
    const LevelSettingVK1 level = levelSettingVK1(empty, 2.0, 1.0);
    // 254 is the highest coarse code, since its upper neighbour 255 is the last value that fits
    // the byte.
    EXPECT_EQ(level.amplitude.coarse, 254u);
    EXPECT_EQ(level.amplitude.fine, 0);
    EXPECT_EQ(level.offset.coarse, 254u);
    EXPECT_EQ(level.offset.fine, 0);
}

// A DC level takes its size from the potentiometers and its sign from the waveform. An offset of
// -3 V therefore needs the same level writes as a 3 V sine, with samples at 0x0001, and +3 V
// differs only in samples at 0xFFFF. The bench's amplitude of 2 V must have no influence.
TEST(Vk1Generator, DirectVoltageIsTheAmplitudeChainOverAFullScaleWaveform) {
    // The amplitude writes of a 3 V sine without offset are those the DC level must repeat.
    GeneratorBench reference;
    reference.settings.amplitude = 3.0;
    reference.play();
    const std::vector<std::string> threeVolts = lastLevelWrites(reference.sent());

    GeneratorBench bench;
    bench.settings.signalType = 3;
    bench.settings.offset = -3.0;
    bench.play();
    EXPECT_EQ(lastLevelWrites(bench.sent()), threeVolts);
    auto uploads = bench.uploads();
    ASSERT_FALSE(uploads.empty());
    // Two equal samples are enough for a constant level, and that is also the shortest waveform
    // the generator accepts.
    for (const auto& samples : uploads) {
        EXPECT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples, std::vector<uint16_t>(samples.size(), 0x0001))
            << "every upload keeps the polarity";
    }

    bench.settings.offset = 3.0;
    bench.generator->onOffsetChanged(&bench.settings);
    // The earlier sent() emptied the log, so these six writes come from the offset change alone:
    // the level is written again although its size stayed the same.
    EXPECT_EQ(lastLevelWrites(bench.sent()), threeVolts);
    uploads = bench.uploads();
    // The list still holds the uploads for -3 V, so only the last one shows the new polarity.
    EXPECT_EQ(uploads.back(), std::vector<uint16_t>(2, 0xFFFF));
}

// The step is 2^23 divided by the number of samples, and the mask is 2^24 less the step. For 1024
// samples this gives 0x2000 and 0xFFE000, for 65536 samples 0x80 and 0xFFFF80. The caller's 1000
// samples are brought to 1024, the next power of two.
TEST(Vk1Generator, WaveformLengthsGoWithTheirPlacement) {
    struct Case {
        int32_t type;
        double symmetry;
        uint64_t dataLength;
        std::string upload;
        std::size_t samples;
    } cases[] = {{0, 0.5, 0, "upload FFFF80 000080", 65536},
                 {2, 0.5, 0, "upload FFE000 002000", 1024},
                 {1, 0.5, 0, "upload FFFF00 000100", 32768},
                 {4, 0.5, 0, "upload FFFFE0 000020", 262144},
                 {5, 0.5, 1000, "upload FFE000 002000", 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GeneratorBench bench;
        std::vector<uint16_t> data(c.dataLength, 0x9000);
        // The buffer's size is in bytes, two for each sample.
        GeneratorDataBuffer buffer{data.data(), static_cast<uint32_t>(data.size() * 2)};
        bench.settings.signalType = c.type;
        bench.settings.symmetry = c.symmetry;
        bench.settings.dataLength = c.dataLength;
        bench.settings.data = &buffer;
        bench.play();
        const std::vector<std::string> sent = bench.sent();
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.upload), sent.end())
            << ::testing::PrintToString(sent);
        EXPECT_EQ(bench.uploads().back().size(), c.samples);
    }
    // Only the low 24 bits of the mask are compared, as many as the upload command carries.
    EXPECT_EQ(waveformPlacementVK1(1024).mask & 0xFFFFFF, 0xFFE000u);
    EXPECT_EQ(waveformPlacementVK1(1024).step, 0x2000u);
    EXPECT_EQ(waveformPlacementVK1(2).step, 0x400000u);
}

TEST(Vk1Generator, NoisePlaysAtTheFixedClockThroughLaterChanges) {
    GeneratorBench bench;
    bench.settings.signalType = 4;
    bench.settings.frequencyMode = 2;
    bench.play();
    const std::vector<std::string> sent = bench.sent();
    // The increment 0x20 is 2^23 / 262144, one sample of the noise per clock.
    const std::vector<std::string> clock = {"FPGA 44 := 20 00 00", "FPGA 52 := 00 00", "FPGA 41 := 11"};
    // The search wants the three writes next to each other and in this order, wherever they stand
    // in the start.
    EXPECT_NE(std::search(sent.begin(), sent.end(), clock.begin(), clock.end()), sent.end())
        << ::testing::PrintToString(sent);
    const auto samples = bench.uploads().back();
    EXPECT_EQ(samples.size(), 262144u);
    // Looks for the first two neighbours that differ; reaching the end would mean a constant
    // waveform and no noise.
    EXPECT_NE(std::adjacent_find(samples.begin(), samples.end(), std::not_equal_to<>()), samples.end());

    bench.settings.amplitude = 1.0;
    bench.generator->onAmplitudeChanged(&bench.settings);
    for (const std::string& s : bench.sent())
        EXPECT_FALSE(isClockWrite(s)) << s << ": the noise keeps its clock";
}

TEST(Vk1Generator, SampleRateModeSetsTheDividerAndTheIncrementOfTheData) {
    GeneratorBench bench;
    std::vector<uint16_t> data(1024, 0x8000);
    GeneratorDataBuffer buffer{data.data(), 2048};
    bench.settings.signalType = 5;
    bench.settings.frequencyMode = 1;
    // In sample rate mode the rate comes from the second frequency entry; the 1 kHz in the first
    // one must not matter.
    bench.settings.frequency[1] = 1e6;
    bench.settings.dataLength = 1024;
    bench.settings.data = &buffer;
    bench.play();
    const std::vector<std::string> sent = bench.sent();
    // 50 MHz / 2 over a divider of 25: code 33, register 24; one sample of 1024 per clock.
    const std::vector<std::string> clock = {"FPGA 44 := 00 20 00", "FPGA 52 := 18 00", "FPGA 41 := 21"};
    EXPECT_NE(std::search(sent.begin(), sent.end(), clock.begin(), clock.end()), sent.end())
        << ::testing::PrintToString(sent);
    EXPECT_EQ(sent.back(), "FPGA 48 := D7");
}

TEST(Vk1Generator, CountedBurstAwaitsItsCompletion) {
    GeneratorBench bench;
    bench.settings.mode = 1;
    bench.settings.burstCount = 3;
    bench.play();
    std::vector<std::string> sent = bench.sent();
    // Guards the index of the second to last command below.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "FPGA 48 := F7");
    // The auxiliary flag follows the play command, and it goes with a burst whose end is awaited.
    EXPECT_EQ(sent.back(), "aux 1");
    EXPECT_TRUE(bench.generator->isRunning());
    EXPECT_TRUE(bench.generator->awaitsBurstEnd());
    bench.generator->notifyBurstCompleted();
    EXPECT_FALSE(bench.generator->isRunning());
    EXPECT_FALSE(bench.generator->awaitsBurstEnd());
    bench.generator->notifyBurstCompleted();  // a second completion finds nothing to end

    // Stopped before its end, the flag stays until the next completion.
    bench.generator->start(&bench.settings);
    bench.generator->stop(&bench.settings);
    EXPECT_TRUE(bench.generator->awaitsBurstEnd());
    sent = bench.sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "aux 0"), 0);
    bench.generator->notifyBurstCompleted();
    EXPECT_FALSE(bench.generator->awaitsBurstEnd());

    // With the trigger input the burst waits for it, and its end is not awaited.
    GeneratorBench triggered;
    triggered.settings.mode = 1;
    // The generator sees this through the pointer in its settings.
    triggered.input.enabled = true;
    triggered.play();
    sent = triggered.sent();
    // The play command is the last one here: no "aux 1" follows, in contrast to the untriggered
    // burst.
    EXPECT_EQ(sent.back(), "FPGA 48 := FF");
    EXPECT_FALSE(triggered.generator->awaitsBurstEnd());
}

// A new image loses the waveform and the registers, so a playing generator must send them again.
// It goes straight to set 5 without the 0 V step of a first start, since F5 01 is not repeated.
TEST(Vk1Generator, ImageReloadProgramsAPlayingGeneratorAgain) {
    GeneratorBench bench;
    bench.generator->restoreAfterFpgaLoad();
    EXPECT_TRUE(bench.sent().empty()) << "with the output off nothing happens";

    bench.play();
    bench.sent();
    bench.generator->restoreAfterFpgaLoad();
    // Everything again, from unknown potentiometer sets, but the relay that stays closed.
    expectSequence(bench.sent(),
                   {"FPGA 48 := 15", "F4 00 00 08", "F4 04 00 08", "F4 02 00 05", "F4 00 * 05", "F4 04 * 05",
                    "F4 02 * 05", "F4 03 * 05", "F4 01 * 05", "F4 05 * 05", "upload FFFF80 000080",
                    "upload FFFF80 000080", "FPGA 49 := 01 00", "FPGA 44 := 8E 06 00", "FPGA 52 := 00 00",
                    "FPGA 41 := 15", "FPGA 48 := D7"});

    // Stopped, a reload leaves it held.
    bench.generator->stop(&bench.settings);
    bench.sent();
    bench.generator->restoreAfterFpgaLoad();
    expectSequence(bench.sent(), {"FPGA 48 := 15"});
}

}  // namespace
}  // namespace Marlix::Testing::vk1generator
