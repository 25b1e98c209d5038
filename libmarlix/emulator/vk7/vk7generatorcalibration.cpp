/*
 * Measures a generator model at fixed voltages and converter codes and packs the results as the
 * byte tables of an EEPROM container. vk7GeneratorCalibration() fills the container chunk by chunk
 * through ChunkBytes, offsets first, then gain, corners and limits, and serialises it last;
 * addVk7GeneratorCalibration() appends the bytes to the EEPROM content. The fault option leaves
 * out or shortens chunks to spoil the result on purpose.
 */
#include "emulator/vk7/vk7generatorcalibration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/iffchunk.h"
#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

constexpr int kOffsetPoints = 25;  // -12 to 12 V
constexpr int kGainPoints = 12;
constexpr int kGainOffsetPoints = 16;
// Fifteen steps of 273 end exactly at the full code 4095.
constexpr double kGainOffsetStep = 273.0;
constexpr std::array<double, kGainPoints> kGainVolts{0.0, 1.2, 2.4, 3.6,  4.8,  6.0,
                                                     7.2, 8.4, 9.6, 10.8, 12.0, 12.6};
constexpr std::array<double, kVk7GeneratorRanges> kRangeScale{0.01, 0.1, 1.0};
// Whole tables take 72 bytes (3 × 12 codes) and 24 bytes (3 doubles), so these lengths cut off one
// code and one corner.
constexpr std::size_t kShortGainCodes = 70;
constexpr std::size_t kShortCutoffs = 16;

class ChunkBytes {
  public:
    void code(double value) {
        // Clamping before the shift keeps the code in 12 bits: 1625.4 becomes 0x659 and is stored
        // as 0x6590, while 5000 is held at 4095 and stored as 0xFFF0.
        const auto code = static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 4095L) << 4);
        bytes_.resize(bytes_.size() + 2);
        writeLE16(std::span(bytes_).last(2), code);
    }
    void number(double value) {
        uint8_t raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        bytes_.insert(bytes_.end(), raw, raw + sizeof value);
    }
    void word(uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void cut(std::size_t length) { bytes_.resize(length); }
    void storeIn(IffChunk& container, const char (&id)[5]) const {
        container.setChunkData(chunkId(id), bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    }

  private:
    std::vector<uint8_t> bytes_;
};

double offsetVolts(int k) {
    return -12.0 + k;
}

// Coarse codes alone, and the fine codes that bring the one-row board to each volt point.
void storeOffsetTables(IffChunk& egen, const Vk7GeneratorModel& model, Vk7FineOffsetTable table) {
    ChunkBytes coarse;
    ChunkBytes fine;
    for (int k = 0; k < kOffsetPoints; ++k) {
        // Working in whole fine steps loses nothing in the split: 2061.3 is 4122600 fine steps,
        // the coarse code becomes 2061, and the remaining 600 steps make the fine code 2048 - 600
        // = 1448, because a lower fine code raises the offset.
        const double combined = std::round(kVk7OffsetFinePerCoarse * model.offsetCode(offsetVolts(k)));
        const double code = std::round(combined / kVk7OffsetFinePerCoarse);
        coarse.code(code);
        fine.code(kVk7FineCentre - (combined - kVk7OffsetFinePerCoarse * code));
    }
    if (table == Vk7FineOffsetTable::ThreeRows) {
        // The fine channel cancels the gain stage's offset; one fine step moves the offset by a
        // 2000th of the coarse step at the centre of the range.
        fine = ChunkBytes();
        // One fine step is worth about 3 µV with the default slope. A gain stage offset of 4 mV
        // then asks for 1321 steps above the centre, code 3369; the higher fine code lowers the
        // output by as much.
        const double volt = model.offsetSlope / kVk7OffsetFinePerCoarse;
        for (int range = 0; range < kVk7GeneratorRanges; ++range) {
            for (int k = 0; k < kGainOffsetPoints; ++k)
                fine.code(kVk7FineCentre + model.offsetAtGain(range, kGainOffsetStep * k) / volt);
        }
    } else {
        ChunkBytes gainOffsets;
        for (int range = 0; range < kVk7GeneratorRanges; ++range) {
            for (int k = 0; k < kGainOffsetPoints; ++k)
                gainOffsets.number(model.offsetAtGain(range, kGainOffsetStep * k));
        }
        gainOffsets.storeIn(egen, "EGAO");
    }
    fine.storeIn(egen, "EFOF");
    coarse.storeIn(egen, "EOFF");
}

void storeGainTables(IffChunk& egen, const Vk7GeneratorModel& model, const Vk7CalibrationOptions& options) {
    ChunkBytes codes;
    ChunkBytes amplitudes;
    for (int range = 0; range < kVk7GeneratorRanges; ++range) {
        for (const double volts : kGainVolts) {
            // A range may be unable to reach the wanted volts; gainCode() then exceeds 4095 and is
            // held there. The amplitude is taken at the rounded code, so it matches the stored
            // code rather than the wanted volts.
            const double code =
                std::min(std::round(model.gainCode(range, volts * kRangeScale[range])), kVk7FullCode);
            codes.code(code);
            amplitudes.number(model.amplitude(range, code));
        }
    }
    if (options.fault == Vk7CalibrationFault::ShortGainCodes)
        codes.cut(kShortGainCodes);
    if (options.fault != Vk7CalibrationFault::NoGainCodes)
        codes.storeIn(egen, "EGAI");
    if (options.gainAmplitudes)
        amplitudes.storeIn(egen, "EGAR");
}

}  // namespace

std::vector<uint8_t> vk7GeneratorCalibration(const Vk7GeneratorModel& model,
                                             const Vk7CalibrationOptions& options) {
    IffChunk egen(kRiffTag, chunkId("EGEN"));
    storeOffsetTables(egen, model, options.fineTable);
    storeGainTables(egen, model, options);
    if (options.fault != Vk7CalibrationFault::NoCutoffs) {
        ChunkBytes corners;
        for (const double corner : model.cornerHz)
            corners.number(corner);
        if (options.fault == Vk7CalibrationFault::ShortCutoffs)
            corners.cut(kShortCutoffs);
        corners.storeIn(egen, "CFRQ");
    }
    // The value's type picks the width: 8 bytes for a double, 4 for the data length.
    const auto storeLimit = [&egen](const char(&id)[5], auto value) {
        ChunkBytes limit;
        if constexpr (std::is_same_v<decltype(value), double>)
            limit.number(value);
        else
            limit.word(value);
        limit.storeIn(egen, id);
    };
    if (options.maxSampleFrequency)
        storeLimit("ESFM", *options.maxSampleFrequency);
    if (options.maxSignalFrequency)
        storeLimit("ESIF", *options.maxSignalFrequency);
    if (options.maxDataLength)
        storeLimit("EDLM", *options.maxDataLength);
    // The size is right once the last chunk is in, so chunks have to be added before here.
    std::vector<uint8_t> bytes(egen.serializedSize());
    IffChunk::serialize(&egen, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

void addVk7GeneratorCalibration(EepromContent& content, const Vk7GeneratorModel& model,
                                const Vk7CalibrationOptions& options) {
    const std::vector<uint8_t> egen = vk7GeneratorCalibration(model, options);
    content.modelChunks.insert(content.modelChunks.end(), egen.begin(), egen.end());
    // WrongRoot spoils the content and not the container, so vk7GeneratorCalibration() alone does
    // not show it.
    if (options.fault == Vk7CalibrationFault::WrongRoot)
        content.rootId = chunkId("EINX");
}

}  // namespace Marlix::Emulator
