#pragma once
// Binds a hardware object to the FX3 controller of its instrument: the firmware version, the
// calibration token, the text record, the device reset, and removal together with the controller.
#include "base/objectref.h"
#include "usb/fx3.h"
#include "usbhardware/hardwareusb.h"

#include <cstdint>

namespace Marlix {

constexpr std::uint32_t HW_IO_RESET_DEVICE = 0x4000001;

class AbstractHardwareFX3 : public virtual AbstractHardwareUSB {
  public:
    using Controller = FX3;

    bool hasTextRecord() const override { return true; }
    bool readTextRecord(std::string& text) override;
    bool writeTextRecord(std::string_view text) override;

    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;

  protected:
    explicit AbstractHardwareFX3(ObjectRef<FX3> controller);
    ~AbstractHardwareFX3() override;

    FX3& controller() const { return *controller_; }

  private:
    const ObjectRef<FX3> controller_;
};

}  // namespace Marlix
