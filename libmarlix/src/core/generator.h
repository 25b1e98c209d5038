#pragma once
// The front object behind a generator handle. It keeps the whole configuration in the settings block,
// stores what the hardware's verification object says a request would take, and tells the hardware
// about each change through one hook, mostly only while the output is on.
//
// Settings are not locked: callers must not configure one generator from two threads at once, but
// any thread may read them meanwhile, so every setting a getter reads is stored and loaded whole
// (core/settingaccess.h). The running and burst-active flags are the one thing the hardware's event
// thread changes.
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/objectref.h"
#include "core/abstractdevice.h"
#include "core/settingaccess.h"
#include "core/triggerinputs.h"
#include "core/triggeroutputs.h"
#include "hardware/generatorsettings.h"
#include "hardware/hardwaregenerator.h"

namespace Marlix {

class Generator : public AbstractDevice, public TriggerInputs, public TriggerOutputs {
  public:
    explicit Generator(const ObjectRef<AbstractHardwareGenerator>& hardware);

    // Burst completion ends the run of a burst.
    void onHardwareEvent(AbstractHardware* hardware, uint32_t eventId, uint32_t value) override;
    // Rejected by the hardware with "Not supported".
    void deviceOperation() override;
    uint32_t io(uint32_t command, const void* input, uint32_t inputLength, void* output,
                uint32_t* outputLength) override;
    void applyOutput(TriggerOutput& output) override { applyTriggerOutput(output); }
    bool triggerOutput(std::uint32_t outputId) override { return triggerTriggerOutput(outputId); }
    void applyTriggerOutput(TriggerOutput& output);
    bool triggerTriggerOutput(std::uint32_t outputId);

    bool isControllable() const { return hardware_->isControllable(); }
    std::uint32_t getConnectorType() const { return info_->connectorType; }
    bool isDifferential() const { return info_->isDifferential; }
    double getImpedance() const { return info_->impedance; }
    std::uint8_t getResolution() const { return info_->resolution; }
    double getOutputValueMin() const { return info_->outputValueMin; }
    double getOutputValueMax() const { return info_->outputValueMax; }
    bool hasOutputInvert() const { return info_->hasOutputInvert; }
    std::uint32_t getSignalTypes() const { return info_->signalTypes; }
    std::uint64_t getModesNative() const { return info_->modes; }
    // The signal types on which the hardware offers a phase, and edge times.
    std::uint32_t getPhaseSignalTypes() const { return info_->phaseSignalTypes; }
    std::uint32_t getEdgeTimeSignalTypes() const { return info_->edgeTimeSignalTypes; }
    std::uint32_t getDataRawType() const { return info_->dataRawType; }
    std::uint64_t getDataRawValueMin() const { return info_->dataRawValueMin; }
    std::uint64_t getDataRawValueZero() const { return info_->dataRawValueZero; }
    std::uint64_t getDataRawValueMax() const { return info_->dataRawValueMax; }
    // Null when the hardware has no ranges.
    const std::vector<double>* getAmplitudeRanges() const;

    // A start refused by its conditions returns false; a hardware failure leaves by exception.
    bool start();
    bool stop();
    bool isRunning() const { return running_.load(); }
    bool isBurstActive() const { return isRunning() && burstActive_.load(); }
    // 1 while stopped; while running 1 << hardware status, plus 4 during a burst; 0 for none.
    std::uint32_t getStatus();
    bool hasEnabledTriggerInput() const;
    bool getOutputOn() const { return loadSetting(settings_.outputOn); }
    void setOutputOn(bool on);
    bool getOutputInvert() const { return loadSetting(settings_.outputInvert); }
    void setOutputInvert(bool invert);

    std::uint32_t getSignalType() const {
        return static_cast<std::uint32_t>(loadSetting(settings_.signalType));
    }
    void setSignalType(std::uint32_t signalType);
    std::uint32_t getMode() const { return static_cast<std::uint32_t>(loadSetting(settings_.mode)); }
    void setMode(std::uint32_t mode);
    std::uint64_t getModes() const;
    std::uint64_t getModesFor(std::uint32_t signalType, std::uint32_t frequencyMode) const;
    std::uint32_t getFrequencyModes() const { return getFrequencyModesFor(getSignalType()); }
    std::uint32_t getFrequencyModesFor(std::uint32_t signalType) const;
    // kFrequencyModeNone when the signal type has no frequency modes.
    std::uint32_t getFrequencyMode() const;
    void setFrequencyMode(std::uint32_t frequencyMode);

    double getAmplitude() const;
    double getAmplitudeMin() const { return getAmplitudeMinFor(getSignalType()); }
    double getAmplitudeMax() const { return getAmplitudeMaxFor(getSignalType()); }
    double getAmplitudeMinFor(std::uint32_t signalType) const;
    double getAmplitudeMaxFor(std::uint32_t signalType) const;
    double verifyAmplitude(double amplitude) const;
    double verifyAmplitudeFor(double amplitude, std::uint32_t signalType, bool autoRanging,
                              std::uint32_t rangeIndex, double offset) const;
    void setAmplitude(double amplitude);
    bool getAmplitudeAutoRanging() const { return loadSetting(settings_.amplitudeAutoRanging); }
    void setAmplitudeAutoRanging(bool autoRanging);
    std::uint32_t getAmplitudeRangeIndex();
    // 0 without ranges or when the index in use lies outside the list.
    double getAmplitudeRange();
    void setAmplitudeRange(double range);

