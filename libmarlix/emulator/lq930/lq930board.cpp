/*
 * Writes the calibration chunks of the emulated board into an EEPROM's content.
 * addLq930Calibration appends the identity chunks one by one, then builds the scope container with
 * its channel and appends that as a whole. The full-scale words come from the board model unless
 * the options replace them, and the chosen variant leaves out or alters a single item on the way.
 */
#include "emulator/lq930/lq930board.h"

#include <cmath>

#include "emulator/calibrationchunkbytes.h"

namespace Marlix::Emulator {
namespace {

using Variant = Lq930CalibrationVariant;

template <class T>
std::string bytesOf(T value) {
    std::string bytes;
    put(bytes, value);
    return bytes;
}

std::string wordsOf(const std::array<int16_t, 4>& words) {
    std::string bytes;
    for (const int16_t word : words)
        put(bytes, word);
    return bytes;
}

// Grows the model chunks by the chunk's serialised size and writes it at the old end. That place
// is kept as an offset, because resize may move the buffer.
void append(EepromContent& content, const IffChunk& chunk) {
    std::vector<uint8_t>& bytes = content.modelChunks;
    const std::size_t at = bytes.size();
    bytes.resize(at + chunk.serializedSize());
    IffChunk::serialize(&chunk, bytes.data() + at, chunk.serializedSize());
}

// A chunk serialised on its own: the root's data chunks go into the model chunks one by one.
void appendData(EepromContent& content, const char (&id)[5], const std::string& bytes) {
    // The id's array type admits only four characters and a terminator, so an id of another length
    // does not compile.
    const IffChunk chunk(chunkId(id), reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<uint32_t>(bytes.size()));
    append(content, chunk);
}

void addChannel(IffChunk& escp, const Lq930BoardModel& model, const Lq930CalibrationOptions& options) {
    std::array<int16_t, 4> min{};
    std::array<int16_t, 4> max{};
    for (uint8_t clock = 0; clock < 2; ++clock) {
        for (uint8_t set = 0; set < 2; ++set) {
            // Range set 1 with clock 0 lands at index 1, and range set 0 with clock 1 at index 2,
            // the order in which Lq930BoardModel::converter looks them up.
            min[set + 2u * clock] = model.fullScaleCode(set, clock, -1);
            max[set + 2u * clock] = model.fullScaleCode(set, clock, 1);
        }
    }
    std::string minBytes = wordsOf(options.dataMin.value_or(min));
    std::string maxBytes = wordsOf(options.dataMax.value_or(max));
    // Four words make 8 bytes, so this drops the last word.
    if (options.variant == Variant::ShortDataMin)
        minBytes.resize(6);
    // Here resize lengthens the 8 bytes to 10 with two zero bytes.
    if (options.variant == Variant::ShortDataMax)
        maxBytes.resize(10);
    IffChunk& echn = *escp.addContainer(kRiffTag, chunkId("ECHN"));
    store(echn, "NUM ", bytesOf(uint32_t{options.variant == Variant::ChannelNumberOne ? 1u : 0u}));
    store(echn, "EDMI", minBytes);
    store(echn, "EDMA", maxBytes);
}

}  // namespace

Lq930BoardModel Lq930BoardModel::standard() {
    Lq930BoardModel model;
    // Gains a few percent below the ideal span, so that full scale stays within the codes, and
    // offsets of some tens of codes, all different per set and clock.
    model.converters = {Lq930Converter{0.9712, 23.0}, Lq930Converter{0.9655, -41.0},
                        Lq930Converter{0.9589, -17.0}, Lq930Converter{0.9738, 36.0}};
    return model;
}

// The offset shifts both ends alike, while the gain scales the span around it. For set 0 and clock
// 0 of the standard board, plus full scale is 23 + 0.9712 * 32767, rounded to 31846, and minus
// full scale is -31800. The result must fit an int16_t, which limits the gains and offsets a model
// may have. An index outside the four converters makes at() throw.
int16_t Lq930BoardModel::fullScaleCode(uint8_t rangeSet, uint8_t clockSelect, int sign) const {
    const Lq930Converter& c = converter(rangeSet, clockSelect);
    return static_cast<int16_t>(std::nearbyint(c.offsetCodes + sign * c.gain * kLq930CodeSpan));
}

void addLq930Calibration(EepromContent& content, const Lq930BoardModel& model,
                         const Lq930CalibrationOptions& options) {
    const Variant variant = options.variant;
    const uint32_t date = uint32_t{content.calibrationYear} << 16 | uint32_t{content.calibrationMonth} << 8 |
                          content.calibrationDay;
    if (variant != Variant::NoDate)
        appendData(content, "CALD", bytesOf(date));
    if (variant != Variant::NoSerialNumber)
        appendData(content, "ESN ", bytesOf(content.serialNumber));
    if (options.vendorId)
        appendData(content, "EVID", bytesOf(*options.vendorId));
    // An empty suffix still gives a chunk of one zero byte, which differs from the chunk without
    // any bytes that NoModelName asks for.
    appendData(content, "MDLN", variant == Variant::NoModelName ? std::string() : options.nameSuffix + '\0');
    std::string pcb;
    put(pcb, variant == Variant::PcbVersionZero ? uint16_t{0} : options.pcbVersionMajor);
    put(pcb, variant == Variant::PcbVersionZero ? uint16_t{0} : options.pcbVersionMinor);
    // Cuts off the high byte of the minor version.
    if (variant == Variant::PcbVersionThreeBytes)
        pcb.resize(3);
    appendData(content, "PCBV", pcb);
    // Everything after this belongs to the scope container, so the root chunks above are all that
    // this variant stores.
    if (variant == Variant::NoScope)
        return;

    IffChunk escp(kRiffTag, chunkId("ESCP"));
    std::string frequency = bytesOf(options.maxSampleFrequency);
    if (variant == Variant::ShortMaxSampleFrequency)
        frequency.resize(4);
    store(escp, "ESFM", frequency);
    std::string length = bytesOf(options.recordLengthMax);
    // Keeps the low half of the little-endian value; of the default 0x100000 that is two zero
    // bytes.
    if (variant == Variant::ShortMaxRecordLength)
        length.resize(2);
    store(escp, "RLMB", length);
    if (variant != Variant::NoChannel)
        addChannel(escp, model, options);
    // Appended last, because append takes the container's size and bytes as they are at that
    // moment; a chunk stored in it later would be missing from the content.
    append(content, escp);
}

}  // namespace Marlix::Emulator
