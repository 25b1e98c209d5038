#pragma once
// The VK8's oscilloscope: four differential channels, each behind a front end on its own board
// unit, sharing a four-channel converter clocked by the board's clock chip, with safe ground and a
// monitor that reports its errors as event code 8.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/eeprom.h"
#include "base/measurementeventgate.h"
#include "base/objectref.h"
#include "hardware/chainmemberhooks.h"
#include "models/vk8/calibrationvk8.h"
#include "models/vk8/frontendvk8.h"
#include "models/vk8/ohmconversionvk8.h"
#include "models/vk8/readoutvk8.h"
#include "models/vk8/spipacketsvk8.h"
#include "models/vk8/startsetupvk8.h"
#include "models/vk8/triggerpointvk8.h"
#include "models/vk8/verificationdatavk8.h"
#include "usb/fx3.h"
#include "usbhardware/hardwareoscilloscopefx3.h"

namespace Marlix {

constexpr std::uint32_t kVoltsRangesVK8 = 9;

// The model's name and short name by product id; both empty for an id that is not a VK8's.
std::pair<std::string, std::string> namesVK8(std::uint32_t productId);

class HardwareOscilloscopeVK8 : public AbstractHardwareOscilloscopeFX3, public ChainMemberHooks {
  public:
    // Leaves the units powered, the clock chip on its internal reference for clock type 3 and the
    // converter in mode 5 on all channels. Throws AbstractHardware::ENoCalibration for an EEPROM
    // without a usable calibration, std::runtime_error "Timeout!" when the converter does not
    // become ready.
    HardwareOscilloscopeVK8(const ObjectRef<FX3>& controller, const EepromIFF& eeprom);

    // False when the stream finds no block scaling or anything on the way fails; the chips keep
    // what they took up to there.
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    bool stop() override;
    bool forceTrigger() override;
    std::uint64_t getTriggerPosition() override { return triggerAddress_; }
    // Moves the valid pre-samples with the address, the short way round the memory.
    void setTriggerPosition(std::uint64_t position) override;
    bool isTimeOutTriggered() override;
    bool isForceTriggered() override;
    bool isChannelTriggered(std::uint16_t channel) override;
    bool isTriggerInputTriggered(std::uint32_t inputId) override;
    bool isCombiTriggered() override;
    // The combination member register follows the flag.
    void setCombiMode(bool combiMode) override;
    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;

    ChainFamily chainFamily() const override { return ChainFamily::vk8; }
    std::uint32_t getSampleGranularity() override;
    std::uint16_t getTriggerStamp() override { return triggerStamp_; }

    const Common::Buffer<MlTriState_t>& getConnectionTestData() override { return connectionTestResults_; }
    std::uint64_t getValidPreSampleCount() override;
    std::uint64_t getDataRawValueMin(std::uint16_t channel) override;
    std::uint64_t getDataRawValueZero(std::uint16_t channel) override;
    std::uint64_t getDataRawValueMax(std::uint16_t channel) override;
    bool isRangeMaxReachable(std::uint16_t) override { return true; }
    std::uint64_t getSampleMemorySize() override;

    // Switching clears the channel's reported error, so the next one is reported again.
    bool setSafeGroundEnabled(std::uint16_t channel, bool enabled) override;
    bool setSafeGroundThreshold(std::uint16_t channel, double volts) override;

    const CalibrationVK8& calibration() const { return calibration_; }
    bool isConstructionComplete() const { return constructionComplete_; }

  protected:
    ~HardwareOscilloscopeVK8() override;