    double getOffset() const;
    double getOffsetMin() const { return getOffsetMinFor(getSignalType()); }
    double getOffsetMax() const { return getOffsetMaxFor(getSignalType()); }
    double getOffsetMinFor(std::uint32_t signalType) const;
    double getOffsetMaxFor(std::uint32_t signalType) const;
    double verifyOffset(double offset) const;
    double verifyOffsetFor(double offset, std::uint32_t signalType, double amplitude) const;
    void setOffset(double offset);

    double getPhase() const;
    double getPhaseMin() const { return getPhaseMinFor(getSignalType()); }
    double getPhaseMax() const { return getPhaseMaxFor(getSignalType()); }
    double getPhaseMinFor(std::uint32_t signalType) const;
    double getPhaseMaxFor(std::uint32_t signalType) const;
    double verifyPhase(double phase) const { return verifyPhaseFor(phase, getSignalType()); }
    double verifyPhaseFor(double phase, std::uint32_t signalType) const;
    void setPhase(double phase);

    // 0.5 for a signal type without symmetry, limits included.
    double getSymmetry() const;
    double getSymmetryMin() const { return getSymmetryMinFor(getSignalType()); }
    double getSymmetryMax() const { return getSymmetryMaxFor(getSignalType()); }
    double getSymmetryMinFor(std::uint32_t signalType) const;
    double getSymmetryMaxFor(std::uint32_t signalType) const;
    double verifySymmetry(double symmetry) const { return verifySymmetryFor(symmetry, getSignalType()); }
    double verifySymmetryFor(double symmetry, std::uint32_t signalType) const;
    void setSymmetry(double symmetry);

    double getWidth() const;
    double getWidthMin() const { return getWidthMinFor(getSignalType(), getFrequency()); }
    double getWidthMax() const { return getWidthMaxFor(getSignalType(), getFrequency()); }
    double getWidthMinFor(std::uint32_t signalType, double frequency) const;
    double getWidthMaxFor(std::uint32_t signalType, double frequency) const;
    double verifyWidth(double width) const { return verifyWidthFor(width, getSignalType(), getFrequency()); }
    double verifyWidthFor(double width, std::uint32_t signalType, double frequency) const;
    void setWidth(double width);
    // A new frequency re-limits the width and, through it, the edge times.
    void reapplyWidth();

    double getLeadingEdgeTime() const;
    double getLeadingEdgeTimeMin() const;
    double getLeadingEdgeTimeMax() const;
    double getLeadingEdgeTimeMinFor(std::uint32_t signalType, double frequency, double symmetry, double width,
                                    double trailingEdgeTime) const;
    double getLeadingEdgeTimeMaxFor(std::uint32_t signalType, double frequency, double symmetry, double width,
                                    double trailingEdgeTime) const;
    double verifyLeadingEdgeTime(double edgeTime) const;
    double verifyLeadingEdgeTimeFor(double edgeTime, std::uint32_t signalType, double frequency, double symmetry,
                                    double width, double trailingEdgeTime) const;
    void setLeadingEdgeTime(double edgeTime);

    double getTrailingEdgeTime() const;
    double getTrailingEdgeTimeMin() const;
    double getTrailingEdgeTimeMax() const;
    double getTrailingEdgeTimeMinFor(std::uint32_t signalType, double frequency, double symmetry, double width,
                                     double leadingEdgeTime) const;
    double getTrailingEdgeTimeMaxFor(std::uint32_t signalType, double frequency, double symmetry, double width,
                                     double leadingEdgeTime) const;
    double verifyTrailingEdgeTime(double edgeTime) const;
    double verifyTrailingEdgeTimeFor(double edgeTime, std::uint32_t signalType, double frequency, double symmetry,
                                     double width, double leadingEdgeTime) const;
    void setTrailingEdgeTime(double edgeTime);

    // The stored frequency of the current frequency mode; 0 without one.
    double getFrequency() const;
    double getFrequencyMin() const { return getFrequencyMinFor(getFrequencyMode(), getSignalType()); }
    double getFrequencyMax() const { return getFrequencyMaxFor(getFrequencyMode(), getSignalType()); }
    double getFrequencyMinForFrequencyMode(std::uint32_t frequencyMode) const;
    double getFrequencyMaxForFrequencyMode(std::uint32_t frequencyMode) const;
    double getFrequencyMinFor(std::uint32_t frequencyMode, std::uint32_t signalType) const;
    double getFrequencyMaxFor(std::uint32_t frequencyMode, std::uint32_t signalType) const;
    double verifyFrequency(double frequency) const;
    double verifyFrequencyFor(double frequency, std::uint32_t frequencyMode, std::uint32_t signalType,
                              std::uint64_t dataLength, double width) const;
    void setFrequency(double frequency);

