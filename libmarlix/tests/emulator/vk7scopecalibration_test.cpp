// The emulated VK7 oscilloscope's calibration: every variant parses back from the signed EEPROM,
// and the gain words and offset codes, applied as the library applies them, cancel the board's
// modelled errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/iffchunk.h"
#include "emulator/vk7/vk7scopecalibration.h"
#include "usb/eepromblock.h"
#include "usb/fx2bench.h"
#include "vk7chipdriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

using Sizes = std::map<std::string, uint32_t>;  // 0: absent

// A null container and an absent chunk both give 0, which is what lets a Sizes entry of 0 stand
// for absence; an empty chunk would look the same. The cast views the string as a five-character
// array, so an id needs four characters and its terminator, hence the trailing space in "NUM ".
uint32_t chunkSize(const IffChunk* container, const std::string& id) {
    const IffChunk* chunk =
        container ? container->findChunk(chunkId(*reinterpret_cast<const char(*)[5]>(id.c_str()))) : nullptr;
    return chunk ? chunk->size() : 0;
}

// The index counts in units of T, not bytes, so the last of 36 16-bit codes needs a chunk of 72
// bytes. An absent chunk fails the test, while one too short for the index yields zero without a
// failure of its own. The bytes are copied because chunk data need not be aligned for T.
template <class T>
T valueAt(const IffChunk& container, const char (&id)[5], std::size_t index) {
    const IffChunk* chunk = container.findChunk(chunkId(id));
    EXPECT_NE(chunk, nullptr) << id;
    T value{};
    if (chunk && (index + 1) * sizeof value <= chunk->size())
        std::memcpy(&value, chunk->data() + index * sizeof value, sizeof value);
    return value;
}

// The tree as the library reads it from the emulated EEPROM.
ObjectRef<EepromIFF> treeOf(const Vk7ScopeCalibrationOptions& options) {
    // The bench is local, so callers work on the tree after the instrument has been destroyed; the
    // tree must not depend on it.
    EepromContent content;
    content.serialNumber = 27001;
    addVk7ScopeCalibration(content, Vk7ScopeModel::standard(), options);
    Fx2Bench instrument(kVk7Firmware, "VK7", fx2EepromImage(content));
    return readEepromIff(instrument.controllerObject());
}

// Keeps the order of the containers in the tree, and the gain and offset tests use that position
// as the channel number. The pointers refer into the tree, so its owner must outlive them. A null
// argument gives an empty list.
std::vector<const IffChunk*> channelsOf(const IffChunk* escp) {
    std::vector<const IffChunk*> channels;
    for (const IffChunk* c = escp ? escp->findContainer(kRiffTag, chunkId("ECHN")) : nullptr; c;
         c = c->findNextContainer(kRiffTag, chunkId("ECHN")))
        channels.push_back(c);
    return channels;
}

}  // namespace