    void onIoEvent(std::uint8_t event) override;
    // Each records what the FPGA reports before the base notifies.
    void notifyTriggered() override;
    void notifyDataReady() override;
    // Block mode: each wanted channel read out of the sample memory on its own; 0 when a transfer
    // fails.
    std::uint32_t fetchData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                            std::uint32_t count) override;
    // Resistance channels' codes become ohms.
    std::uint32_t postProcessData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t n) override;
    StreamScale streamScaleOf(const OscilloscopeSettings& settings) override;

    // The chips. The writers give their transfer's result; a cache takes a value only when the
    // write that carried it succeeded, so a failed write is repeated by the next call.
    bool writeClockChip(std::span<const ClockChipEntryVK8> entries);
    bool writeAdc(std::span<const AdcEntryVK8> entries);
    bool writeRegister8Sequence(const std::array<std::uint8_t, kRegister8SequenceSize>& sequence);
    // True when the chip was reprogrammed; false when nothing changed or the main unit refused the
    // clock control. Throws std::runtime_error "Should not happen!" for clock type 4.
    bool programClockChip(std::uint32_t type, std::uint32_t source, std::uint32_t frequencyIndex,
                          std::uint32_t output);
    // True when the converter was reconfigured. Throws std::runtime_error "Timeout!" when it does
    // not report ready.
    bool configureAdc(std::uint32_t mode, std::uint32_t channelMask);
    bool setAdcFineGain(const std::array<std::uint8_t, 8>& bytes);
    // Also after the converter was reconfigured, which resets it.
    bool setAdcFullScale(std::uint16_t value, bool reconfigured);
    bool setChannelFrontEnd(std::uint16_t channel, std::uint16_t offset, std::uint32_t controlWord);
    // The code the channel's resistance offset takes for the volts.
    std::uint16_t setOhmOffset(std::uint16_t channel, double volts);
    void setPower(bool on);
    // Degrees Celsius; throws std::runtime_error "Failed to read temperature".
    float readTemperature();
    // Event code 8: each channel's error reported once until its safe ground is switched.
    void checkSafeGround();

  private:
    void fillInfo();
    void fillVerificationData();
    void readUnitVersions();
    void initialiseRawCodes();
    void shutDown();

    // The steps of a start; each may throw, which ends the start with false.
    struct ActiveChannels {
        std::vector<std::uint32_t> indices;
        std::uint32_t mask = 0;
    };
    bool startMeasurement(const OscilloscopeSettings& settings, bool prepareOnly);
    void clearMeasurementState(const OscilloscopeSettings& settings);
    // The converter mode; sets the clock chip and the converter, reads the temperature.
    std::uint32_t setUpClockAndConverter(const OscilloscopeSettings& settings, std::uint8_t resolution,
                                         double sampleFrequency, const ActiveChannels& active, bool& reconfigured);
    // The full-scale trim of the last enabled channel.
    std::optional<std::uint8_t> setUpChannels(const OscilloscopeSettings& settings, std::uint32_t mode,
                                              std::uint8_t resolution, const ActiveChannels& active);
    TriggerSetUpRequestVK8 triggerRequest(const OscilloscopeSettings& settings, std::span<const std::uint32_t> active,
                                          std::uint8_t resolution) const;
    std::uint32_t streamTransferSamples(double sampleFrequency, std::uint64_t recordLength, std::uint8_t resolution);
    void writeSetUpBlock(const SetUpBlockVK8& block);
    // Event code 1: the block measurement's status, or an overflow of the stream.
    void statusEvent();
    // The address, stamp and valid pre-samples of a block measurement's data ready.
    void recordTriggerPoint();
    // The trigger's source, channels and input latencies, as the instrument holds them.
    void readTriggerSource();
    void tellTriggerAtOnce();
    // The verdicts of a connection test's record; every one 0 when the record cannot be read.
    void evaluateConnectionTest();
    std::array<MlTriState_t, kChannelsVK8> connectionTestVerdicts();
    OhmConversionVK8 ohmConversion(std::uint16_t channel);
    std::vector<std::uint32_t> activeIndices() const;
    // One channel's read-out into dest; false when a transfer fails.
    bool readOutChannel(std::uint32_t laneSelect, const ReadOutPlanVK8& plan, std::uint32_t count, void* dest);

    CalibrationVK8 calibration_;
    const std::vector<double> voltRanges_ = voltRangesVK8();
    std::vector<double> ohmRanges_;  // empty without resistance calibration
    VerificationDataVK8* verifyData_ = nullptr;  // in the verification object, which the base owns

    // What the chips last took. The first values match no setting, so that construction programs.
    struct ClockSetting {
        std::uint32_t type = 4;
        std::uint32_t source = 2;
        std::uint32_t frequencyIndex = 0;
        std::uint32_t output = 3;
        friend bool operator==(const ClockSetting&, const ClockSetting&) = default;
    };
    ClockSetting clockSetting_;
    std::uint32_t adcMode_ = 6;
    std::uint32_t adcMask_ = 0;
    std::array<std::uint16_t, 4> fineGainWords_{0x8000, 0x8000, 0x8000, 0x8000};
    std::uint16_t fullScale_ = 0xFFFF;
    struct FrontEnd {
        std::uint32_t controlWord = 0;
        std::uint16_t offset = 0;
    };
    std::array<FrontEnd, kChannelsVK8> frontEnds_{};
    std::array<std::uint16_t, kChannelsVK8> ohmOffsets_{};
    std::array<std::uint16_t, kChannelsVK8> thresholdCodes_{};
    // Set on the event thread, cleared by callers.
    std::array<std::atomic<bool>, kChannelsVK8> safeGroundErrorReported_{};

    // Measurement state, which a start sets on the caller's thread. What the event thread reads is
    // atomic or under acquisitionMutex_.
    mutable std::mutex acquisitionMutex_;
    std::condition_variable triggeredEventSeenChanged_;  // with acquisitionMutex_
    std::atomic<std::uint16_t> activeChannelCount_{0};
    std::atomic<std::uint32_t> activeChannelMask_{0};
    std::uint32_t resolutionIndex_ = 0;
    std::atomic<std::uint32_t> mode_{5};
    std::atomic<std::uint32_t> totalDecimation_{1};
    std::atomic<std::uint32_t> smallestPhaseCount_{0};
    std::atomic<std::uint8_t> measureFlags_{0};
    std::atomic<bool> triggerArmed_{false};
    std::atomic<bool> connectionTestPending_{false};
    MeasurementEventGate statusGate_;
    // What the last trigger and data ready reported: written on the event thread, read by callers.
    std::atomic<std::uint32_t> triggerAddress_{0};
    std::atomic<std::uint16_t> triggerStamp_{0};
    std::atomic<bool> triggered_{false};
    std::atomic<bool> triggeredEventSeen_{false};
    std::uint8_t triggerChannelBits_ = 0;  // under acquisitionMutex_, as the three below
    TriggerFlagsVK8 triggerFlags_;
    std::array<std::uint8_t, 2> inputLatencies_{};
    std::uint64_t validPreSamples_ = 0;
    CountsVK8 counts_;  // under acquisitionMutex_
    std::array<std::atomic<std::int32_t>, 2> triggerInputKinds_{};
    struct RawCodes {
        std::int64_t min = 0;
        std::int64_t zero = 0;
        std::int64_t max = 0;
    };
    std::array<RawCodes, kChannelsVK8> rawCodes_{};  // under acquisitionMutex_
    struct ChannelStart {
        std::uint32_t rangeIndex = 0;  // of the settings: a resistance range for a resistance channel
        std::int64_t fullScaleCount = 0;
        bool safeGround = false;
        std::uint16_t ohmOffsetCode = 0;
    };
    std::array<ChannelStart, kChannelsVK8> channelStarts_{};
    // DevIO's pair: 16 ranges with gain code 8, 8 with 4, or none.
    std::uint16_t rangeCount_ = 0;
    std::uint16_t gainCode_ = 0;
    std::optional<SetUpBlockVK8> lastBlock_;

    float temperature_ = std::numeric_limits<float>::quiet_NaN();
    Common::Buffer<MlTriState_t> connectionTestResults_{kChannelsVK8};
    bool constructionComplete_ = false;
};

}  // namespace Marlix
