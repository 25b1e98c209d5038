/*
 * Builds the calibration as a tree of IFF chunks under a temporary root and appends the root's
 * children, one after another, to the EEPROM content. Values flow from the board model through a
 * Chunk, which gathers their raw bytes in order and then stores them under an id in a container.
 * Scope-wide chunks come first, then one container per channel with its trims, offsets, drift and
 * resistance data. The options decide which optional chunks appear and which single fault is
 * introduced on the way.
 */
#include "emulator/vk7/vk7scopecalibration.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <string>

#include "base/iffchunk.h"
#include "emulator/vk7/vk7ohmnetwork.h"

namespace Marlix::Emulator {
namespace {

constexpr int kClockModes = 4;
// One byte less than the 36 bytes of nine ranges with four trims each.
constexpr uint32_t kShortDualGain = 35;

class Chunk {
  public:
    // Host order is little-endian on every machine we run on, as in the library's reader.
    template <class T>
    Chunk& put(T value) {
        // The argument's type alone sets how many bytes are stored, so callers cast to the width
        // the format wants. Structures are refused because their padding would be stored too.
        static_assert(std::is_arithmetic_v<T>);
        char raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes_.append(raw, sizeof value);
        return *this;
    }
    Chunk& text(const std::string& text) {
        bytes_ += text;
        return *this;
    }
    // The length may be shorter than the gathered bytes, which cuts the chunk off, but must not
    // exceed them, as the bytes are passed by bare pointer.
    void storeIn(IffChunk& container, const char (&id)[5], uint32_t length) const {
        container.setChunkData(chunkId(id), reinterpret_cast<const uint8_t*>(bytes_.data()), length);
    }
    void storeIn(IffChunk& container, const char (&id)[5]) const {
        storeIn(container, id, static_cast<uint32_t>(bytes_.size()));
    }

