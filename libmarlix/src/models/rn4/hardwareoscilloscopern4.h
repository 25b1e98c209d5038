#pragma once
// The RN4's oscilloscope: one differential channel on a 10-bit converter behind a front end of twelve
// ranges, trimmed per range from the EEPROM's calibration.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/eeprom.h"
#include "base/objectref.h"
#include "models/rn4/calibrationrn4.h"
#include "usb/fx2.h"
#include "usbhardware/hardwareoscilloscopefx2.h"

namespace Marlix {

class HardwareOscilloscopeRN4 : public AbstractHardwareOscilloscopeFX2 {
  public:
    // Missing calibration chunks leave their values at zero; nothing is refused.
    HardwareOscilloscopeRN4(const ObjectRef<FX2>& controller, const EepromIFF& eeprom);

    // Sends the set-up on every call, prepare only or not. Throws std::runtime_error "Trigger kind
    // not supported!" for a trigger the instrument cannot run and std::out_of_range for a range
    // index outside its ranges, std::runtime_error "startStreamBuffer failed!" when the driver refuses
    // the stream ring; false when the stream cannot be scaled or the set-up is refused.
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;

    void notifyDataReady() override;
    void notifyTriggered() override;
    bool isTimeOutTriggered() override { return timeOutTriggered_.load(); }
    bool isForceTriggered() override { return forceTriggered_.load(); }
    bool isChannelTriggered(std::uint16_t channel) override {
        return channel == 0 && channelTriggered_.load();
    }

    std::uint64_t getDataRawValueMin(std::uint16_t) override { return 0; }
    std::uint64_t getDataRawValueZero(std::uint16_t) override { return 512; }
    std::uint64_t getDataRawValueMax(std::uint16_t) override { return 1023; }

  protected:
    ~HardwareOscilloscopeRN4() override;
    StreamScale streamScaleOf(const OscilloscopeSettings& settings) override;

    // The range code into the expander, then the trims; both are written on every call and their
    // results are not looked at.
    void setFrontEnd(std::uint8_t rangeCode, std::uint16_t offset, std::uint16_t gain);

  private:
    void readCalibration(const EepromIFF& eeprom);
    void fillInfo();

    const std::vector<double> voltageRanges_{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80, 200, 400, 800};
    CalibrationRN4 calibration_;

    // A start runs under it, and the event thread reads and stores the trigger flags under it, so that
    // a late trigger of the measurement before never undoes a start's clearing.
    std::mutex startMutex_;

    // Written on the event thread, read by callers.
    std::atomic<bool> channelTriggered_{false};
    std::atomic<bool> timeOutTriggered_{false};
    std::atomic<bool> forceTriggered_{false};
};

}  // namespace Marlix
