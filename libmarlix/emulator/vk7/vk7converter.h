#pragma once
// The VK7's analogue-to-digital converter behind the controller's peripheral port (target 2). It
// takes 3-byte records {register, value high byte, value low byte}, every byte sent bit-reversed.
//
// Register 0x31 names the clock mode (1, 2, 4, 8 for modes 0..3); a calibration pulse of register
// 0x0F (0x0200, then 0) ends an initialisation, which holds while the clock chip stays locked in
// that mode with its outputs on. Eight cores, four per channel (all eight on the one channel of
// mode 0, cores 0, 1, 4, 5 in mode 3), each with a gain error of its own per volts range; register
// 0x55 is the coarse trim (one step lowers the gain by 25.6 fine steps), registers 0x34..0x37 the
// fine trims of cores 0..7, low byte the even core (1/16384 of the gain per step; bytes above 63
// stand for (b & 63) - 63).
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/recentlog.h"
#include "emulator/vk7/vk7clockchip.h"

namespace Marlix::Emulator {

inline constexpr uint8_t kVk7ConverterTarget = 2;
inline constexpr int kVk7ConverterCores = 8;
inline constexpr int kVk7VoltsRanges = 9;
// One fine trim step, relative to the gain.
inline constexpr double kVk7FineStep = 1.0 / 16384.0;
inline constexpr double kVk7CoarseInFineSteps = 25.6;
// The coarse trim at which the coarse byte adds nothing.
inline constexpr uint8_t kVk7CoarseCentre = 32;

struct Vk7ConverterModel {
    // Relative gain error of each core on each volts range at the calibration temperature; inside
    // what the fine trims can cancel.
    std::array<std::array<double, kVk7VoltsRanges>, kVk7ConverterCores> gainError{};
    // Relative gain change per degree Celsius away from the calibration temperature.
    double gainDriftPerDegree = 1e-4;
    double calibrationTemperature = 25.0;

    // Our instrument's errors, within ±38 fine steps.
    static Vk7ConverterModel standard();
    // The fine trim that cancels a core's error on a range, as calibration finds it.
    int calibratedFine(int core, int range) const;
};

struct Vk7ConverterLogEntry {
    std::chrono::steady_clock::time_point at;
    std::string what;  // "0x31 := 0x0002", or why an initialisation gives no valid samples
};

class EmulatedVk7Converter {
  public:
    EmulatedVk7Converter(Vk7ConverterModel model, std::shared_ptr<const EmulatedVk7ClockChip> clockChip);

    // The peripheral write's data; false when it is not whole records.
    bool write(std::span<const uint8_t> data);
    void setTemperature(double celsius);

    std::optional<uint16_t> registerValue(uint8_t reg) const;
    // The clock mode of the last initialisation.
    std::optional<int> initialisedMode() const;
    // Empty while the samples are valid, else why they are not.
    std::string whyNoSamples() const;
    // The cores that sample a channel in the initialised mode; none for channel 1 in mode 0.
    std::vector<int> coresOf(int channel) const;
    // The relative gain of a core on a volts range, trims and temperature included.
    double coreGain(int core, int range) const;
    int fineTrim(int core) const;
    std::vector<Vk7ConverterLogEntry> log() const;

    const Vk7ConverterModel& model() const { return model_; }

  private:
    void record(uint8_t reg, uint16_t value);
    void initialised(std::optional<Vk7ClockLock> clock, bool clockRuns);
    void logLocked(std::string what);

    const Vk7ConverterModel model_;
    const std::shared_ptr<const EmulatedVk7ClockChip> clockChip_;

    mutable std::mutex mutex_;
    std::map<uint8_t, uint16_t> registers_;
    bool calibrating_ = false;
    std::optional<int> mode_;
    std::string initialisationFault_ = "not initialised";
    double temperature_;
    RecentLog<Vk7ConverterLogEntry> log_;
};

}  // namespace Marlix::Emulator
