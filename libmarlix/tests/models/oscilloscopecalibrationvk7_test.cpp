// The VK7 oscilloscope's calibration read from hand-written EEPROM trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hardware/hardware.h"
#include "models/vk7/oscilloscopecalibrationvk7.h"
#include "models/vk7/rawcodesvk7.h"
#include "models/vk7scopetree.h"

namespace Marlix::Testing {
namespace {

TEST(OscilloscopeCalibrationVK7, ReadsEveryTableIntoItsChannel) {
    ScopeTree tree;
    // The suffix ends at the zero byte, so the 'x' behind it must not reach nameSuffix.
    ScopeTree::raw(*tree.root, "MDLN", {'-', 'R', 0, 'x'});
    ScopeTree::values(*tree.root, "PCBV", std::vector<uint16_t>{3, 7});
    // The product, 6400, must come back as stored, without any scaling.
    ScopeTree::values(*tree.root, "ETMP", std::vector<int16_t>{25 * 256});
    // A container of a channel the instrument does not have is passed over, whatever it holds.
    IffChunk* third = tree.scope->addContainer(kRiffTag, chunkId("ECHN"));
    // Counted from zero, 2 is a third channel. If it were parsed, its one-byte EBGD would have the
    // wrong size and end the read with ENoCalibration.
    ScopeTree::values(*third, "NUM ", std::vector<uint32_t>{2});
    ScopeTree::raw(*third, "EBGD", {1});

    const auto calibration = readOscilloscopeCalibrationVK7(tree.root.get());

    // Size and last byte together show that the whole identity was copied; a chunk of 33 bytes is
    // refused in a later test.
    EXPECT_EQ(calibration.identity.size(), 34u);
    EXPECT_EQ(calibration.identity[33], 34);
    EXPECT_EQ(calibration.nameSuffix, "-R");
    ASSERT_TRUE(calibration.pcbVersion.has_value());
    EXPECT_EQ(*calibration.pcbVersion, std::make_pair(uint16_t{3}, uint16_t{7}));
    EXPECT_EQ(calibration.calibrationTemperature, 25 * 256);
    EXPECT_EQ(calibration.coarseGainByClockMode, (std::array<uint8_t, 4>{40, 41, 42, 43}));
    for (uint32_t range = 0; range < 9; ++range) {
        SCOPED_TRACE(range);
        // Mode 0 words of both channels share one table indexed by range and channel, while the
        // words of modes 1 and 3 are stored with their channel.
        EXPECT_EQ(calibration.gainWordsMode0[range][0], ScopeTree::gainWord(range, 0, 0));
        EXPECT_EQ(calibration.gainWordsMode0[range][1], ScopeTree::gainWord(range, 0, 1));
        for (uint32_t c = 0; c < 2; ++c) {
            const auto& channel = calibration.channels[c];
            EXPECT_EQ(channel.gainWordsMode1[range], ScopeTree::gainWord(range, 1, c));
            // The expected word is cut to 16 bits first, so just its low half takes part in the
            // comparison.
            EXPECT_EQ(channel.gainWordsMode3[range], static_cast<uint16_t>(ScopeTree::gainWord(range, 3, c)));
            // The expected code spells out its own position: mode 2, range 5, channel 1 gives 2000
            // + 50 + 1 = 2051. An exchange of modes, ranges or channels therefore cannot go
            // unnoticed.
            for (uint32_t mode = 0; mode < 4; ++mode)
                EXPECT_EQ(channel.offsetCodes[mode][range], 1000 * mode + 10 * range + c);
        }
    }
    EXPECT_EQ(calibration.channels[1].gainWordsQuad[17], 0x51);
    EXPECT_DOUBLE_EQ(calibration.channels[0].temperatureCoefficients[3], 4e-5);
    EXPECT_DOUBLE_EQ(calibration.channels[1].temperatureCoefficients[0], 1.1e-5);
    // The tree holds no resistance chunk at this point, which is a normal state and gives level 0.
    EXPECT_EQ(calibration.ohmOptionLevel, 0);
}

TEST(OscilloscopeCalibrationVK7, AbsentOptionalChunksGiveTheDefaults) {
    ScopeTree tree;
    // Unlike EBGD or EOFF, this chunk may be missing: the read still succeeds and channel 1 gets
    // four zero coefficients.
    tree.channel[1]->removeChunk(chunkId("EETC"));
    const auto calibration = readOscilloscopeCalibrationVK7(tree.root.get());
    EXPECT_EQ(calibration.maxSampleFrequencies, (std::array<double, 3>{500e6, 200e6, 100e6}));
    EXPECT_EQ(calibration.streamRateLimit, 4e7);
    EXPECT_EQ(calibration.blockRecordLengthMax, 0x3FFFC00u);
    EXPECT_EQ(calibration.rawMinCodes, (std::array<uint16_t, 4>{0, 0, 0, 0}));
    // The entries stand for 8, 12, 14 and 16 bits; each default is the full code span, such as
    // 2^12 - 1 = 4095.
    EXPECT_EQ(calibration.rawMaxCodes, (std::array<uint16_t, 4>{255, 4095, 16383, 65535}));
    // A missing temperature is told apart by INT16_MIN, which leaves 0 free as a stored value.
    EXPECT_EQ(calibration.calibrationTemperature, INT16_MIN);
    EXPECT_EQ(calibration.nameSuffix, "");
    EXPECT_FALSE(calibration.pcbVersion.has_value());
    EXPECT_EQ(calibration.channels[1].temperatureCoefficients, (std::array<double, 4>{}));
}

TEST(OscilloscopeCalibrationVK7, OptionalLimitsReplaceTheDefaults) {
    ScopeTree tree;
    ScopeTree::values(*tree.scope, "RLMB", std::vector<uint32_t>{0x1000000});
    ScopeTree::values(*tree.scope, "DRMS", std::vector<double>{1e7});
    // Three words fill entries 1 to 3, that is 12, 14 and 16 bits. The 8-bit entry has no word in
    // the chunk and keeps 0 here and 255 for the top code.
    ScopeTree::values(*tree.scope, "EDMI", std::vector<uint16_t>{4, 16, 64});
    ScopeTree::values(*tree.scope, "EDMA", std::vector<uint16_t>{4090, 16352, 65500});
    ScopeTree::values(*tree.scope, "ESFM", std::vector<double>{400e6, 150e6, 80e6});
    auto calibration = readOscilloscopeCalibrationVK7(tree.root.get());
    EXPECT_EQ(calibration.maxSampleFrequencies, (std::array<double, 3>{400e6, 150e6, 80e6}));
    EXPECT_EQ(calibration.blockRecordLengthMax, 0x1000000u);
    EXPECT_EQ(calibration.streamRateLimit, 1e7);
    EXPECT_EQ(calibration.rawMinCodes, (std::array<uint16_t, 4>{0, 4, 16, 64}));
    EXPECT_EQ(calibration.rawMaxCodes, (std::array<uint16_t, 4>{255, 4090, 16352, 65500}));

    // A shorter "ESFM" replaces only the limits it holds; code limits of another size are ignored.
    ScopeTree::values(*tree.scope, "ESFM", std::vector<double>{300e6});
    ScopeTree::values(*tree.scope, "EDMA", std::vector<uint16_t>{1, 2});
    // A read starts from the defaults and not from the previous result: the two limits that "ESFM"
    // no longer holds return to 200 MHz and 100 MHz instead of staying at 150 MHz and 80 MHz.
    calibration = readOscilloscopeCalibrationVK7(tree.root.get());
    EXPECT_EQ(calibration.maxSampleFrequencies, (std::array<double, 3>{300e6, 200e6, 100e6}));
    EXPECT_EQ(calibration.rawMaxCodes, (std::array<uint16_t, 4>{255, 4095, 16383, 65535}));
}

TEST(OscilloscopeCalibrationVK7, UnusableTreesFailAsMissingCalibration) {
    struct Case {
        std::string name;
        std::function<void(ScopeTree&)> spoil;
    };
    // Each entry does one kind of damage to a tree that reads well otherwise, so the exception can
    // be traced to it. Wrong sizes count as much as missing chunks, and damage to one channel is
    // enough even when the other is intact.
    const std::vector<Case> cases{
        {"no ESCP", [](ScopeTree& t) { t.root->removeChild(t.scope); }},
        {"EBGD of 35 bytes", [](ScopeTree& t) { ScopeTree::raw(*t.channel[1], "EBGD", std::vector<uint8_t>(35)); }},
        {"no EBGS on channel 0", [](ScopeTree& t) { t.channel[0]->removeChunk(chunkId("EBGS")); }},
        {"no EOFF", [](ScopeTree& t) { t.channel[1]->removeChunk(chunkId("EOFF")); }},
        {"BGQP of 20 bytes", [](ScopeTree& t) { ScopeTree::raw(*t.channel[0], "BGQP", std::vector<uint8_t>(20)); }},
        {"no EFSG", [](ScopeTree& t) { t.scope->removeChunk(chunkId("EFSG")); }},
        {"EFSG of 3 bytes", [](ScopeTree& t) { ScopeTree::raw(*t.scope, "EFSG", {1, 2, 3}); }},
        {"no ECHN", [](ScopeTree& t) {
             // Both containers have to go, because the case is about a scope without any channel.
             t.scope->removeChild(t.channel[0]);
             t.scope->removeChild(t.channel[1]);
         }},
        {"EIDT of 33 bytes", [](ScopeTree& t) { ScopeTree::raw(*t.root, "EIDT", std::vector<uint8_t>(33)); }},
        {"no EIDT", [](ScopeTree& t) { t.root->removeChunk(chunkId("EIDT")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case keeps the damage of one from adding to the next.
        ScopeTree tree;
        c.spoil(tree);
        EXPECT_THROW(readOscilloscopeCalibrationVK7(tree.root.get()), AbstractHardware::ENoCalibration);
    }
    // The root's own type is checked too; this one is a RIFF container of another form, without
    // children.
    const auto wrongRoot = std::make_unique<IffChunk>(kRiffTag, chunkId("EGEN"));
    EXPECT_THROW(readOscilloscopeCalibrationVK7(wrongRoot.get()), AbstractHardware::ENoCalibration);
}

TEST(OscilloscopeCalibrationVK7, ResistanceOptionNeedsTheSameVariantOnBothChannels) {
    struct Case {
        const char* first;
        uint32_t firstSize;
        // Null leaves channel 1 without a resistance chunk.
        const char* second;
        uint32_t secondSize;
        // Adds a second "EOH3" directly under the scope, with five configuration words; it is
        // separate from the chunks of that name in the channels.
        bool topLevelConfig;
        uint16_t level;
    };
    // Levels 1 and 2 need chunks of 16 bytes on both channels, level 3 needs 32 bytes and the
    // configuration under the scope as well. One missing piece, one byte too few or two different
    // variants give level 0, with no fallback to a lower level.
    const std::vector<Case> cases{
        {"EOHM", 16, "EOHM", 16, false, 1}, {"EOH2", 16, "EOH2", 16, false, 2}, {"EOH3", 32, "EOH3", 32, true, 3},
        {"EOH3", 32, "EOH3", 32, false, 0}, {"EOHM", 16, "EOH2", 16, false, 0}, {"EOHM", 16, nullptr, 0, false, 0},
        {"EOHM", 15, "EOHM", 16, false, 0}, {"EOH2", 16, "EOH3", 32, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + (c.second ? c.second : "none") + (c.topLevelConfig ? " +EOH3" : ""));
        ScopeTree tree;
        // The ids come as pointers here, so four letters are copied into an array of five whose
        // last byte stays zero, the same shape as the literals passed to chunkId elsewhere.
        const auto id = [](const char* text) {
            char name[5]{};
            std::copy_n(text, 4, name);
            return chunkId(name);
        };
        // Different fill bytes for the two channels reveal calibration data stored under the wrong
        // one.
        std::vector<uint8_t> first(c.firstSize, 0xA1);
        tree.channel[0]->setChunkData(id(c.first), first.data(), c.firstSize);
        if (c.second) {
            std::vector<uint8_t> second(c.secondSize, 0xB2);
            tree.channel[1]->setChunkData(id(c.second), second.data(), c.secondSize);
        }
        if (c.topLevelConfig)
            ScopeTree::values(*tree.scope, "EOH3", std::vector<uint16_t>{1, 2, 3, 4, 5});
        // An unusable resistance option must not make the read throw: the oscilloscope's
        // calibration remains valid and the option is just reported as absent.
        const auto calibration = readOscilloscopeCalibrationVK7(tree.root.get());
        EXPECT_EQ(calibration.ohmOptionLevel, c.level);
        if (c.level != 0) {
            // The last byte, index 15 or 31 depending on the variant, proves that the chunk was
            // copied in full.
            EXPECT_EQ(calibration.channels[0].ohmCalibration[c.firstSize - 1], 0xA1);
            EXPECT_EQ(calibration.channels[1].ohmCalibration[c.secondSize - 1], 0xB2);
        }
        if (c.level == 3) {
            EXPECT_EQ(calibration.ohmOptionConfig, (std::array<uint16_t, 5>{1, 2, 3, 4, 5}));
        }
    }
}

TEST(RawCodesVK7, CodesFollowResolutionAndClockMode) {
    OscilloscopeCalibrationVK7 calibration;
    struct Case {
        uint32_t resolutionIndex, clockMode;
        uint64_t min, zero, max;
    };
    // Zero is half the number of codes: 12 bits have 4096, so zero is 2048 = 0x800. That leaves
    // 2048 codes below it and 2047 above, in the clock modes listed here.
    for (const Case c : {Case{0, 0, 0, 0x80, 255}, Case{1, 0, 0, 0x800, 4095}, Case{1, 1, 0, 0x800, 4095},
                         Case{1, 3, 0, 0x800, 4095}, Case{2, 3, 0, 0x2000, 16383}, Case{3, 3, 0, 0x8000, 65535}}) {
        // The trace number joins both indexes: 13 means resolution index 1 in clock mode 3.
        SCOPED_TRACE(c.resolutionIndex * 10 + c.clockMode);
        const auto codes = rawCodesVK7(calibration, c.resolutionIndex, c.clockMode);
        EXPECT_EQ(codes.min, c.min);
        EXPECT_EQ(codes.zero, c.zero);
        EXPECT_EQ(codes.max, c.max);
        // The zero code lies one code above the middle.
        EXPECT_FALSE(codes.rangeMaxReachable);
    }

    calibration.rawMinCodes = {0, 100, 16, 0};
    calibration.rawMaxCodes = {255, 4000, 16352, 65535};
    // Clock mode 3 derives the 12-bit limits from the 14-bit entries divided by 4: 16 / 4 = 4 and
    // 16352 / 4 = 4088. The 12-bit entries 100 and 4000 are not used.
    const auto precision = rawCodesVK7(calibration, 1, 3);
    // 2044 codes below zero, 2040 above: full scale lies at 4089, minus full scale at 7, and the
    // codes below 7 would read past the range.
    EXPECT_EQ(precision.min, 7u);
    EXPECT_EQ(precision.zero, 0x800u);
    EXPECT_EQ(precision.max, 4088u);
    EXPECT_FALSE(precision.rangeMaxReachable);
    // In clock mode 1 the 12-bit entries apply directly. With more codes above zero than below,
    // the minimum needs no raising and stays at 100.
    const auto twelveBits = rawCodesVK7(calibration, 1, 1);
    EXPECT_EQ(twelveBits.min, 100u);
    EXPECT_EQ(twelveBits.max, 4000u);
    EXPECT_TRUE(twelveBits.rangeMaxReachable);  // 1948 below, 1952 above

    // A top code below zero must not count as reachable through an unsigned wrap.
    calibration.rawMaxCodes[3] = 0x7000;
    // Zero is 0x8000 here, so the codes above it number 0x7000 - 0x8000 = -0x1000. Taken as
    // unsigned, that would be a huge count and would exceed the 0x8000 codes below.
    EXPECT_FALSE(rawCodesVK7(calibration, 3, 3).rangeMaxReachable);
}

}  // namespace
}  // namespace Marlix::Testing
