/*
 * Builds the emulated instrument's calibration chunks from its analogue model, so that the stored
 * corrections match the gain, offset and core errors the model holds. addVk8Calibration grows a
 * temporary chunk tree: addScope adds the limits and the tables from codeCounts, offsets,
 * fineGains and fullScales, then addChannel adds one container per channel. The finished tree is
 * serialized child by child onto the content's modelChunks. Table sizes and byte positions are a
 * fixed layout, and a variant spoils or omits one part of it while the rest is built as usual.
 */
#include "emulator/vk8/vk8calibration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

using Bytes = std::vector<uint8_t>;

// The position in this list is the pair's block number in codeCounts, so the order is part of the
// layout: pair {1, 3} is number 4, and its mode 1 bytes start at 288 + 72 * 4 = 576, channel 1
// first, channel 3 from 612.
constexpr std::array<std::pair<std::size_t, std::size_t>, 6> kPairs{{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};

Bytes u32Bytes(uint32_t value) {
    Bytes out(4);
    writeLE32(out, value);
    return out;
}

Bytes doubleBytes(double value) {
    Bytes out(8);
    writeLE64(out, std::bit_cast<uint64_t>(value));
    return out;
}

void putFloat(Bytes& out, std::size_t at, float value) {
    writeLE32(std::span(out).subspan(at, 4), std::bit_cast<uint32_t>(value));
}

// Rounds before clamping, so a count out of range sticks at 0 or 255 instead of wrapping in the
// cast.
uint8_t byteCount(double count) {
    return static_cast<uint8_t>(std::clamp(std::lround(count), 0L, 255L));
}

uint16_t wordCount(double count) {
    return static_cast<uint16_t>(std::clamp(std::lround(count), 0L, 65535L));
}

// The array reference admits only four-character ids with their terminator, so the trailing space
// in "NUM " counts.
void addData(IffChunk& parent, const char (&id)[5], const Bytes& bytes) {
    parent.addChild(std::make_unique<IffChunk>(chunkId(id), bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// What the converter counts from zero to full scale, per the layout of each mode's cases.
Bytes codeCounts(const Vk8AnalogueModel& model) {
    // The blocks fill the table without gaps: mode 0 from 0, mode 1 from 144, mode 1 by pair from
    // 288, mode 2 from 720, then two-byte counts for mode 3 from 864, mode 4 from 1152, mode 4 by
    // pair from 1440 and mode 5 from 2304.
    Bytes out(2592, 0);
    const auto count = [&](std::size_t c, std::size_t b, std::size_t r, std::size_t m) {
        // The model takes the range before the bandwidth, the reverse of this lambda's order.
        return model.gain(c, r, b, m) * vk8IdealCodeCount(m);
    };
    const auto putWord = [&](std::size_t at, double value) { writeLE16(std::span(out).subspan(at, 2), wordCount(value)); };
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        for (std::size_t b = 0; b < kVk8Bandwidths; ++b)
            for (std::size_t r = 0; r < kVk8Ranges; ++r) {
                const std::size_t i = 36 * c + 9 * b + r;
                out[i] = byteCount(count(c, b, r, 0));
                out[144 + i] = byteCount(count(c, b, r, 1));
                out[720 + i] = byteCount(count(c, b, r, 2));
                putWord(864 + 2 * i, count(c, b, r, 3));
                putWord(1152 + 2 * i, count(c, b, r, 4));
                putWord(2304 + 2 * i, count(c, b, r, 5));
            }
    for (std::size_t p = 0; p < kPairs.size(); ++p)
        for (std::size_t b = 0; b < kVk8Bandwidths; ++b)
            for (std::size_t r = 0; r < kVk8Ranges; ++r) {
                const auto [c1, c2] = kPairs[p];
                const std::size_t i = 72 * p + 9 * b + r;
                out[288 + i] = byteCount(count(c1, b, r, 1));
                out[324 + i] = byteCount(count(c2, b, r, 1));
                putWord(1440 + 2 * i, count(c1, b, r, 4));
                putWord(1512 + 2 * i, count(c2, b, r, 4));
            }
    return out;
}

// The offset converter code that moves the channel's offset back to zero: 4096 codes span the
// converter's full scale.
uint16_t nullingCode(const Vk8AnalogueModel& model, std::size_t channel, std::size_t range) {
    // Mid-scale 2048 is no shift. An offset of 0.01 of full scale is 40.96 codes, rounded to 41,
    // so the code is 2007; a negative offset gives a code above 2048.
    return static_cast<uint16_t>(2048 - std::lround(model.offset(channel, range) * 4096));
}

Bytes offsets(const Vk8AnalogueModel& model) {
    Bytes out(1350, 0);
    const auto put = [&](std::size_t at, uint16_t code) { writeLE16(std::span(out).subspan(at, 2), code); };
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        for (std::size_t r = 0; r < kVk8Ranges; ++r) {
            const uint16_t code = nullingCode(model, c, r);
            // The blocks at 72 and 126 share bytes 126 to 143. Channel 3's codes stay there
            // because the channel is the outer loop and writes them last; the blocks at 558 and
            // 774 share 774 to 845 in the same way.
            for (const std::size_t base : {0, 72, 126, 198})
                if (base + 18 * c + 2 * r + 2 <= out.size())
                    put(base + 18 * c + 2 * r, code);
            for (std::size_t b = 0; b < kVk8Bandwidths; ++b)
                for (const std::size_t base : {270, 558, 774, 1062})
                    if (const std::size_t at = base + 2 * (36 * c + 9 * b + r); at + 2 <= out.size())
                        put(at, code);
        }
    return out;
}

// A trim byte that takes the core's gain error back: the library reads bytes above 127 as negative.
uint8_t vk8TrimByte(int steps) {
    // A trim of 3 steps becomes 253, which reads back as -3.
    return static_cast<uint8_t>(-steps);
}

Bytes fineGains(const Vk8AnalogueModel& model) {
    // Two equal halves of 60 bytes. Each holds all eight trims of the four channels, then from 32
    // the first four trims of channels 0 to 2, and from 48 the last four of channels 1 to 3. Bytes
    // 44 to 47 and 104 to 107 stay zero.
    Bytes out(120, 0);
    for (std::size_t c = 0; c < kVk8Channels; ++c) {
        const auto& steps = model.coreTrimSteps[c];
        for (std::size_t k = 0; k < 8; ++k) {
            out[8 * c + k] = vk8TrimByte(steps[k]);
            out[60 + 8 * c + k] = vk8TrimByte(steps[k]);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            if (c < 3) {
                out[32 + 4 * c + k] = vk8TrimByte(steps[k]);
                out[92 + 4 * c + k] = vk8TrimByte(steps[k]);
            }
            if (c > 0) {
                out[44 + 4 * c + k] = vk8TrimByte(steps[4 + k]);
                out[104 + 4 * c + k] = vk8TrimByte(steps[4 + k]);
            }
        }
    }
    return out;
}

// The converter's full-scale trims: 128 for no correction, a step per 0.1 % of core gain error.
Bytes fullScales(const Vk8AnalogueModel& model) {
    Bytes out(590, 0);
    // The gain error is a fraction: 0.002 gives 128 - 2 = 126, and -0.005 gives 133.
    const auto trim = [&](std::size_t mode) { return byteCount(128 - model.coreGainError[mode] * 1000); };
    std::fill(out.begin(), out.begin() + 144, trim(0));
    std::fill(out.begin() + 144, out.begin() + 288, trim(1));
    std::fill(out.begin() + 288, out.begin() + 294, trim(1));
    out[294] = trim(2);
    std::fill(out.begin() + 295, out.begin() + 439, trim(3));
    std::fill(out.begin() + 439, out.begin() + 583, trim(4));
    std::fill(out.begin() + 583, out.begin() + 589, trim(4));
    out[589] = trim(5);
    return out;
}

void addChannel(IffChunk& scope, const Vk8AnalogueModel& model, std::size_t channel, const Vk8CalibrationOptions& options) {
    const bool last = channel + 1 == kVk8Channels;
    IffChunk& container = *scope.addContainer(kRiffTag, chunkId("ECHN"));
    if (!(last && options.variant == Vk8CalibrationVariant::ChannelWithoutNumber))
        addData(container, "NUM ",
                u32Bytes(last && options.variant == Vk8CalibrationVariant::ChannelNumberFour ? 4 : static_cast<uint32_t>(channel)));
    // The braces choose the initializer list, so {1} is one byte of value 1 and {0} one zero byte,
    // not vectors of those sizes.
    addData(container, "ECHS", {1});
    addData(container, "ECHC", {static_cast<uint8_t>(channel % 2 == 0 ? 1 : 0)});
    addData(container, "ECHE", {0});
    Bytes bandwidths(16);
    for (std::size_t b = 0; b < kVk8Bandwidths; ++b)
        putFloat(bandwidths, 4 * b, model.bandwidths[channel][b]);
    addData(container, "ECHB", bandwidths);
    if (!(last && options.variant == Vk8CalibrationVariant::NoOhm)) {
        const auto record = vk8OhmRecord(model.ohm);
        addData(container, "EOHM", Bytes(record.begin(), record.end()));
    }
}

void addScope(IffChunk& root, const Vk8AnalogueModel& model, const Vk8CalibrationOptions& options) {
    IffChunk& scope = *root.addContainer(kRiffTag, chunkId("ESCP"));
    if (options.streamRateLimit)
        addData(scope, "DRMS", doubleBytes(*options.streamRateLimit));
    if (options.recordLengthMax)
        addData(scope, "RLMB", u32Bytes(*options.recordLengthMax));
    Bytes limits;
    for (const double limit : options.maxSampleFrequencies) {
        const Bytes bytes = doubleBytes(limit);
        limits.insert(limits.end(), bytes.begin(), bytes.end());
    }
    // Six doubles take 48 bytes; 40 keeps the first five whole, so only the count is wrong.
    if (options.variant == Vk8CalibrationVariant::ShortMaxSampleFrequencies)
        limits.resize(40);
    addData(scope, "AMFM", limits);
    Bytes gains = fineGains(model);
    if (options.variant == Vk8CalibrationVariant::ShortFineGains)
        gains.resize(119);
    addData(scope, "BRGA", gains);
    addData(scope, "EDRA", codeCounts(model));
    addData(scope, "EFSG", fullScales(model));
    addData(scope, "EOFF", offsets(model));
    if (options.variant != Vk8CalibrationVariant::NoChannels)
        for (std::size_t c = 0; c < kVk8Channels; ++c)
            addChannel(scope, model, c, options);
}

}  // namespace

uint32_t vk8IdealCodeCount(std::size_t mode) {
    // Each count is the same 0.46875 of its converter's code range: 120 of 256 at 8 bits, 1920 of
    // 4096 at 12 bits, 7680 of 16384 at 14 bits.
    return mode < 3 ? 120 : mode < 5 ? 1920 : 7680;
}

// Reads the calibration day, serial number and vendor id from the content, so these must be set
// before the call. A second call appends a second set of chunks.
void addVk8Calibration(EepromContent& content, const Vk8AnalogueModel& model, const Vk8CalibrationOptions& options) {
    IffChunk root(kRiffTag, chunkId("EINS"));
    addData(root, "CALD", u32Bytes(uint32_t{content.calibrationYear} << 16 | uint32_t{content.calibrationMonth} << 8 |
                                   content.calibrationDay));
    addData(root, "ESN ", u32Bytes(content.serialNumber));
    addData(root, "EVID", u32Bytes(content.vendorId));
    addData(root, "EWAR", {options.ewar});
    addData(root, "MDLN", Bytes(options.nameSuffix.begin(), options.nameSuffix.end()));
    Bytes pcb(4);
    writeLE16(std::span(pcb).first(2), options.pcbVersionMajor);
    writeLE16(std::span(pcb).subspan(2, 2), options.pcbVersionMinor);
    // Cuts off the high byte of the minor version.
    if (options.variant == Vk8CalibrationVariant::PcbVersionThreeBytes)
        pcb.resize(3);
    addData(root, "PCBV", pcb);
    if (options.variant != Vk8CalibrationVariant::NoScope)
        addScope(root, model, options);
    // Only the children are copied out. The temporary root's own header is dropped, because the
    // chunks belong in the root of the EEPROM tree.
    for (std::uint32_t i = 0; i < root.childCount(); ++i) {
        const IffChunk* child = root.child(i);
        Bytes bytes(child->serializedSize());
        IffChunk::serialize(child, bytes.data(), static_cast<uint32_t>(bytes.size()));
        content.modelChunks.insert(content.modelChunks.end(), bytes.begin(), bytes.end());
    }
}

}  // namespace Marlix::Emulator