// Each case states the exact byte size of every optional chunk, so a chunk that appears where it
// should not fails just as a missing one does.
TEST(Vk7ScopeCalibration, EveryVariantParsesBack) {
    using Fault = Vk7ScopeCalibrationFault;
    // Takes the options by value, so one base can serve many cases without being altered.
    const auto with = [](Vk7ScopeCalibrationOptions options, auto change) {
        change(options);
        return options;
    };
    // Sizes follow from the element types read further down: "EFSG" holds one byte for each of
    // four modes, "EDMI" and "EDMA" three 16-bit limits.
    const Sizes scope{{"ESFM", 0}, {"RLMB", 0}, {"DRMS", 0}, {"EFSG", 4},
                      {"EDMI", 6}, {"EDMA", 6}, {"EOH3", 0}};
    // Nine ranges give "EBGD" 9 * 4 = 36 bytes and "BGQP" 9 * 2 = 18; "EOFF" holds 16-bit codes
    // for four modes of nine ranges, 4 * 9 * 2 = 72, and "EETC" four doubles, 32.
    const Sizes channel{{"NUM ", 4},  {"EBGD", 36}, {"EBGQ", 18}, {"BGQP", 18}, {"EOFF", 72},
                        {"EETC", 32}, {"EOHM", 0},  {"EOH2", 0},  {"EOH3", 0}};
    // Works on a copy and replaces only the named sizes, so a case lists just its differences from
    // the plain layout.
    const auto changed = [](Sizes sizes, const Sizes& changes) {
        for (const auto& [id, size] : changes)
            sizes[id] = size;
        return sizes;
    };
    // The channels have separate sizes because the mixed-level case gives each a different
    // resistance chunk.
    struct Case {
        const char* name;
        Vk7ScopeCalibrationOptions options;
        bool hasScope;
        Sizes scope;
        std::array<Sizes, 2> channels;
    };
    const Vk7ScopeCalibrationOptions plain;
    // The order matters: the value checks after the loop pick the "limits" case by its index, 4.
    const Case cases[] = {
        {"no option", plain, true, scope, {channel, channel}},
        {"EOHM",
         with(plain, [](auto& o) { o.ohmOptionLevel = 1; }),
         true,
         scope,
         {changed(channel, {{"EOHM", 16}}), changed(channel, {{"EOHM", 16}})}},
        {"EOH2",
         with(plain, [](auto& o) { o.ohmOptionLevel = 2; }),
         true,
         scope,
         {changed(channel, {{"EOH2", 16}}), changed(channel, {{"EOH2", 16}})}},
        {"EOH3",
         with(plain, [](auto& o) { o.ohmOptionLevel = 3; }),
         true,
         changed(scope, {{"EOH3", 10}}),
         {changed(channel, {{"EOH3", 32}}), changed(channel, {{"EOH3", 32}})}},
        {"limits",
         with(plain,
              [](auto& o) {
                  // Three distinct values, so that reading the second one back proves the order as
                  // well as the size of 24 bytes.
                  o.maxSampleFrequencies = std::array<double, 3>{400e6, 150e6, 80e6};
                  o.recordLengthMax = 0x1000000u;
                  o.streamRateLimit = 1e7;
              }),
         true,
         changed(scope, {{"ESFM", 24}, {"RLMB", 4}, {"DRMS", 8}}),
         {channel, channel}},
        {"no ESCP", with(plain, [](auto& o) { o.fault = Fault::NoScope; }), false, {}, {}},
        {"short EBGD",
         with(plain, [](auto& o) { o.fault = Fault::ShortDualGain; }),
         true,
         scope,
         {changed(channel, {{"EBGD", 35}}), changed(channel, {{"EBGD", 35}})}},
        {"mixed levels",
         with(plain, [](auto& o) { o.fault = Fault::MixedOhmLevels; }),
         true,
         scope,
         {changed(channel, {{"EOHM", 16}}), changed(channel, {{"EOH2", 16}})}},
    };
    for (const Case& c : cases) {
        const ObjectRef<EepromIFF> tree = treeOf(c.options);
        // Ends the whole test, since the root is dereferenced next.
        ASSERT_TRUE(tree && tree->root()) << c.name;
        const IffChunk& root = *tree->root();
        EXPECT_EQ(root.id(), chunkId("EINS")) << c.name;
        EXPECT_EQ(chunkSize(&root, "EIDT"), kIdentityRecordSize) << c.name;
        EXPECT_EQ(chunkSize(&root, "MDLN"), 1u) << c.name;
        EXPECT_EQ(chunkSize(&root, "PCBV"), 4u) << c.name;
        // The temperature is a fixed-point number with eight fractional bits: 6400 stands for 25
        // °C.
        EXPECT_EQ(valueAt<int16_t>(root, "ETMP", 0), 25 * 256) << c.name;
        const IffChunk* escp = root.findContainer(kRiffTag, chunkId("ESCP"));
        // Compares presence with expectation in both directions; a case without the container then
        // has nothing more to check.
        ASSERT_EQ(escp != nullptr, c.hasScope) << c.name;
        if (!escp)
            continue;
        for (const auto& [id, size] : c.scope)
            EXPECT_EQ(chunkSize(escp, id), size) << c.name << " " << id;
        const std::vector<const IffChunk*> channels = channelsOf(escp);
        // Must hold before the loop indexes the list by channel.
        ASSERT_EQ(channels.size(), 2u) << c.name;
        for (uint32_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(valueAt<uint32_t>(*channels[ch], "NUM ", 0), ch) << c.name;
            // Only channel 0 carries "EBGS". Mode 0 reads two 32-bit words from it for each range,
            // so nine ranges take 72 bytes.
            EXPECT_EQ(chunkSize(channels[ch], "EBGS"), ch == 0 ? 72u : 0u) << c.name;
            for (const auto& [id, size] : c.channels[ch])
                EXPECT_EQ(chunkSize(channels[ch], id), size) << c.name << " " << ch << " " << id;
        }
    }
    // Sizes alone would not notice swapped or misplaced values, so this variant is parsed once
    // more and its contents are compared.
    const ObjectRef<EepromIFF> limits = treeOf(cases[4].options);
    const IffChunk* escp = limits->root()->findContainer(kRiffTag, chunkId("ESCP"));
    EXPECT_EQ(valueAt<double>(*escp, "ESFM", 1), 150e6);
    EXPECT_EQ(valueAt<uint32_t>(*escp, "RLMB", 0), 0x1000000u);
    EXPECT_EQ(valueAt<double>(*escp, "DRMS", 0), 1e7);
    // The limits are 1 and 1022 scaled by 4, 16 and 64: 1022 * 16 = 16352, for example.
    const uint16_t lowest[] = {4, 16, 64};
    const uint16_t highest[] = {4088, 16352, 65408};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(valueAt<uint16_t>(*escp, "EDMI", i), lowest[i]);
        EXPECT_EQ(valueAt<uint16_t>(*escp, "EDMA", i), highest[i]);
    }
}

