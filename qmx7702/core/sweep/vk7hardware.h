#pragma once
// The instrument through the instrument library: finds the first listed instrument, opens it as an
// oscilloscope and a generator, and forwards every operation to one library call. After each call
// it reads the calling thread's library status, logs the call ("TVK7Hardware.<call> -> ...") and
// announces failures on the bus with WM_LIBRARY_ERROR. A function the library lacks is never called:
// the operation fails with an error line that names it.
//
// Used by one thread at a time; the library keeps its status per thread, so the check runs in the
// thread that made the call.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "core/sweep/vk7abstract.h"

inline constexpr std::uint32_t kVK7ProductId = 22;

class TVK7Hardware : public TVK7Abstract {
  public:
    // Loads the program's library ("libmarlix"); the version stays 0 when that fails.
    TVK7Hardware();
    // Closes the devices and unloads the library.
    ~TVK7Hardware() override;

    std::uint32_t GetProductId() const { return productId_; }
    std::uint32_t GetScopeHandle() const { return scopeHandle_; }
    std::uint32_t GetGeneratorHandle() const { return generatorHandle_; }

    // Reads the library status and logs the call: true unless the status is negative. The
    // expected text is shown only for VALUE_MODIFIED.
    bool CheckStatus(const std::string& callText, const std::string& expected = {});
    bool CheckStatusFloat(const std::string& callText, double expected);
    bool CheckStatusInt(const std::string& callText, std::int64_t expected);

    bool Open() override;
    std::uint32_t GetDeviceCount() override;
    bool OpenDevices() override;
    void Close() override;
    void SetRemovedNotifyWindow(TNotifyWindow window) override;
    bool GetSerialNumber(std::uint32_t& scopeSerial, std::uint32_t& generatorSerial) override;
    bool GetCalibrationDate(TDateTime& scopeDate, TDateTime& generatorDate) override;
    bool IsRemoved() override;
    bool IsScopeRemoved() override;
    bool GetMeasureModes(std::uint32_t& modes) override;
    bool GetSampleFrequencyMax(double& hertz) override;
    bool GetRecordLengthMax(std::uint64_t& samples) override;
    bool GetTriggerInputCount(std::uint16_t& count) override;
    bool GetTriggerInputIndexById(std::uint32_t id, std::uint16_t& index) override;
    bool GetChannelImpedance(std::uint8_t channel, double& ohms) override;
    bool GetResolutions(std::uint32_t& count, std::span<std::uint8_t> list) override;
    bool GetChannelCouplings(std::uint8_t channel, std::uint32_t& couplings) override;
    bool GetChannelTriggerKinds(std::uint8_t channel, std::uint32_t& kinds) override;
    bool GetChannelTriggerLevelCount(std::uint8_t channel, std::uint32_t& count) override;
    bool SetResolution(std::uint8_t& bits) override;
    bool GetResolution(std::uint8_t& bits) override;
    bool SetMeasureMode(std::uint8_t& mode) override;
    bool GetMeasureMode(std::uint8_t& mode) override;
    bool SetSampleFrequency(double& hertz) override;
    bool GetSampleFrequency(double& hertz) override;
    bool SetRecordLength(std::uint64_t& samples) override;
    bool GetRecordLength(std::uint64_t& samples) override;
    bool SetPreSampleRatio(double& ratio) override;
    bool GetPreSampleRatio(double& ratio) override;
    bool SetTriggerInputEnabled(std::uint32_t input, bool& enabled) override;
    bool GetTriggerInputEnabled(std::uint32_t input, bool& enabled) override;
    bool SetTriggerTimeOut(double& seconds) override;
    bool GetTriggerTimeOut(double& seconds) override;
    bool SetChannelCoupling(std::uint8_t channel, std::uint8_t& coupling) override;
    bool GetChannelCoupling(std::uint8_t channel, std::uint8_t& coupling) override;
    bool SetChannelEnabled(std::uint8_t channel, bool& enabled) override;
    bool GetChannelEnabled(std::uint8_t channel, bool& enabled) override;
    bool SetChannelProbeGain(std::uint8_t channel, double& gain) override;
    bool GetChannelProbeGain(std::uint8_t channel, double& gain) override;
    bool SetChannelProbeOffset(std::uint8_t channel, double& offset) override;
    bool GetChannelProbeOffset(std::uint8_t channel, double& offset) override;
    bool SetChannelAutoRanging(std::uint8_t channel, bool& on) override;
    bool GetChannelAutoRanging(std::uint8_t channel, bool& on) override;
    bool SetChannelRange(std::uint8_t channel, double& volts) override;
    bool GetChannelRange(std::uint8_t channel, double& volts) override;
    bool SetChannelTriggerEnabled(std::uint8_t channel, bool& on) override;
    bool GetChannelTriggerEnabled(std::uint8_t channel, bool& on) override;
    bool SetChannelTriggerKind(std::uint8_t channel, std::uint16_t& kind) override;
    bool GetChannelTriggerKind(std::uint8_t channel, std::uint16_t& kind) override;
    bool SetChannelTriggerLevel(std::uint8_t channel, std::uint32_t levelIndex, double& level) override;
    bool GetChannelTriggerLevel(std::uint8_t channel, std::uint32_t levelIndex, double& level) override;
    bool ScopeStart() override;
    bool ScopeStop() override;
    bool ForceTrigger() override;
    bool IsDataReady(bool& ready) override;
    bool GetData2Ch(std::span<float> channel0, std::span<float> channel1, std::uint64_t& count) override;
    bool IsGeneratorRemoved() override;
    bool IsGeneratorControllable(bool& controllable) override;
    bool GetGeneratorImpedance(double& ohms) override;
    bool GetGeneratorResolution(std::uint8_t& bits) override;
    bool GetOutputValueMin(double& volts) override;
    bool GetOutputValueMax(double& volts) override;
    bool GetGeneratorModes(std::uint32_t& modes) override;
    bool GetSignalTypes(std::uint32_t& types) override;
    bool SetGeneratorMode(std::uint16_t& mode) override;
    bool GetGeneratorMode(std::uint16_t& mode) override;
    bool SetSignalType(std::uint8_t& type) override;
    bool GetSignalType(std::uint8_t& type) override;
    bool SetAmplitude(double& volts) override;
    bool GetAmplitude(double& volts) override;
    bool SetFrequency(double& hertz) override;
    bool GetFrequency(double& hertz) override;
    bool SetOffset(double& volts) override;
    bool GetOffset(double& volts) override;
    bool SetSymmetry(double& fraction) override;
    bool GetSymmetry(double& fraction) override;
    bool SetPhase(double& phase) override;
    bool GetPhase(double& phase) override;
    bool SetOutputOn(bool& on) override;
    bool GetOutputOn(bool& on) override;
    bool GeneratorStart() override;
    bool GeneratorStop() override;