  private:
    // A string rather than a vector of bytes: GCC 12 reports false overflows in an inlined
    // vector insert at -O2.
    std::string bytes_;
};

// Holds -63 to 63, with bit 6 marking negatives. For -1, (-2 & 0x3F) | 0x40 gives 0x7E, which
// reads back as 62 - 63 = -1.
uint8_t trimByte(int fine) {
    return static_cast<uint8_t>(fine >= 0 ? fine : (((fine - 1) & 0x3F) | 0x40));
}

// The fine trims of count cores from the first, byte 0 the first core.
uint32_t trimWord(const Vk7ConverterModel& converter, int first, int count, int range) {
    // At most four trims fit. With a count of two the upper half stays zero, so a caller may
    // narrow the word to 16 bits without losing a trim.
    uint32_t word = 0;
    for (int i = 0; i < count; ++i)
        word |= static_cast<uint32_t>(trimByte(converter.calibratedFine(first + i, range))) << (8 * i);
    return word;
}

// The level picks both the id and the layout; a level outside 1 to 3 stores nothing.
void storeOhm(IffChunk& container, const Vk7ScopeModel& model, int channel, int level) {
    const Vk7OhmParts& parts = model.ohm[channel];
    if (level == 1 || level == 2) {
        Chunk ohm;
        for (const float value : vk7OhmFloats(parts, level))
            ohm.put(value);
        ohm.storeIn(container, level == 1 ? "EOHM" : "EOH2");
    } else if (level == 3) {
        Chunk ohm;
        ohm.put(parts.inputResistance).put(parts.converterSourceResistance[0]).put(parts.converterSourceResistance[1]);
        ohm.put(parts.sourceDacMin).put(parts.sourceDacMax).put(parts.sourceDacFullScale);
        // The steps are expressed in 14-bit codes, whatever resolution a later measurement uses.
        for (const float step : vk7OhmOpenTestSteps(parts, model.rawCodes(14)))
            ohm.put(step);
        ohm.storeIn(container, "EOH3");
    }
}

void storeChannel(IffChunk& escp, const Vk7ScopeModel& model, const Vk7ScopeCalibrationOptions& options,
                  int channel) {
    IffChunk* echn = escp.addContainer(kRiffTag, chunkId("ECHN"));
    Chunk().put(static_cast<uint32_t>(channel)).storeIn(*echn, "NUM ");
    const Vk7ConverterModel& converter = model.converter;
    if (channel == 0) {
        Chunk interleaved;
        for (int range = 0; range < kVk7VoltsRanges; ++range)
            interleaved.put(trimWord(converter, 0, 4, range)).put(trimWord(converter, 4, 4, range));
        interleaved.storeIn(*echn, "EBGS");
    }
    Chunk dual;
    Chunk pairs;
    for (int range = 0; range < kVk7VoltsRanges; ++range) {
        // Channel 0 starts at core 0 and channel 1 at core 4, so the two channels never share a
        // trim here.
        dual.put(trimWord(converter, 4 * channel, 4, range));
        pairs.put(static_cast<uint16_t>(trimWord(converter, 4 * channel, 2, range)));
    }
    const bool shortDual = options.fault == Vk7ScopeCalibrationFault::ShortDualGain;
    // The fault drops the last byte of the last range's word while the gathered data stays
    // complete.
    dual.storeIn(*echn, "EBGD", shortDual ? kShortDualGain : 4 * kVk7VoltsRanges);
    pairs.storeIn(*echn, "EBGQ");
    pairs.storeIn(*echn, "BGQP");
    // The front end's zero error does not depend on how the converter's cores are clocked.
    Chunk offsets;
    // The clock mode is the outer index, so the same row of ranges repeats four times. A 12-bit
    // code still fits in 16 bits after the shift: 0x800 becomes 0x8000.
    for (int mode = 0; mode < kClockModes; ++mode)
        for (int range = 0; range < kVk7VoltsRanges; ++range)
            offsets.put(static_cast<uint16_t>(model.calibratedOffsetCode(channel, range) << 4));
    offsets.storeIn(*echn, "EOFF");
    Chunk drift;
    for (int mode = 0; mode < kClockModes; ++mode)
        drift.put(converter.gainDriftPerDegree);
    drift.storeIn(*echn, "EETC");
    // The fault overrides the chosen level: channel 0 gets level 1 and channel 1 level 2.
    const bool mixed = options.fault == Vk7ScopeCalibrationFault::MixedOhmLevels;
    storeOhm(*echn, model, channel, mixed ? channel + 1 : options.ohmOptionLevel);
}

void storeScope(IffChunk& escp, const Vk7ScopeModel& model, const Vk7ScopeCalibrationOptions& options) {
    // An absent limit leaves its chunk out altogether instead of storing a zero.
    if (options.maxSampleFrequencies) {
        Chunk limits;
        for (const double hertz : *options.maxSampleFrequencies)
            limits.put(hertz);
        limits.storeIn(escp, "ESFM");
    }
    if (options.recordLengthMax)
        Chunk().put(*options.recordLengthMax).storeIn(escp, "RLMB");
    if (options.streamRateLimit)
        Chunk().put(*options.streamRateLimit).storeIn(escp, "DRMS");
    Chunk coarse;
    for (int mode = 0; mode < kClockModes; ++mode)
        coarse.put(kVk7CoarseCentre);
    coarse.storeIn(escp, "EFSG");
    Chunk lowest;
    Chunk highest;
    // The shifts give 12, 14 and 16 bits in that order. A highest code of 16352 becomes 4088,
    // 16352 and 65408, which still fits in 16 bits.
    for (const int shift : {-2, 0, 2}) {
        const auto scaled = [shift](uint16_t code) {
            return static_cast<uint16_t>(shift < 0 ? code >> -shift : code << shift);
        };
        lowest.put(scaled(model.lowestCode14));
        highest.put(scaled(model.highestCode14));
    }
    lowest.storeIn(escp, "EDMI");
    highest.storeIn(escp, "EDMA");
    // This shares its id with the channels' third-option chunk but sits one container higher and
    // holds different data.
    if (options.ohmOptionLevel == 3) {
        Chunk config;
        for (const uint16_t word : model.ohmOptionConfig)
            config.put(word);
        config.storeIn(escp, "EOH3");
    }
    for (int channel = 0; channel < 2; ++channel)
        storeChannel(escp, model, options, channel);
}

}  // namespace

void addVk7ScopeCalibration(EepromContent& content, const Vk7ScopeModel& model,
                            const Vk7ScopeCalibrationOptions& options) {
    IffChunk root(kRiffTag, chunkId("EINS"));
    Chunk().text(options.nameSuffix).storeIn(root, "MDLN");
    Chunk().put(options.pcbVersionMajor).put(options.pcbVersionMinor).storeIn(root, "PCBV");
    // The signed 16-bit result covers -128 °C to just under 128 °C; 25.5 °C is stored as 6528.
    const auto temperature =
        static_cast<int16_t>(std::lround(model.converter.calibrationTemperature * 256.0));
    Chunk().put(temperature).storeIn(root, "ETMP");
    if (options.fault != Vk7ScopeCalibrationFault::NoScope)
        storeScope(*root.addContainer(kRiffTag, chunkId("ESCP")), model, options);
    std::vector<uint8_t>& bytes = content.modelChunks;
    for (uint32_t i = 0; i < root.childCount(); ++i) {
        const IffChunk* chunk = root.child(i);
        // The old size is noted before growing, and the data pointer is taken only after the
        // resize, which may move the buffer.
        const std::size_t at = bytes.size();
        bytes.resize(at + chunk->serializedSize());
        IffChunk::serialize(chunk, bytes.data() + at, chunk->serializedSize());
    }
}

}  // namespace Marlix::Emulator