// Adds steps to the first count fine bytes of a word, as the temperature correction does.
uint32_t shifted(uint32_t word, int count, long steps) {
    // Fine bytes beyond the count stay as they are.
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<uint8_t>(word >> (8 * i));
        // Bytes 0 to 63 stand for themselves and 64 to 127 for -63 to 0, so 126 is -1. The
        // encoding below reverses this: -1 becomes (-2 & 0x3F) | 0x40 = 126. The sum must stay
        // within -63 to 63, for nothing clamps it and 64 would read back as -63.
        const long v = (byte <= 63 ? byte : (byte & 63) - 63) + steps;
        const auto encoded = static_cast<uint8_t>(v >= 0 ? v : (((v - 1) & 0x3F) | 0x40));
        word = (word & ~(0xFFu << (8 * i))) | static_cast<uint32_t>(encoded) << (8 * i);
    }
    return word;
}

// The words go out as the set-up sends them: the coarse byte and four records of two fine bytes
// each, channel 0's word on cores 0..3, channel 1's on 4..7; away from the calibration temperature
// every fine byte in use moves by the drift that "EETC" states.
TEST(Vk7ScopeCalibration, GainWordsCancelTheCoresErrors) {
    const ObjectRef<EepromIFF> tree = treeOf({});
    const IffChunk* escp = tree->root()->findContainer(kRiffTag, chunkId("ESCP"));
    ASSERT_NE(escp, nullptr);
    const std::vector<const IffChunk*> channels = channelsOf(escp);
    ASSERT_EQ(channels.size(), 2u);
    // Drift is counted from this temperature, so at the first board value below the steps are zero
    // and the stored words are tested unchanged.
    const double calibrated = valueAt<int16_t>(*tree->root(), "ETMP", 0) / 256.0;
    const Vk7ConverterModel model = Vk7ScopeModel::standard().converter;
    Vk7Bench bench;
    struct Mode {
        int mode;
        std::vector<int> cores;
    };
    // Mode 3 has only a 16-bit word per channel, which trims the first two cores of each group of
    // four; the others are left out of the check.
    const Mode modes[] = {{0, {0, 1, 2, 3, 4, 5, 6, 7}}, {1, {0, 1, 2, 3, 4, 5, 6, 7}}, {3, {0, 1, 4, 5}}};
    double largestError = 0.0;
    // One temperature above and one below the calibration point make the trims move in both
    // directions.
    for (const double board : {calibrated, calibrated + 10.0, calibrated - 7.5}) {
        bench.vk7->setTemperature(board);
        for (const Mode& m : modes) {
            const uint8_t coarse = std::min<uint8_t>(valueAt<uint8_t>(*escp, "EFSG", m.mode), 63);
            for (int range = 0; range < kVk7VoltsRanges; ++range) {
                uint32_t words[2];
                for (int ch = 0; ch < 2; ++ch) {
                    // In mode 0 both words come from channel 0's container, and so does the drift.
                    const int source = m.mode == 0 ? 0 : ch;
                    const double factor =
                        1.0 - valueAt<double>(*channels[source], "EETC", m.mode) * (board - calibrated);
                    // One fine step is 1/16384 of the gain. With a drift of 0.0001 per degree and
                    // a board 10 degrees warmer, the factor is 0.999 and the trims move by
                    // lround(-16.384) = -16 steps.
                    const long steps = std::lround((factor - 1.0) * 16384.0);
                    // The two words of a range lie side by side in "EBGS": range 3 has its words
                    // at indices 6 and 7, for cores 0..3 and 4..7.
                    if (m.mode == 0)
                        words[ch] =
                            shifted(valueAt<uint32_t>(*channels[0], "EBGS", 2 * range + ch), 4, steps);
                    else if (m.mode == 1)
                        words[ch] = shifted(valueAt<uint32_t>(*channels[ch], "EBGD", range), 4, steps);
                    else
                        words[ch] = shifted(valueAt<uint16_t>(*channels[ch], "BGQP", range), 2, steps);
                }
                // Each word is split into its low and high half. In mode 3 the high halves are
                // zero.
                ASSERT_TRUE(writeAdc(bench, {{0x55, coarse},
                                             {0x34, static_cast<uint16_t>(words[0])},
                                             {0x35, static_cast<uint16_t>(words[0] >> 16)},
                                             {0x36, static_cast<uint16_t>(words[1])},
                                             {0x37, static_cast<uint16_t>(words[1] >> 16)}}));
                for (const int core : m.cores) {
                    largestError = std::max(largestError, std::abs(model.gainError[core][range]));
                    // One whole step is allowed, as the stored trim and the drift are each rounded
                    // to steps.
                    EXPECT_NEAR(bench.vk7->converter().coreGain(core, range), 1.0, kVk7FineStep)
                        << board << " °C, mode " << m.mode << " range " << range << " core " << core;
                }
            }
        }
    }
    // Errors that the trims must really move.
    EXPECT_GT(largestError, 30 * kVk7FineStep);
}

