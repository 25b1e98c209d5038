#pragma once
// The VK7's built-in generator: a 14-bit converter playing a waveform memory that the library fills,
// from a DAC clock on the clock chip it shares with the oscilloscope, behind a gain stage with three
// ranges, an offset stage and an output relay.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/eeprom.h"
#include "base/objectref.h"
#include "hardware/generatorsettings.h"
#include "models/vk7/convertercodesvk7.h"
#include "models/vk7/generatorcalibrationvk7.h"
#include "models/vk7/waveformvk7.h"
#include "usb/fx2.h"
#include "usbhardware/hardwaregeneratorusb.h"

namespace Marlix {

constexpr double kGeneratorOutputLimitVK7 = 12.6;  // volts

class HardwareGeneratorVK7 : public AbstractHardwareGeneratorFX2 {
  public:
    // Throws AbstractHardware::ENoCalibration when the EEPROM holds no usable calibration.
    HardwareGeneratorVK7(const ObjectRef<FX2>& controller, const EepromIFF& eeprom);

    void notifyBurstCompleted() override;
    std::uint32_t getAmplitudeRangeIndex() override { return rangeIndex_; }
    std::uint32_t getStatus() override;
    void start(const GeneratorSettings* settings) override;
    void stop(const GeneratorSettings* settings) override;
    void onOutputOnChanged(const GeneratorSettings* settings) override;
    void onOutputInvertChanged(const GeneratorSettings* settings) override;
    void onSignalTypeChanged(const GeneratorSettings* settings) override;
    void onAmplitudeChanged(const GeneratorSettings* settings) override;
    void onFrequencyChanged(const GeneratorSettings* settings) override;
    void onOffsetChanged(const GeneratorSettings* settings) override;
    void onPhaseChanged(const GeneratorSettings* settings) override;
    void onSymmetryChanged(const GeneratorSettings* settings) override;
    void onWidthChanged(const GeneratorSettings* settings) override;
    void onLeadingEdgeTimeChanged(const GeneratorSettings* settings) override;
    void onTrailingEdgeTimeChanged(const GeneratorSettings* settings) override;
    void onDataChanged(const GeneratorSettings* settings) override;
    void onTriggerOutputChanged(std::uint32_t outputId, const TriggerOutputSettings* output) override;
    bool triggerOutput(std::uint32_t outputId) override;
    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;

    // The oscilloscope calls it, on its own thread, after it reprogrammed the shared clock chip.
    void restoreDacClock();
    // Tests only (null otherwise): called by restoreDacClock between reading the clock it restores
    // and writing it, so that a test can hold a restore there while another thread changes the
    // frequency. Without it that window is a few instructions wide and no instrument event falls
    // inside it.
    static inline std::atomic<void (*)()> restoreHoldForTests{nullptr};

  protected:
    ~HardwareGeneratorVK7() override;

  private:
    void readCalibration(const EepromIFF& eeprom);
    void fillGeneratorInfo();

    // Stops a running generator; true when it ran, so that the caller starts it again.
    bool pause(const GeneratorSettings* settings);
    void resume(bool wasRunning, const GeneratorSettings* settings);

    GainCodesVK7 amplitudeToDac(double amplitude, std::uint32_t& rangeIndex, const GeneratorSettings& settings);
    void setGainDacs(std::uint16_t code, std::uint16_t fine);
    void setRangeSwitch(std::uint8_t code);
    void setOffsetDacs(double offset, double correction);
    void setGainDependentOffset(std::uint16_t gainCode);
    // The chip's DAC clock output, the divider that goes with it, and the clock remembered for
    // restoreDacClock, in one step of clockMutex_.
    void setDacClock(double hertz, std::uint32_t dividerLessOne);
    void writeDacClock(double hertz);
    // Writes the converter channel when the code differs from its shadow; the shadow follows success.
    void writeConverter(std::uint8_t channel, std::uint16_t code);
    void writeExpander(std::uint8_t reg, std::uint8_t value);

    bool needsRebuild(const GeneratorSettings& settings, std::uint32_t previousType, std::uint64_t n,
                      EmphasisPairVK7 emphasis) const;
    bool uploadWaveform(const std::uint16_t* samples, std::uint64_t n);
    // Plays the settings' data sample by sample, rotated to the phase.
    bool uploadData(const GeneratorSettings& settings);
    void onParameterChanged(const GeneratorSettings* settings, std::uint32_t typesWithParameter);

    GeneratorCalibrationVK7 calibration_;
    std::atomic<double> gainFactor_{1.0};

    // The oscilloscope's start restores the DAC clock from another thread: the clock on the chip,
    // the clock remembered, and the control byte that register 71 gets back, change together under
    // this lock. Only the controller is called while it is held, which calls nothing back (and a
    // test's restore hold, which waits a bounded time for a thread that may need it).
    std::mutex clockMutex_;
    std::atomic<bool> outputOn_{false};
    // The event thread ends a counted burst while a caller starts or stops the generator.
    std::atomic<bool> running_{false};
    std::atomic<bool> auxiliaryFlag_{false};
    std::uint8_t control_ = 0;  // under clockMutex_
    std::int32_t mode_ = 0;

    std::uint32_t lastSignalType_ = 0;
    double lastPhase_ = 0.0;
    double lastSymmetry_ = 0.0;
    double lastLeadingEdgeTime_ = 0.0;
    double lastTrailingEdgeTime_ = 0.0;
    std::uint64_t pulseHighLength_ = 0;
    EmphasisPairVK7 emphasis_;
    std::uint64_t waveformLength_ = 0;
    // The last upload failed: the memory does not hold the waveform that waveformLength_ describes.
    bool waveformInvalid_ = false;

    std::atomic<std::uint32_t> rangeIndex_{0};
    std::uint16_t converterShadow_[4] = {0, 0xFFFF, 0, 0xFFFF};  // the gain channels always write first
    std::uint8_t rangeSwitchShadow_ = 0;
    double lastOffset_ = 0.0;
    double lastOffsetCorrection_ = 0.0;
    double dacClock_ = 0.0;  // under clockMutex_
    std::uint8_t triggerOutputShadow87_ = 0;
    std::uint8_t triggerOutputShadow89_ = 0;
};

}  // namespace Marlix