    std::uint64_t getDataLength() const { return getDataLengthFor(getSignalType()); }
    std::uint64_t getDataLengthFor(std::uint32_t signalType) const;
    std::uint64_t getDataLengthMin() const { return getDataLengthMinFor(getSignalType()); }
    std::uint64_t getDataLengthMax() const { return getDataLengthMaxFor(getSignalType()); }
    std::uint64_t getDataLengthMinFor(std::uint32_t signalType) const;
    std::uint64_t getDataLengthMaxFor(std::uint32_t signalType) const;
    std::uint64_t verifyDataLength(std::uint64_t length) const { return verifyDataLengthFor(length, getSignalType()); }
    std::uint64_t verifyDataLengthFor(std::uint64_t length, std::uint32_t signalType) const;
    // Samples scaled so that the largest magnitude reaches full scale. No samples or a count of 0 load
    // the shortest waveform at the zero code. Non-finite samples are refused.
    bool setData(const float* samples, std::uint64_t count) { return setDataFor(samples, count, getSignalType()); }
    bool setDataFor(const float* samples, std::uint64_t count, std::uint32_t signalType);
    // Raw codes of the hardware's raw type; a count other than the verified length is resampled.
    bool setDataRaw(const void* samples, std::uint64_t count) { return setDataRawFor(samples, count, getSignalType()); }
    bool setDataRawFor(const void* samples, std::uint64_t count, std::uint32_t signalType);
    // The waveform in raw codes, getDataLength() samples of the raw type.
    const void* getDataRawSamples() const { return dataBuffer_.samples; }

    std::uint64_t getBurstCount() const { return loadSetting(settings_.burstCount); }
    std::uint64_t getBurstCountMin() const { return getBurstCountMinForMode(getMode()); }
    std::uint64_t getBurstCountMax() const { return getBurstCountMaxForMode(getMode()); }
    std::uint64_t getBurstCountMinForMode(std::uint32_t mode) const;
    std::uint64_t getBurstCountMaxForMode(std::uint32_t mode) const;
    void setBurstCount(std::uint64_t count);
    std::uint64_t getBurstSampleCount() const { return loadSetting(settings_.burstSampleCount); }
    std::uint64_t getBurstSampleCountMin() const { return getBurstSampleCountMinForMode(getMode()); }
    std::uint64_t getBurstSampleCountMax() const { return getBurstSampleCountMaxForMode(getMode()); }
    std::uint64_t getBurstSampleCountMinForMode(std::uint32_t mode) const;
    std::uint64_t getBurstSampleCountMaxForMode(std::uint32_t mode) const;
    void setBurstSampleCount(std::uint64_t count);
    std::uint64_t getBurstSegmentCount() const { return loadSetting(settings_.burstSegmentCount); }
    std::uint64_t getBurstSegmentCountMin() const { return getBurstSegmentCountMinForMode(getMode()); }
    std::uint64_t getBurstSegmentCountMinForMode(std::uint32_t mode) const;
    std::uint64_t getBurstSegmentCountMax() const;
    std::uint64_t getBurstSegmentCountMaxFor(std::uint32_t mode, std::uint32_t signalType,
                                             std::uint32_t frequencyMode, double frequency,
                                             std::uint64_t dataLength) const;
    std::uint64_t verifyBurstSegmentCount(std::uint64_t count) const;
    std::uint64_t verifyBurstSegmentCountFor(std::uint64_t count, std::uint32_t mode, std::uint32_t signalType,
                                             std::uint32_t frequencyMode, double frequency,
                                             std::uint64_t dataLength) const;
    void setBurstSegmentCount(std::uint64_t count);

  protected:
    ~Generator() override;

  private:
    const AbstractHardwareGeneratorVerify& verifier() const { return *hardware_->getGeneratorVerify(); }
    bool isOn() const { return getOutputOn(); }
    bool supports(std::uint32_t signalType) const { return isSignalTypeIn(info_->signalTypes, signalType); }
    bool hasEdgeTimes(std::uint32_t signalType) const;
    std::size_t rangeCount() const;
    double rangeValue(std::uint32_t index) const;
    void applyModeFallback();
    void limitEdgeTimes();
    void replaceDataBuffer(std::uint64_t length);
    using SettingsHook = void (AbstractHardwareGenerator::*)(const GeneratorSettings*);
    // A signal setting that applies and is controllable is verified, stored when it changed (the edge
    // times then limited where the setting bounds them) and told to the hardware while the output is on.
    template <typename Verify>
    void storeSignalSetting(bool applies, double GeneratorSettings::*field, Verify verify, SettingsHook onChanged,
                            bool boundsEdgeTimes = false);

    const ObjectRef<AbstractHardwareGenerator> hardware_;
    const GeneratorInfo* const info_;
    GeneratorSettings settings_;
    // Cleared by the event thread at the end of a burst while callers read them.
    std::atomic<bool> running_{false};
    std::atomic<bool> burstActive_{false};
    std::vector<std::uint8_t> samples_;
    GeneratorDataBuffer dataBuffer_;
};

}  // namespace Marlix
