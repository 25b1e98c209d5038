#pragma once
// The LQ930's oscilloscope: one differential channel of signed 16-bit samples that only streams,
// nine ranges in two range sets, two base clocks, and conversion limits that follow the range and
// clock of the running stream from the calibration words of its EEPROM.
#include <atomic>
#include <cstdint>
#include <vector>

#include "base/eeprom.h"
#include "base/objectref.h"
#include "models/lq930/calibrationlq930.h"
#include "usb/fx2.h"
#include "usbhardware/hardwareoscilloscopefx2.h"

namespace Marlix {

class HardwareOscilloscopeLQ930 : public AbstractHardwareOscilloscopeFX2 {
  public:
    // Throws AbstractHardware::ENoCalibration when the EEPROM holds no usable calibration.
    HardwareOscilloscopeLQ930(const ObjectRef<FX2>& controller, const EepromIFF& eeprom);

    // Always a stream; false when it cannot be scaled, the driver or the instrument refuses it, or
    // the settings name a range the instrument lacks.
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    // The limits of the range and clock of the last start, before the listeners hear of the data.
    void notifyDataReady() override;

    // One answer for every channel: signed codes carried in the unsigned word.
    std::uint64_t getDataRawValueMin(std::uint16_t) override;
    std::uint64_t getDataRawValueZero(std::uint16_t) override;
    std::uint64_t getDataRawValueMax(std::uint16_t) override;

    // Only the USB layer's requests and the generic ones.
    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;

  protected:
    ~HardwareOscilloscopeLQ930() override;
    StreamScale streamScaleOf(const OscilloscopeSettings& settings) override;

  private:
    void readCalibration(const EepromIFF& eeprom);
    void fillInfo();

    const std::vector<double> ranges_;
    CalibrationLQ930 calibration_;
    std::uint8_t rangeSet_ = 0;  // of channel 0 at the last start that enabled it

    // Written on the event thread at data ready, read by callers converting samples.
    std::atomic<std::int64_t> rawMin_;
    std::atomic<std::int64_t> rawMax_;
    // The clock select and range index of the last start (clock << 8 | range), read on the event
    // thread: the base's model word and range words are not for other threads.
    std::atomic<std::uint32_t> started_{0};
};

}  // namespace Marlix
