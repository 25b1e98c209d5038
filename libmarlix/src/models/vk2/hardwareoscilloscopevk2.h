#pragma once
// The VK2's oscilloscope (and the VK2D's): four channels of 12, 14 or 16 bits behind front ends of
// nine voltage ranges, an FPGA image per clock source and, when every channel's EEPROM item holds
// its resistance network, nine resistance ranges and a connection test run channel by channel.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/objectref.h"
#include "models/vk2/calibrationvk2.h"
#include "models/vk2/eepromvk2.h"
#include "models/vk2/keptsettingsvk2.h"
#include "models/vk2/triggerlevelsvk2.h"
#include "usb/fx2.h"
#include "hardware/vk12memberhooks.h"
#include "usbhardware/hardwareoscilloscopefx2.h"

namespace Marlix {

class HardwareOscilloscopeVK2 : public AbstractHardwareOscilloscopeFX2, public Vk12MemberHooks {
  public:
    // Throws AbstractHardware::ENoCalibration for malformed front-end items.
    HardwareOscilloscopeVK2(const ObjectRef<FX2>& controller, const EepromVK2& eeprom);

    // False on every failure: an image that does not load, a trigger the instrument cannot run, a
    // range index outside its list, a stream that cannot be scaled or a refused set-up.
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    // A successful stop ends a connection test: no further channel is started, and a pass the event
    // thread is handling is finished before it returns.
    bool stop() override;
    void notifyTriggered() override;
    void notifyDataReady() override;

    bool isTimeOutTriggered() override { return timeOutTriggered_.load(); }
    bool isForceTriggered() override { return forceTriggered_.load(); }
    bool isChannelTriggered(std::uint16_t channel) override;
    bool isTriggerInputTriggered(std::uint32_t inputId) override;
    bool isCombiTriggered() override { return externalTriggered_.load(); }

    std::uint64_t getDataRawValueMin(std::uint16_t channel) override { return rawLimit(rawMin_, channel); }
    std::uint64_t getDataRawValueZero(std::uint16_t channel) override { return rawLimit(rawZero_, channel); }
    std::uint64_t getDataRawValueMax(std::uint16_t channel) override { return rawLimit(rawMax_, channel); }
    bool isRangeMaxReachable(std::uint16_t channel) override;
    const Common::Buffer<MlTriState_t>& getConnectionTestData() override { return connectionTestResult_; }
    void setCombiMode(bool combiMode) override;

    Vk12Model vk12Model() const override { return Vk12Model::vk2; }
    void moveTriggerPosition(std::int64_t samples) override { shiftTriggerPosition(samples); }

  protected:
    ~HardwareOscilloscopeVK2() override;
    std::uint32_t postProcessData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t n) override;
    StreamScale streamScaleOf(const OscilloscopeSettings& settings) override;

  private:
    struct FrontEndCache {
        std::uint8_t switchByte = 0;
        std::uint16_t offset = 0;
    };
    // The connection test the event thread carries on, as the last start left it.
    struct Sequence {
        bool pending = false;
        std::uint16_t channel = 0;
        std::uint64_t id = 0;
        std::shared_ptr<const KeptSettingsVK2> settings;
    };

    void readCalibration(const EepromVK2& eeprom);
    void fillInfo();
    void setFrontEndSwitch(std::uint16_t channel, std::uint8_t value);
    void setOffset(std::uint16_t channel, std::uint16_t value);
    void setOffsetByte(std::uint16_t channel, std::uint8_t value);
    void setOffsetWord(std::uint16_t channel, std::uint16_t value);
    bool sendFrontEnd(const std::vector<std::uint8_t>& packet, std::uint32_t replySize);
    void updateRawValues();
    // Ends the running sequence, or only the sequence `only`; false when there was none to end.
    bool endConnectionTest(std::optional<std::uint64_t> only = std::nullopt);

    // restartOf: the sequence a self-started pass belongs to; it starts nothing once that ended.
    bool startMeasurement(const OscilloscopeSettings& settings, bool prepareOnly, std::optional<std::uint64_t> restartOf);
    // A connection test's pass streams its one channel.
    StreamScale streamScaleFor(const OscilloscopeSettings& settings,
                               std::optional<std::uint16_t> testChannel);
    void loadImageFor(std::uint32_t clockSource);
    std::optional<Sequence> beginSequence(const OscilloscopeSettings& settings,
                                          std::optional<std::uint64_t> restartOf);
    bool admitReports(std::optional<std::uint64_t> restartOf);
    // What a data ready reports. Stale: it belongs to no measurement running now; test: the
    // sequence whose pass it ended, which the calling thread then handles.
    struct Report {
        bool stale = false;
        std::optional<std::uint64_t> test;
    };
    // With the start lock held, so that no start is half done.
    Report judgeReport();
    void continueConnectionTest(std::uint64_t id);
    void finishReport();
    void waitForReport();
    std::optional<ResistanceRangeVK2> resistanceRange(std::uint16_t channel, std::uint32_t coupling,
                                                      std::uint32_t rangeIndex) const;
    std::uint64_t rawLimit(const std::array<std::atomic<std::uint64_t>, kChannelsVK2>& limits,
                           std::uint16_t channel) const;

    const std::vector<double> voltageRanges_{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
    std::unique_ptr<std::vector<double>> resistanceRanges_;
    CalibrationVK2 calibration_;

    // Starts run one at a time: the caller's and the event thread's passes of a connection test. The
    // trigger flags are read and stored under it, so that a start's clearing is never undone.
    std::mutex startMutex_;
    std::array<FrontEndCache, kChannelsVK2> frontEndCache_{};
    std::array<FrontEndCache, kChannelsVK2> savedFrontEnd_{};
    std::uint32_t imageIndex_ = 1;
    std::atomic<std::uint8_t> shift_{4};
    std::atomic<std::int32_t> combiPositionOffset_{0};

    // Never held over a controller command.
    mutable std::mutex sequenceMutex_;
    Sequence sequence_;
    Common::Buffer<MlTriState_t> connectionTestResult_{kChannelsVK2};
    // From the end of a sequence to the next set-up nothing measures: a data ready then is stale.
    bool reportsStale_ = false;
    // The thread handling a pass's data ready, which a stop waits for.
    std::optional<std::thread::id> reporter_;
    std::condition_variable reportFinished_;

    // Written on the event thread, read by callers.
    std::array<std::atomic<bool>, kChannelsVK2> channelTriggered_{};
    std::atomic<bool> externalTriggered_{false};
    std::atomic<bool> timeOutTriggered_{false};
    std::atomic<bool> forceTriggered_{false};
    std::array<std::atomic<std::uint64_t>, kChannelsVK2> rawMin_{};
    std::array<std::atomic<std::uint64_t>, kChannelsVK2> rawZero_{};
    std::array<std::atomic<std::uint64_t>, kChannelsVK2> rawMax_{};
    std::array<std::atomic<bool>, kChannelsVK2> rangeMaxReachable_{};
};

}  // namespace Marlix
