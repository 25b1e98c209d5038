#pragma once
// The factory calibration of the emulated VK7 oscilloscope, measured from its board model and
// stored in the root of its EEPROM tree after "EIDT". Little-endian throughout:
//   "MDLN"  the name suffix, no terminating zero      "PCBV"  u16 major, u16 minor
//   "ETMP"  i16, the calibration temperature in 1/256 °C
//   container "ESCP":
//     "ESFM" 3 double, "RLMB" u32, "DRMS" double: the limits, when the instrument states them
//     "EFSG" 4 bytes, the converter's coarse trim per clock mode 0..3
//     "EDMI", "EDMA" 3 u16, the lowest and highest codes at 12, 14 and 16 bits
//     "EOH3" 5 u16, the resistance option board's set-up (third option only)
//     two containers "ECHN", one per channel:
//       "NUM "  u32 channel
//       "EBGS"  channel 0 only: per volts range 0..8 two u32 of fine trims, cores 0..3 and 4..7
//       "EBGD"  per range one u32, the fine trims of the channel's four cores
//       "EBGQ", "BGQP"  per range one u16, the fine trims of the channel's first two cores
//       "EOFF"  u16 offset converter codes shifted left by 4, [clock mode 0..3][range 0..8]
//       "EETC"  4 double, the gain drift per °C by clock mode
//       "EOHM"  4 float: source resistance, series resistance, input resistance, source volts
//       "EOH2"  4 float: source resistances 1 and 2, input resistance, source volts
//       "EOH3"  float input resistance, source resistances 1 and 2; u16 lowest and highest source
//               converter code; float its full scale; 3 float the open-input steps of its
//               connection test (vk7ohmnetwork.h)
// A fine trim byte b stands for b up to 63 and for (b & 63) - 63 above.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "emulator/eepromimage.h"
#include "emulator/vk7/vk7scopemodel.h"

namespace Marlix::Emulator {

// Each spoils the tree in one way that the library must notice.
enum class Vk7ScopeCalibrationFault {
    None,
    NoScope,         // no "ESCP"
    ShortDualGain,   // "EBGD" of 35 bytes
    MixedOhmLevels,  // "EOHM" for channel 0, "EOH2" for channel 1
};

struct Vk7ScopeCalibrationOptions {
    int ohmOptionLevel = 0;  // 0 none; 1, 2, 3 for "EOHM", "EOH2", "EOH3"
    Vk7ScopeCalibrationFault fault = Vk7ScopeCalibrationFault::None;
    std::string nameSuffix = "B";
    uint16_t pcbVersionMajor = 3;
    uint16_t pcbVersionMinor = 1;
    std::optional<std::array<double, 3>> maxSampleFrequencies;  // "ESFM"
    std::optional<uint32_t> recordLengthMax;                    // "RLMB"
    std::optional<double> streamRateLimit;                      // "DRMS"
};

// Appends the chunks to the content's model chunks.
void addVk7ScopeCalibration(EepromContent& content, const Vk7ScopeModel& model,
                            const Vk7ScopeCalibrationOptions& options);

}  // namespace Marlix::Emulator