TEST(Vk7ScopeCalibration, OffsetCodesCancelTheZeroErrors) {
    const ObjectRef<EepromIFF> tree = treeOf({});
    const std::vector<const IffChunk*> channels =
        channelsOf(tree->root()->findContainer(kRiffTag, chunkId("ESCP")));
    ASSERT_EQ(channels.size(), 2u);
    const Vk7ScopeModel model = Vk7ScopeModel::standard();
    double largestError = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
        // The modelled error does not depend on the mode, so the codes of all four modes have to
        // cancel the same value.
        for (int mode = 0; mode < 4; ++mode) {
            for (int range = 0; range < kVk7VoltsRanges; ++range) {
                // The converter takes the stored code shifted right by 4.
                const auto code = static_cast<uint16_t>(
                    valueAt<uint16_t>(*channels[ch], "EOFF", kVk7VoltsRanges * mode + range) >> 4);
                const double error = model.zeroError[ch][range];
                largestError = std::max(largestError, std::abs(error));
                // Half a step is the most that rounding to the nearest code can leave.
                EXPECT_NEAR(error + Vk7ScopeModel::offsetShift(code), 0.0, kVk7OffsetStep / 2)
                    << ch << " " << mode << " " << range;
            }
        }
    }
    // Without a sizeable error in the model, the check above could pass with codes that do
    // nothing.
    EXPECT_GT(largestError, 100 * kVk7OffsetStep);
}