  private:
    // A bound library function with its name, for the call texts and the missing-function line.
    template <typename F>
    struct TBound;
    template <typename R, typename... P>
    struct TBound<R(P...)> {
        R (*Function)(P...);
        const char* Name;
    };
    template <typename R>
    using TReturned = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    enum class TExpected { None, Requested };

    // Calls when the library has the function; otherwise reports it missing and gives nothing.
    template <typename R, typename... P, typename... A>
    std::optional<TReturned<R>> Invoke(TBound<R(P...)> f, const std::string& callText, A... args);
    // The library's value in value, then the status check.
    template <typename V, typename R, typename... P, typename... A>
    bool Get(TBound<R(P...)> f, V& value, A... args);
    // Sends value, hands back what the library took, then the status check.
    template <typename V, typename R, typename... P, typename... A>
    bool Set(TBound<R(P...)> f, TExpected expected, V& value, A... args);
    template <typename R, typename... P, typename... A>
    bool Act(TBound<R(P...)> f, A... args);
    // Without status check.
    template <typename R, typename... P, typename... A>
    std::optional<TReturned<R>> Query(TBound<R(P...)> f, A... args);
    bool OpenDevice(std::uint32_t index, std::uint32_t deviceType, std::uint32_t& handle);

    void ReportFailure(const std::string& callText, std::int32_t status, const std::string& statusText,
                       const std::string& reason);
    void ReportMissing(const char* function, const std::string& callText);

    std::uint32_t deviceCount_ = 0;
    std::uint32_t productId_ = 0;
    std::uint32_t scopeHandle_ = 0;
    std::uint32_t generatorHandle_ = 0;
};
