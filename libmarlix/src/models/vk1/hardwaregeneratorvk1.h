#pragma once
// The VK1's built-in generator: a 14-bit converter playing a power-of-two waveform through a
// 23-bit phase accumulator, amplitude and offset set by ladders of digital potentiometers, and an
// output relay. Every setting funnels into one pass that compares the whole settings block with
// what it applied last and writes only what changed. It lives in the FPGA that the oscilloscope
// reloads per resolution, and is told to program itself again after each reload.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/objectref.h"
#include "hardware/generatorinfo.h"
#include "hardware/generatorsettings.h"
#include "hardware/triggersettings.h"
#include "models/vk1/eepromvk1.h"
#include "models/vk1/fpgareloadvk1.h"
#include "models/vk1/generatorcalibrationvk1.h"
#include "models/vk1/potentiometersvk1.h"
#include "usb/fx2.h"
#include "usbhardware/hardwaregeneratorusb.h"

namespace Marlix {

class HardwareGeneratorVK1 : public AbstractHardwareGeneratorFX2, public FpgaReloadFollowerVK1 {
  public:
    // Throws AbstractHardware::ENoCalibration when the image gives no identity.
    HardwareGeneratorVK1(const ObjectRef<FX2>& controller, const EepromVK1& eeprom);

    void notifyBurstCompleted() override;
    void start(const GeneratorSettings* settings) override;
    void stop(const GeneratorSettings* settings) override;
    // The output relay follows with the next pass.
    void onOutputOnChanged(const GeneratorSettings*) override {}
    void onSignalTypeChanged(const GeneratorSettings* settings) override { applySettings(*settings); }
    void onAmplitudeChanged(const GeneratorSettings* settings) override { applySettings(*settings); }
    void onFrequencyChanged(const GeneratorSettings* settings) override { applySettings(*settings); }
    void onOffsetChanged(const GeneratorSettings* settings) override { applySettings(*settings); }
    void onPhaseChanged(const GeneratorSettings* settings) override { applySettings(*settings); }
    void onSymmetryChanged(const GeneratorSettings* settings) override { applySettings(*settings); }
    void onDataChanged(const GeneratorSettings* settings) override;

    // On the oscilloscope's thread, after it configured another FPGA image.
    void restoreAfterFpgaLoad() override;

    // Running, and waiting for the burst's end through the controller's auxiliary flag.
    bool isRunning() const { return running_.load(); }
    bool awaitsBurstEnd() const { return auxiliaryFlag_.load(); }

  protected:
    ~HardwareGeneratorVK1() override;

  private:
    void readCalibration(const EepromVK1& eeprom);
    void fillGeneratorInfo();

    void applySettings(const GeneratorSettings& settings, bool dataChanged = false);
    // Each needs mutex_.
    void applyLocked(const GeneratorSettings& settings);
    void keepCopy(const GeneratorSettings& settings);
    void forgetApplied();
    void setLevels(double amplitude, double offset);
    void synthesize(const GeneratorSettings& settings, bool positive);
    void applyFrequency(const GeneratorSettings& settings);
    void sendPotWrites(const std::vector<PotWriteVK1>& writes);
    void switchRelay(bool on);

    GeneratorCalibrationVK1 calibration_;

    // Hooks of the caller's thread and the restore of the oscilloscope's start replace the whole
    // copy and its vectors; only the controller is called while it is held.
    std::mutex mutex_;
    GeneratorSettings applied_;
    std::vector<TriggerInputSettings> appliedInputs_;
    std::vector<TriggerOutputSettings> appliedOutputs_;
    bool outputOn_ = false;
    std::uint32_t lastSignalType_ = 0;
    double lastPhase_ = 0.0;
    double lastSymmetry_ = 0.0;
    double lastAmplitude_ = 0.0;
    double lastOffset_ = 0.0;
    std::array<double, kFrequencyModeCount> lastFrequency_{};
    std::int32_t lastFrequencyMode_ = 0;
    bool dataChanged_ = false;
    std::uint16_t lastBurstCount_ = 0;
    bool dcPositive_ = false;
    bool previousDcPositive_ = true;
    std::uint8_t potTarget_ = 0;

    // The event thread ends a counted burst while a caller starts or stops the generator.
    std::atomic<bool> running_{false};
    std::atomic<bool> auxiliaryFlag_{false};
};

}  // namespace Marlix
