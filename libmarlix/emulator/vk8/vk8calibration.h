#pragma once
// The factory calibration of the emulated VK8, measured from its analogue model and stored in the
// root of its EEPROM tree after "EIDT". Little-endian throughout:
//   "CALD" u32 year << 16 | month << 8 | day   "ESN " u32   "EVID" u32   "EWAR" u8
//   "MDLN" the name suffix                    "PCBV" u16 major, u16 minor
//   container "ESCP":
//     "DRMS" double, "RLMB" u32: the stream and block limits, when the instrument states them
//     "AMFM" 6 double: the highest sample frequencies per converter mode
//     "BRGA" 120 bytes: the converter cores' fine-gain trims
//     "EDRA" 2592 bytes: the code counts from zero to full scale per mode, channel, bandwidth, range
//     "EFSG" 590 bytes: the converter's full-scale trims
//     "EOFF" 1350 bytes: u16 offset converter codes that null each channel's offset
//     four containers "ECHN": "NUM " u32, "ECHS", "ECHC", "ECHE" flags, "ECHB" 4 float
//       bandwidths, "EOHM" 68 bytes, the resistance network
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "emulator/eepromimage.h"
#include "emulator/vk8/vk8analoguemodel.h"

namespace Marlix::Emulator {

// Each spoils or leaves out one thing that the library must notice.
enum class Vk8CalibrationVariant {
    Valid,
    NoScope,              // no "ESCP"
    NoChannels,           // no "ECHN"
    ChannelNumberFour,    // the last "ECHN" has "NUM " 4
    ChannelWithoutNumber, // the last "ECHN" has no "NUM "
    PcbVersionThreeBytes, // "PCBV" of 3 bytes
    NoOhm,                // the last "ECHN" has no "EOHM"
    ShortMaxSampleFrequencies,  // "AMFM" of 40 bytes
    ShortFineGains,       // "BRGA" of 119 bytes
};

struct Vk8CalibrationOptions {
    Vk8CalibrationVariant variant = Vk8CalibrationVariant::Valid;
    std::string nameSuffix = "C";
    uint16_t pcbVersionMajor = 2;
    uint16_t pcbVersionMinor = 0;
    std::array<double, 6> maxSampleFrequencies{1e9, 5e8, 2e8, 5e8, 2e8, 1e8};
    std::optional<uint32_t> recordLengthMax;  // "RLMB"
    std::optional<double> streamRateLimit;    // "DRMS"
    uint8_t ewar = 1;
};

// Appends the chunks to the content's model chunks.
void addVk8Calibration(EepromContent& content, const Vk8AnalogueModel& model, const Vk8CalibrationOptions& options);

// The full-scale code count the converter gives at mode m for an ideal input stage.
uint32_t vk8IdealCodeCount(std::size_t mode);

}  // namespace Marlix::Emulator
