#pragma once
// The factory calibration of the emulated VK7 generator, measured from its board model and stored
// as the container "EGEN" in the root of its EEPROM tree. Little-endian; converter codes are stored
// shifted left by 4:
//   "EFOF"  one-row board:   25 uint16, fine offset codes at -12, -11, ..., 12 V (50 bytes)
//           three-row board: 3 × 16 uint16, by range the fine offset code that cancels the gain
//                            stage's offset at gain codes 0, 273, ..., 4095 (96 bytes)
//   "EOFF"  25 uint16, coarse offset codes at -12, ..., 12 V
//   "EGAI"  3 × 12 uint16, gain codes per range at 0, 1.2, ..., 12.0, 12.6 V times 0.01, 0.1, 1
//   "EGAR"  3 × 12 double, the amplitude at each of those codes
//   "EGAO"  3 × 16 double, the gain stage's offset at gain codes 0, 273, ..., 4095 (one-row board)
//   "CFRQ"  3 double, the output low-pass corner per range
//   "ESFM", "ESIF" double, "EDLM" uint32: the limits, when the instrument states them
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/eepromimage.h"
#include "emulator/vk7/vk7generatormodel.h"

namespace Marlix::Emulator {

enum class Vk7FineOffsetTable { OneRow, ThreeRows };

// Each spoils the tree in one way that the library must notice.
enum class Vk7CalibrationFault {
    None,
    WrongRoot,       // the root is not "EINS"
    NoGainCodes,     // no "EGAI"
    ShortGainCodes,  // "EGAI" of 70 bytes
    ShortCutoffs,    // "CFRQ" of 16 bytes
    NoCutoffs,       // no "CFRQ"
};

struct Vk7CalibrationOptions {
    Vk7FineOffsetTable fineTable = Vk7FineOffsetTable::OneRow;
    bool gainAmplitudes = true;  // "EGAR"
    Vk7CalibrationFault fault = Vk7CalibrationFault::None;
    std::optional<double> maxSampleFrequency;  // "ESFM"
    std::optional<double> maxSignalFrequency;  // "ESIF"
    std::optional<uint32_t> maxDataLength;     // "EDLM"
};

// The serialised "EGEN" container.
std::vector<uint8_t> vk7GeneratorCalibration(const Vk7GeneratorModel& model,
                                             const Vk7CalibrationOptions& options);
// Puts the calibration into the content's tree (and spoils its root when asked).
void addVk7GeneratorCalibration(EepromContent& content, const Vk7GeneratorModel& model,
                                const Vk7CalibrationOptions& options);

}  // namespace Marlix::Emulator
