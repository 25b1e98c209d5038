#pragma once
// The instrument the program runs against without the library (or with "/sim"): every call
// succeeds, and the data call produces a source sine and an attenuated, phase-shifted receiver
// sine, so that a whole sweep sees plausible data. The receiver's gain and phase are drawn anew
// at every amplitude setting, so two runs differ while each run keeps one gain and phase.
#include <atomic>
#include <cstdint>
#include <random>

#include "core/sweep/vk7abstract.h"

// Reported for both devices.
inline constexpr std::uint32_t kSimulatedSerialNumber = 77020001;

class TVK7Simulation : public TVK7Abstract {
  public:
    // Seeded from the clock.
    TVK7Simulation();
    // A fixed seed gives the same receiver gains and phases every time.
    explicit TVK7Simulation(std::uint32_t seed);

    double GetReceiverGain() const { return receiverGain_; }
    double GetReceiverPhase() const { return receiverPhase_; }  // radians
    // Seconds spent making sample records so far, for the engine benchmark; any thread may ask.
    double GetSynthesisSeconds() const;

    bool Open() override { return true; }
    std::uint32_t GetDeviceCount() override { return 1; }
    bool OpenDevices() override { return true; }
    void Close() override {}
    void SetRemovedNotifyWindow(TNotifyWindow) override {}
    bool GetSerialNumber(std::uint32_t& scopeSerial, std::uint32_t& generatorSerial) override;
    // The moment of the query.
    bool GetCalibrationDate(TDateTime& scopeDate, TDateTime& generatorDate) override;
    bool IsRemoved() override { return false; }
    bool IsScopeRemoved() override { return false; }
    bool GetTriggerInputCount(std::uint16_t& count) override;
    bool GetChannelTriggerLevelCount(std::uint8_t channel, std::uint32_t& count) override;
    bool SetResolution(std::uint8_t& bits) override;
    bool GetResolution(std::uint8_t& bits) override;
    bool SetSampleFrequency(double& hertz) override;
    bool IsDataReady(bool& ready) override;
    bool GetData2Ch(std::span<float> channel0, std::span<float> channel1, std::uint64_t& count) override;
    bool IsGeneratorRemoved() override { return false; }
    // Draws a new receiver gain and phase.
    bool SetAmplitude(double& volts) override;
    // The amplitude last set (0 at first), so an amplitude ramp starts from a known value.
    bool GetAmplitude(double& volts) override;
    bool SetFrequency(double& hertz) override;

    // The rest succeed without writing: setters hand back what they were given, getters leave
    // the caller's value as it was.
    bool GetMeasureModes(std::uint32_t&) override { return true; }
    bool GetSampleFrequencyMax(double&) override { return true; }
    bool GetRecordLengthMax(std::uint64_t&) override { return true; }
    bool GetTriggerInputIndexById(std::uint32_t, std::uint16_t&) override { return true; }
    bool GetChannelImpedance(std::uint8_t, double&) override { return true; }
    bool GetResolutions(std::uint32_t&, std::span<std::uint8_t>) override { return true; }
    bool GetChannelCouplings(std::uint8_t, std::uint32_t&) override { return true; }
    bool GetChannelTriggerKinds(std::uint8_t, std::uint32_t&) override { return true; }
    bool SetMeasureMode(std::uint8_t&) override { return true; }
    bool GetMeasureMode(std::uint8_t&) override { return true; }
    bool GetSampleFrequency(double&) override { return true; }
    bool SetRecordLength(std::uint64_t&) override { return true; }
    bool GetRecordLength(std::uint64_t&) override { return true; }
    bool SetPreSampleRatio(double&) override { return true; }
    bool GetPreSampleRatio(double&) override { return true; }
    bool SetTriggerInputEnabled(std::uint32_t, bool&) override { return true; }
    bool GetTriggerInputEnabled(std::uint32_t, bool&) override { return true; }
    bool SetTriggerTimeOut(double&) override { return true; }
    bool GetTriggerTimeOut(double&) override { return true; }
    bool SetChannelCoupling(std::uint8_t, std::uint8_t&) override { return true; }
    bool GetChannelCoupling(std::uint8_t, std::uint8_t&) override { return true; }
    bool SetChannelEnabled(std::uint8_t, bool&) override { return true; }
    bool GetChannelEnabled(std::uint8_t, bool&) override { return true; }
    bool SetChannelProbeGain(std::uint8_t, double&) override { return true; }
    bool GetChannelProbeGain(std::uint8_t, double&) override { return true; }
    bool SetChannelProbeOffset(std::uint8_t, double&) override { return true; }
    bool GetChannelProbeOffset(std::uint8_t, double&) override { return true; }
    bool SetChannelAutoRanging(std::uint8_t, bool&) override { return true; }
    bool GetChannelAutoRanging(std::uint8_t, bool&) override { return true; }
    bool SetChannelRange(std::uint8_t, double&) override { return true; }
    bool GetChannelRange(std::uint8_t, double&) override { return true; }
    bool SetChannelTriggerEnabled(std::uint8_t, bool&) override { return true; }
    bool GetChannelTriggerEnabled(std::uint8_t, bool&) override { return true; }
    bool SetChannelTriggerKind(std::uint8_t, std::uint16_t&) override { return true; }
    bool GetChannelTriggerKind(std::uint8_t, std::uint16_t&) override { return true; }
    bool SetChannelTriggerLevel(std::uint8_t, std::uint32_t, double&) override { return true; }
    bool GetChannelTriggerLevel(std::uint8_t, std::uint32_t, double&) override { return true; }
    bool ScopeStart() override { return true; }
    bool ScopeStop() override { return true; }
    bool ForceTrigger() override { return true; }
    bool IsGeneratorControllable(bool&) override { return true; }
    bool GetGeneratorImpedance(double&) override { return true; }
    bool GetGeneratorResolution(std::uint8_t&) override { return true; }
    bool GetOutputValueMin(double&) override { return true; }
    bool GetOutputValueMax(double&) override { return true; }
    bool GetGeneratorModes(std::uint32_t&) override { return true; }
    bool GetSignalTypes(std::uint32_t&) override { return true; }
    bool SetGeneratorMode(std::uint16_t&) override { return true; }
    bool GetGeneratorMode(std::uint16_t&) override { return true; }
    bool SetSignalType(std::uint8_t&) override { return true; }
    bool GetSignalType(std::uint8_t&) override { return true; }
    bool GetFrequency(double&) override { return true; }
    bool SetOffset(double&) override { return true; }
    bool GetOffset(double&) override { return true; }
    bool SetSymmetry(double&) override { return true; }
    bool GetSymmetry(double&) override { return true; }
    bool SetPhase(double&) override { return true; }
    bool GetPhase(double&) override { return true; }
    bool SetOutputOn(bool&) override { return true; }
    bool GetOutputOn(bool&) override { return true; }
    bool GeneratorStart() override { return true; }
    bool GeneratorStop() override { return true; }

  private:
    std::mt19937 random_;
    double sampleFrequency_ = 0.0;  // Hz
    std::uint8_t resolution_ = 16;  // bits
    double amplitude_ = 0.0;        // volts peak to peak
    double frequency_ = 0.0;        // Hz
    double sourceGain_ = 1.0;
    double receiverGain_ = 0.0;
    double sourcePhase_ = 0.0;  // radians
    double receiverPhase_ = 0.0;
    std::atomic<std::int64_t> synthesisNanoseconds_{0};
};
