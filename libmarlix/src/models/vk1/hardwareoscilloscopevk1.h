#pragma once
// The VK1's oscilloscope: two channels with one FPGA image per resolution (8, 12, 14 and 16 bits),
// nine voltage ranges and, where the EEPROM holds a resistance circuit, eight resistance ranges
// and a connection test. Its front ends take raw controller commands; each is sent only when its
// words change or an image load forces all of them.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/buffer.h"
#include "base/objectref.h"
#include "models/vk1/calibrationvk1.h"
#include "models/vk1/eepromvk1.h"
#include "models/vk1/fpgareloadvk1.h"
#include "usb/fx2.h"
#include "hardware/vk12memberhooks.h"
#include "usbhardware/hardwareoscilloscopefx2.h"

namespace Marlix {

class HardwareOscilloscopeVK1 : public AbstractHardwareOscilloscopeFX2, public Vk12MemberHooks {
  public:
    // Throws AbstractHardware::ENoCalibration when the image cannot be decoded.
    HardwareOscilloscopeVK1(const ObjectRef<FX2>& controller, const EepromVK1& eeprom);

    // False on every failure: an image that does not load ("Failed loading: <image>"), a trigger
    // the instrument cannot run, a range it does not have, a stream it cannot scale, a refused
    // set-up. A failed front-end exchange is no failure; the next start sends its words again.
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    bool stop() override;
    void notifyDataReady() override;

    bool forceTrigger() override;
    // The instrument has one status bit for both: a record it took at once, or without a force the
    // caller made, was taken by the time-out.
    bool isTimeOutTriggered() override { return outOfTurn_.load() && !forcedByCaller(); }
    bool isForceTriggered() override { return outOfTurn_.load() && forcedByCaller(); }
    bool isCombiTriggered() override { return combiTriggered_.load(); }
    bool isChannelTriggered(std::uint16_t channel) override;
    bool isTriggerInputTriggered(std::uint32_t inputId) override;
    std::uint64_t getDataRawValueMin(std::uint16_t) override { return rawMin_.load(); }
    std::uint64_t getDataRawValueZero(std::uint16_t) override { return rawZero_.load(); }
    std::uint64_t getDataRawValueMax(std::uint16_t) override { return rawMax_.load(); }
    const Common::Buffer<MlTriState_t>& getConnectionTestData() override { return connectionTestResult_; }
    // A combined member gives up the memory's last samples.
    void setCombiMode(bool combiMode) override;

    Vk12Model vk12Model() const override { return Vk12Model::vk1; }
    void moveTriggerPosition(std::int64_t samples) override { shiftTriggerPosition(samples); }

    // The instrument's generator, told after every image load; null unlinks. The link does not keep
    // it alive.
    void setLinkedGenerator(FpgaReloadFollowerVK1* generator);

  protected:
    ~HardwareOscilloscopeVK1() override;

    // Resistance channels become ohms, as 32-bit floats in the caller's buffers.
    std::uint32_t postProcessData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t n) override;
    StreamScale streamScaleOf(const OscilloscopeSettings& settings) override;

    // Each sends its command when forced or when the words differ from those the channel last
    // took, and sets changed then.
    void setFrontEndSwitch(std::uint8_t channel, std::uint16_t word, bool force, bool& changed);
    void setFrontEndGain(std::uint8_t channel, std::uint32_t position, bool force, bool& changed);
    void setFrontEndOffset(std::uint8_t channel, std::uint32_t position, bool force, bool& changed);

    std::uint32_t imageIndex() const { return imageIndex_.load(); }
    const CalibrationVK1& calibration() const { return calibration_; }

  private:
    void readCalibration(const EepromVK1& eeprom);
    void fillInfo();
    void updateRawValues();
    // Loads the image of the resolution index when another one is in the FPGA; true when it did.
    // Throws std::runtime_error "Failed loading: <image>" and leaves no image named then.
    bool useImage(std::uint32_t resolutionIndex);
    void useResolution(std::uint8_t bits);
    void abortConnectionTest() { connectionTestPending_ = false; }
    bool forcedByCaller() const { return forceTaken_.load() && !takenAtOnce_.load(); }
    void readTriggerStatus();

    std::vector<double> resistanceRanges_;  // empty without a resistance circuit
    CalibrationVK1 calibration_;

    struct FrontEndCache {
        std::uint16_t switchWord = 0;
        std::uint16_t offsetA = 0;
        std::uint16_t offsetB = 0;
        std::uint8_t gainStep = 0;
        std::uint8_t gainLow = 0;
    };
    std::array<FrontEndCache, kChannelsVK1> frontEndCache_{};

    // Read on the event thread while a start on the caller's changes them.
    std::atomic<std::uint32_t> imageIndex_{1};
    std::atomic<std::uint8_t> resolutionBits_{12};
    std::atomic<std::uint32_t> sampleBytes_{2};
    std::atomic<std::uint8_t> shift_{4};

    // A start runs under it, and the event thread reads and stores the trigger status under it, so that
    // a late data-ready of the measurement before never undoes a start's clearing.
    std::mutex startMutex_;

    // Written on the event thread, read by callers.
    std::array<std::atomic<bool>, kChannelsVK1> channelTriggered_{};
    std::array<std::atomic<bool>, 4> inputTriggered_{};
    std::atomic<bool> combiTriggered_{false};
    std::atomic<bool> outOfTurn_{false};  // the time-out's or a force's trigger
    // Of the measurement started last: the instrument took a force, and the set-up takes the record
    // at once (which no force can come before).
    std::atomic<bool> forceTaken_{false};
    std::atomic<bool> takenAtOnce_{false};
    std::atomic<std::uint64_t> rawMin_{0};
    std::atomic<std::uint64_t> rawZero_{0};
    std::atomic<std::uint64_t> rawMax_{0};
    std::atomic<bool> connectionTestPending_{false};

    WeakObjectRef<FpgaReloadFollowerVK1> generator_;
    Common::Buffer<MlTriState_t> connectionTestResult_;
};

}  // namespace Marlix
