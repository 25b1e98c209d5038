#pragma once
// The program's view of the one instrument model it drives: a two-channel oscilloscope with a
// built-in generator, opened as two devices of the instrument library. One operation per library
// call the sweep engine needs; the implementation is chosen once, when the device thread starts.
//
// Every operation returns true when the call succeeded (library status not negative), unless
// noted. Setters take the requested value and hand back the value the instrument really took;
// the caller decides whether a change is acceptable. Getters write into their argument.
// Channel 0 is the receiver, channel 1 the source. Enumerations travel as the library's
// single-bit masks.
#include <cstdint>
#include <span>
#include <string>

#include "core/base/datetime.h"

// Stand-in for a window handle: the socket end the library posts its 12-byte messages to.
// 0 means none.
using TNotifyWindow = std::int32_t;

inline constexpr std::uint8_t kReceiverChannel = 0;
inline constexpr std::uint8_t kSourceChannel = 1;

// Four 16-bit fields, major first.
constexpr std::uint64_t MakeLibraryVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                                           std::uint16_t build) {
    return (std::uint64_t{major} << 48) | (std::uint64_t{minor} << 32) | (std::uint64_t{release} << 16) |
           std::uint64_t{build};
}

class TVK7Abstract {
  public:
    virtual ~TVK7Abstract() = default;
    TVK7Abstract(const TVK7Abstract&) = delete;
    TVK7Abstract& operator=(const TVK7Abstract&) = delete;

    // 0 when the library could not be loaded.
    std::uint64_t GetLibraryVersion() const { return libraryVersion_; }
    // Status of the last library call: 0 success, positive a warning, negative an error.
    std::int32_t GetLastStatus() const { return lastStatus_; }
    const std::string& GetLastStatusText() const { return lastStatusText_; }
    // The last call with its arguments, as it is logged.
    const std::string& GetLastCall() const { return lastCall_; }

