#pragma once
// Binds a hardware object to the FX2 controller of its instrument: the firmware version, the
// identity from the EEPROM, the text record, and removal together with the controller.
#include "base/objectref.h"
#include "usb/fx2.h"
#include "usbhardware/hardwareusb.h"

#include <cstddef>
#include <cstdint>

namespace Marlix {

// Copies vendor id, serial number and calibration date from an EEPROM identity record
// (little-endian: u16 vendor id at 2, u32 serial at 4, u16 year at 14, month in the low byte of the
// u16 at 16, day at 18). A null record, or one too short to hold them, changes nothing.
void copyIdentityRecord(const std::uint8_t* record, std::size_t size, DeviceInfo& info);

class AbstractHardwareFX2 : public virtual AbstractHardwareUSB {
  public:
    using Controller = FX2;

    bool hasTextRecord() const override { return true; }
    bool readTextRecord(std::string& text) override;
    bool writeTextRecord(std::string_view text) override;

    // See copyIdentityRecord.
    void setIdentity(const std::uint8_t* record, std::size_t size) {
        copyIdentityRecord(record, size, deviceInfo());
    }

  protected:
    explicit AbstractHardwareFX2(ObjectRef<FX2> controller);
    ~AbstractHardwareFX2() override;

    FX2& controller() const { return *controller_; }

  private:
    const ObjectRef<FX2> controller_;
};

}  // namespace Marlix
