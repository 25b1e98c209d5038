/*
 * Emulates a converter that stores 16-bit register records and judges an initialisation when the
 * calibration pulse on register 0x0F ends. write() decodes the records and hands the finished
 * pulse to initialised(), which compares the mode named in register 0x31 with the clock chip's
 * lock; whyNoSamples() asks the clock chip again, as the lock can be lost later. coresOf() follows
 * the mode of the last pulse, coreGain() the trim registers, model and temperature. The
 * converter's mutex is never held during a call into the clock chip.
 */
#include "emulator/vk7/vk7converter.h"

#include "base/byteorder.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kConverterModeRegister = 0x31;
constexpr uint8_t kCalibrationRegister = 0x0F;
constexpr uint16_t kCalibrationStart = 0x0200;
constexpr uint8_t kCoarseRegister = 0x55;
constexpr uint8_t kFineFirst = 0x34;
constexpr uint8_t kFineMagnitude = 63;
constexpr uint16_t kCoarseBits = 0x3F;

std::optional<int> modeOf(uint16_t value) {
    switch (value) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return std::nullopt;
    }
}

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string clockMismatch(int mode, int chipMode) {
    return "initialised for clock mode " + std::to_string(mode) + ", the clock chip runs mode " +
           std::to_string(chipMode);
}

}  // namespace

Vk7ConverterModel Vk7ConverterModel::standard() {
    Vk7ConverterModel model;
    for (int core = 0; core < kVk7ConverterCores; ++core)
        for (int range = 0; range < kVk7VoltsRanges; ++range)
            model.gainError[core][range] = 38.0 * std::sin(1.7 * core + 0.9 * range + 0.4) * kVk7FineStep;
    return model;
}

int Vk7ConverterModel::calibratedFine(int core, int range) const {
    return static_cast<int>(std::nearbyint(-gainError.at(core).at(range) / kVk7FineStep));
}

EmulatedVk7Converter::EmulatedVk7Converter(Vk7ConverterModel model,
                                           std::shared_ptr<const EmulatedVk7ClockChip> clockChip)
    : model_(model), clockChip_(std::move(clockChip)), temperature_(model.calibrationTemperature) {
    // coreGain() reads this register with at(), which throws for a key the map lacks, so it has to
    // exist from the start.
    registers_[kCoarseRegister] = kVk7CoarseCentre;
}

bool EmulatedVk7Converter::write(std::span<const uint8_t> data) {
    // Only the calibration pulse needs the clock, but asking first keeps the chip's lock apart.
    const auto clock = clockChip_->lock();
    const bool clockRuns = clockChip_->sampleClock().has_value();
    std::lock_guard lock(mutex_);
    if (data.empty() || data.size() % 3 != 0) {
        logLocked("refused: " + std::to_string(data.size()) + " bytes are no whole records");
        return false;
    }
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const uint8_t reg = reversedBits(data[i]);
        // The bytes 0x8C, 0x00, 0x40 decode to register 0x31 and value 0x0002, clock mode 1.
        const auto value = static_cast<uint16_t>(reversedBits(data[i + 1]) << 8 | reversedBits(data[i + 2]));
        registers_[reg] = value;
        logLocked(hex(reg, 2) + " := " + hex(value, 4));
        if (reg != kCalibrationRegister)
            continue;
        // A 0 without an earlier 0x0200 does nothing. The flag outlives the call, so the pulse may
        // be split over two writes; register 0x31 has to be written before the closing 0.
        if (value == kCalibrationStart) {
            calibrating_ = true;
        } else if (value == 0 && calibrating_) {
            calibrating_ = false;
            initialised(clock, clockRuns);
        }
    }
    return true;
}