    // Closes whatever was open first, so it may be called again from standby.
    virtual bool Open() = 0;
    virtual std::uint32_t GetDeviceCount() = 0;  // no status check
    virtual bool OpenDevices() = 0;
    virtual void Close() = 0;
    virtual void SetRemovedNotifyWindow(TNotifyWindow window) = 0;  // no status check
    virtual bool GetSerialNumber(std::uint32_t& scopeSerial, std::uint32_t& generatorSerial) = 0;
    virtual bool GetCalibrationDate(TDateTime& scopeDate, TDateTime& generatorDate) = 0;
    virtual bool IsRemoved() = 0;       // either device gone; no status check
    virtual bool IsScopeRemoved() = 0;  // no status check
    virtual bool GetMeasureModes(std::uint32_t& modes) = 0;
    virtual bool GetSampleFrequencyMax(double& hertz) = 0;
    virtual bool GetRecordLengthMax(std::uint64_t& samples) = 0;
    virtual bool GetTriggerInputCount(std::uint16_t& count) = 0;
    virtual bool GetTriggerInputIndexById(std::uint32_t id, std::uint16_t& index) = 0;
    virtual bool GetChannelImpedance(std::uint8_t channel, double& ohms) = 0;
    // count is the number of resolutions the instrument has; at most list.size() are written.
    virtual bool GetResolutions(std::uint32_t& count, std::span<std::uint8_t> list) = 0;
    virtual bool GetChannelCouplings(std::uint8_t channel, std::uint32_t& couplings) = 0;
    virtual bool GetChannelTriggerKinds(std::uint8_t channel, std::uint32_t& kinds) = 0;
    virtual bool GetChannelTriggerLevelCount(std::uint8_t channel, std::uint32_t& count) = 0;
    virtual bool SetResolution(std::uint8_t& bits) = 0;
    virtual bool GetResolution(std::uint8_t& bits) = 0;
    virtual bool SetMeasureMode(std::uint8_t& mode) = 0;
    virtual bool GetMeasureMode(std::uint8_t& mode) = 0;
    virtual bool SetSampleFrequency(double& hertz) = 0;
    virtual bool GetSampleFrequency(double& hertz) = 0;
    virtual bool SetRecordLength(std::uint64_t& samples) = 0;
    virtual bool GetRecordLength(std::uint64_t& samples) = 0;
    virtual bool SetPreSampleRatio(double& ratio) = 0;
    virtual bool GetPreSampleRatio(double& ratio) = 0;
    virtual bool SetTriggerInputEnabled(std::uint32_t input, bool& enabled) = 0;
    virtual bool GetTriggerInputEnabled(std::uint32_t input, bool& enabled) = 0;
    virtual bool SetTriggerTimeOut(double& seconds) = 0;
    virtual bool GetTriggerTimeOut(double& seconds) = 0;
    virtual bool SetChannelCoupling(std::uint8_t channel, std::uint8_t& coupling) = 0;
    virtual bool GetChannelCoupling(std::uint8_t channel, std::uint8_t& coupling) = 0;
    virtual bool SetChannelEnabled(std::uint8_t channel, bool& enabled) = 0;
    virtual bool GetChannelEnabled(std::uint8_t channel, bool& enabled) = 0;
    virtual bool SetChannelProbeGain(std::uint8_t channel, double& gain) = 0;
    virtual bool GetChannelProbeGain(std::uint8_t channel, double& gain) = 0;
    virtual bool SetChannelProbeOffset(std::uint8_t channel, double& offset) = 0;
    virtual bool GetChannelProbeOffset(std::uint8_t channel, double& offset) = 0;
    virtual bool SetChannelAutoRanging(std::uint8_t channel, bool& on) = 0;
    virtual bool GetChannelAutoRanging(std::uint8_t channel, bool& on) = 0;
    virtual bool SetChannelRange(std::uint8_t channel, double& volts) = 0;
    virtual bool GetChannelRange(std::uint8_t channel, double& volts) = 0;
    virtual bool SetChannelTriggerEnabled(std::uint8_t channel, bool& on) = 0;
    virtual bool GetChannelTriggerEnabled(std::uint8_t channel, bool& on) = 0;
    virtual bool SetChannelTriggerKind(std::uint8_t channel, std::uint16_t& kind) = 0;
    virtual bool GetChannelTriggerKind(std::uint8_t channel, std::uint16_t& kind) = 0;
    // level is relative to the range span, 0 to 1.
    virtual bool SetChannelTriggerLevel(std::uint8_t channel, std::uint32_t levelIndex, double& level) = 0;
    virtual bool GetChannelTriggerLevel(std::uint8_t channel, std::uint32_t levelIndex, double& level) = 0;
    virtual bool ScopeStart() = 0;
    virtual bool ScopeStop() = 0;
    virtual bool ForceTrigger() = 0;
    virtual bool IsDataReady(bool& ready) = 0;
    // Reads from sample 0. count: samples wanted in, samples delivered out. Never more than the
    // smaller buffer is asked for, whatever count says, so a record length larger than the
    // buffers cannot overrun them.
    virtual bool GetData2Ch(std::span<float> channel0, std::span<float> channel1, std::uint64_t& count) = 0;
    virtual bool IsGeneratorRemoved() = 0;  // no status check
    virtual bool IsGeneratorControllable(bool& controllable) = 0;
    virtual bool GetGeneratorImpedance(double& ohms) = 0;
    virtual bool GetGeneratorResolution(std::uint8_t& bits) = 0;
    virtual bool GetOutputValueMin(double& volts) = 0;
    virtual bool GetOutputValueMax(double& volts) = 0;
    virtual bool GetGeneratorModes(std::uint32_t& modes) = 0;
    virtual bool GetSignalTypes(std::uint32_t& types) = 0;
    virtual bool SetGeneratorMode(std::uint16_t& mode) = 0;
    virtual bool GetGeneratorMode(std::uint16_t& mode) = 0;
    virtual bool SetSignalType(std::uint8_t& type) = 0;
    virtual bool GetSignalType(std::uint8_t& type) = 0;
    virtual bool SetAmplitude(double& volts) = 0;  // peak to peak
    virtual bool GetAmplitude(double& volts) = 0;  // peak to peak
    virtual bool SetFrequency(double& hertz) = 0;
    virtual bool GetFrequency(double& hertz) = 0;
    virtual bool SetOffset(double& volts) = 0;
    virtual bool GetOffset(double& volts) = 0;
    virtual bool SetSymmetry(double& fraction) = 0;
    virtual bool GetSymmetry(double& fraction) = 0;
    virtual bool SetPhase(double& phase) = 0;
    virtual bool GetPhase(double& phase) = 0;
    virtual bool SetOutputOn(bool& on) = 0;
    virtual bool GetOutputOn(bool& on) = 0;
    virtual bool GeneratorStart() = 0;
    virtual bool GeneratorStop() = 0;

  protected:
    TVK7Abstract() = default;

    std::uint64_t libraryVersion_ = 0;
    std::int32_t lastStatus_ = 0;
    std::string lastStatusText_;
    std::string lastCall_;
};
