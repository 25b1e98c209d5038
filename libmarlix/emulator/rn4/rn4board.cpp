/*
 * Models the offset and gain errors of each range together with the trim registers that counter
 * them, and stores the cancelling trim words in the EEPROM content. The calibrated words are the
 * formulas of gain and zeroShift solved for a gain of 1 and a shift of 0, so a change to one side
 * needs the same change on the other.
 */
#include "emulator/rn4/rn4board.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "emulator/calibrationchunkbytes.h"

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kDcBit = 0x01;

uint16_t word(double value) {
    // The clamp comes before the cast, because converting a double outside the target's range is
    // undefined; 70000 becomes 65535.
    return static_cast<uint16_t>(std::clamp(std::nearbyint(value), 0.0, 65535.0));
}

}  // namespace

std::optional<Rn4RangeCode> decodeRn4RangeCode(uint8_t code) {
    // The DC bit is masked off before the comparison, so both couplings of a range find the same
    // entry.
    for (int range = 0; range < kRn4Ranges; ++range)
        if ((code & ~kDcBit) == kRn4RangeCodes[range])
            return Rn4RangeCode{range, (code & kDcBit) != 0};
    return std::nullopt;
}

double Rn4Trims::offsetWord() const {
    // The two high registers are averaged and the low one counts inverted: 128 and 128 with a low
    // 255 give 32768. High registers one apart add half a high step, 128.
    return 256.0 * (registers[1] + registers[5]) / 2.0 + static_cast<uint8_t>(~registers[3]);
}

double Rn4Trims::gainWord() const {
    // The same sum as for the offset, but with the low register taken as it is.
    return 256.0 * (registers[0] + registers[4]) / 2.0 + registers[2];
}

Rn4BoardModel Rn4BoardModel::standard() {
    Rn4BoardModel model;
    // Errors that differ from range to range and in sign, a few codes and under 2 % each.
    for (int range = 0; range < kRn4Ranges; ++range) {
        model.offsetErrorCodes[range] = 6.5 - 1.25 * range;
        // Range 0 gets +0.4 % and range 1 gets -0.5 %.
        model.gainError[range] = (range % 2 == 0 ? 1.0 : -1.0) * (0.004 + 0.001 * range);
    }
    return model;
}

double Rn4BoardModel::gain(int range, const Rn4Trims& trims) const {
    return (1.0 + gainError.at(range)) * (1.0 + kRn4GainStep * (trims.gainWord() - kRn4TrimMiddle));
}

double Rn4BoardModel::zeroShift(int range, const Rn4Trims& trims) const {
    const double codes =
        offsetErrorCodes.at(range) - kRn4OffsetStepCodes * (trims.offsetWord() - kRn4TrimMiddle);
    // Dividing by the gain refers the codes back to the input: 5.12 codes at a gain of 1 are a
    // shift of 0.01.
    return codes / (512.0 * gain(range, trims));
}

uint16_t Rn4BoardModel::calibratedOffsetWord(int range) const {
    return word(kRn4TrimMiddle + offsetErrorCodes.at(range) / kRn4OffsetStepCodes);
}

uint16_t Rn4BoardModel::calibratedGainWord(int range) const {
    // For an error of 0.004 the trim has to supply 1 / 1.004 - 1, about -0.00398, counted in gain
    // steps from the middle. Rounding to a whole word leaves up to half a step.
    return word(kRn4TrimMiddle + (1.0 / (1.0 + gainError.at(range)) - 1.0) / kRn4GainStep);
}

void addRn4Calibration(EepromContent& content, const Rn4BoardModel& model, Rn4EepromVariant variant) {
    if (variant == Rn4EepromVariant::NoIdentity)
        content.identityLength = 0;
    else if (variant == Rn4EepromVariant::ShortIdentity)
        content.identityLength = 10;
    // The identity variants are settled above; without the scope chunk nothing is appended.
    if (variant == Rn4EepromVariant::NoScope)
        return;
    IffChunk escp(kRiffTag, chunkId("ESCP"));
    std::string block;
    put(block, kRn4BlockMaximumHertz);
    if (variant == Rn4EepromVariant::ShortBlockMaximum)
        block.resize(4);
    store(escp, "ESFB", block);
    std::string stream;
    put(stream, kRn4StreamMaximumHertz);
    store(escp, "ESFS", stream);
    IffChunk* echn = escp.addContainer(kRiffTag, chunkId("ECHN"));
    std::string number;
    put(number, uint32_t{0});
    store(*echn, "NUM ", number);
    std::string gains;
    std::string offsets;
    // Both chunks hold one word per range in range order, so a word's position is its range.
    for (int range = 0; range < kRn4Ranges; ++range) {
        put(gains, model.calibratedGainWord(range));
        put(offsets, model.calibratedOffsetWord(range));
    }
    store(*echn, "EGAI", gains);
    store(*echn, "EOFF", offsets);
    std::vector<uint8_t>& bytes = content.modelChunks;
    const std::size_t at = bytes.size();
    // The chunk goes behind those already there. The resize comes before data() is taken, since it
    // may move the bytes.
    bytes.resize(at + escp.serializedSize());
    IffChunk::serialize(&escp, bytes.data() + at, escp.serializedSize());
}

}  // namespace Marlix::Emulator