void EmulatedVk7Converter::initialised(std::optional<Vk7ClockLock> clock, bool clockRuns) {
    // Checked with count() first, as operator[] alone would add the register and registerValue()
    // would then report a 0 that was not written.
    const uint16_t named = registers_.count(kConverterModeRegister) ? registers_[kConverterModeRegister] : 0;
    mode_ = modeOf(named);
    if (!mode_)
        initialisationFault_ = "register 0x31 = " + hex(named, 4) + " names no clock mode";
    else if (!clockRuns || !clock)
        initialisationFault_ = "initialised for clock mode " + std::to_string(*mode_) + " without a sample clock";
    else if (clock->mode != *mode_)
        initialisationFault_ = clockMismatch(*mode_, clock->mode);
    else
        initialisationFault_.clear();
    logLocked(initialisationFault_.empty() ? "initialised for clock mode " + std::to_string(*mode_)
                                           : "no valid samples: " + initialisationFault_);
}

void EmulatedVk7Converter::setTemperature(double celsius) {
    std::lock_guard lock(mutex_);
    temperature_ = celsius;
}

std::optional<uint16_t> EmulatedVk7Converter::registerValue(uint8_t reg) const {
    std::lock_guard lock(mutex_);
    const auto found = registers_.find(reg);
    return found == registers_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<int> EmulatedVk7Converter::initialisedMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

std::string EmulatedVk7Converter::whyNoSamples() const {
    std::optional<int> mode;
    {
        std::lock_guard lock(mutex_);
        // A recorded fault stays until the next calibration pulse ends, even if the clock chip
        // comes right. Past this point mode_ holds a value, since initialised() clears the fault
        // only with a mode.
        if (!initialisationFault_.empty())
            return initialisationFault_;
        mode = mode_;
    }
    const auto clock = clockChip_->lock();
    if (!clock || !clockChip_->sampleClock())
        return "no sample clock from the clock chip";
    if (clock->mode != *mode)
        return clockMismatch(*mode, clock->mode);
    return {};
}

std::vector<int> EmulatedVk7Converter::coresOf(int channel) const {
    const auto mode = initialisedMode();
    if (!mode || channel < 0 || channel > 1)
        return {};
    if (*mode == 0)
        return channel == 0 ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7} : std::vector<int>{};
    const int first = 4 * channel;
    if (*mode == 3)
        return {first, first + 1};
    return {first, first + 1, first + 2, first + 3};
}

int EmulatedVk7Converter::fineTrim(int core) const {
    // Core 5 uses the high byte of register 0x36. A register not yet written counts as trim 0.
    const auto word = registerValue(static_cast<uint8_t>(kFineFirst + core / 2)).value_or(0);
    const auto byte = static_cast<uint8_t>(core % 2 == 0 ? word : word >> 8);
    // Byte 112 gives 48 - 63 = -15; byte 64 gives -63, and 127 gives 0 like byte 0.
    return byte <= kFineMagnitude ? byte : (byte & kFineMagnitude) - kFineMagnitude;
}

double EmulatedVk7Converter::coreGain(int core, int range) const {
    // Called before the lock is taken, since fineTrim() locks the same mutex through
    // registerValue().
    const int fine = fineTrim(core);
    std::lock_guard lock(mutex_);
    const int coarse = registers_.at(kCoarseRegister) & kCoarseBits;
    // Coarse 33 with fine trim 0 makes -25.6 steps, which lowers the gain by about 0.0016.
    const double trimSteps = fine - kVk7CoarseInFineSteps * (coarse - kVk7CoarseCentre);
    return 1.0 + model_.gainError.at(core).at(range) +
           model_.gainDriftPerDegree * (temperature_ - model_.calibrationTemperature) + trimSteps * kVk7FineStep;
}

std::vector<Vk7ConverterLogEntry> EmulatedVk7Converter::log() const {
    std::lock_guard lock(mutex_);
    return log_.entries();
}

void EmulatedVk7Converter::logLocked(std::string what) {
    log_.push_back({std::chrono::steady_clock::now(), std::move(what)});
}

}  // namespace Marlix::Emulator
