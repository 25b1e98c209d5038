#pragma once
// Our model of the emulated LQ930's board: an analogue front end with two range sets that put
// ±80 V or ±450 V on the converter's full scale, and a signed 16-bit converter whose gain and
// offset errors differ per range set and per base clock. Its calibration words are the codes the
// converter gives at minus and plus full scale of a set, measured from this model, so the library's
// conversion limits describe it. Nothing here is taken from any real instrument.
//
// The EEPROM's chunks (root of the signed tree, after "EIDT"; little-endian):
//   "CALD" u32 year << 16 | month << 8 | day   "ESN " u32   "EVID" u32   "MDLN" the name suffix, 0-ended
//   "PCBV" u16 major, u16 minor
//   container "ESCP": "ESFM" double, the highest sample frequency; "RLMB" u32, the block length
//     container "ECHN": "NUM " u32 0; "EDMI" and "EDMA" 4 x i16, the codes at minus and plus
//       full scale, indexed [range set + 2 x clock select]
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "emulator/eepromimage.h"

namespace Marlix::Emulator {

inline constexpr std::array<double, 2> kLq930SetFullScaleVolts{80.0, 450.0};
// Base clock per clock select.
inline constexpr std::array<double, 2> kLq930ClockHertz{250e3, 200e3};
inline constexpr double kLq930InputOhms = 1e6;
inline constexpr int kLq930CodeSpan = 0x7FFF;  // codes from zero to full scale of an ideal converter

struct Lq930Converter {
    double gain = 1.0;          // relative to the ideal span
    double offsetCodes = 0.0;  // the code of 0 V
};

struct Lq930BoardModel {
    // Indexed [range set + 2 x clock select].
    std::array<Lq930Converter, 4> converters{};

    static Lq930BoardModel standard();
    const Lq930Converter& converter(uint8_t rangeSet, uint8_t clockSelect) const {
        return converters.at(rangeSet + 2u * clockSelect);
    }
    // The code at minus (sign -1) or plus (sign 1) full scale of the set, whole.
    int16_t fullScaleCode(uint8_t rangeSet, uint8_t clockSelect, int sign) const;
};

// Each spoils or leaves out one thing that the library's reader refuses or must read right.
enum class Lq930CalibrationVariant {
    Valid,
    NoDate,                 // no "CALD"
    NoSerialNumber,         // no "ESN "
    NoModelName,            // an "MDLN" of no bytes
    PcbVersionZero,         // "PCBV" 0.0
    PcbVersionThreeBytes,   // "PCBV" of 3 bytes
    NoScope,                // no "ESCP"
    ShortMaxSampleFrequency,// "ESFM" of 4 bytes
    ShortMaxRecordLength,   // "RLMB" of 2 bytes
    ChannelNumberOne,       // the "ECHN" has "NUM " 1
    ShortDataMin,           // "EDMI" of 6 bytes
    ShortDataMax,           // "EDMA" of 10 bytes
    NoChannel,              // no "ECHN"
};

struct Lq930CalibrationOptions {
    Lq930CalibrationVariant variant = Lq930CalibrationVariant::Valid;
    std::optional<uint32_t> vendorId = 2;  // none: no "EVID"
    std::string nameSuffix;  // stored with its terminating 0
    uint16_t pcbVersionMajor = 1;
    uint16_t pcbVersionMinor = 2;
    double maxSampleFrequency = 250e3;
    uint32_t recordLengthMax = 0x100000;
    // Stored in place of the board's words when set.
    std::optional<std::array<int16_t, 4>> dataMin;
    std::optional<std::array<int16_t, 4>> dataMax;
};

// Appends the chunks to the content's model chunks; the identity from the content.
void addLq930Calibration(EepromContent& content, const Lq930BoardModel& model,
                         const Lq930CalibrationOptions& options = {});

}  // namespace Marlix::Emulator
