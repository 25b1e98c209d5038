#pragma once
// The device-list item of one USB instrument: it opens the device path, owns the transport, gives
// the controller its firmware when it has none, and lets the product's device factory build the
// hardware. Failures that leave the instrument usable for a diagnosis become the item's error code.
#include <string>

#include "base/objectref.h"
#include "core/devicelistitem.h"
#include "discovery/productlist.h"
#include "usb/usbio.h"

namespace Marlix {

class AbstractDeviceListItemUSB : public AbstractDeviceListItem {
  public:
    const ProductInfo& product() const { return product_; }
    const ObjectRef<AbstractUSBIO>& transport() const { return transport_; }

  protected:
    explicit AbstractDeviceListItemUSB(const ProductInfo& product);
    // Marks the transport removed, which takes the controller and the hardware with it.
    ~AbstractDeviceListItemUSB() override;

    // Throws ENoFirmware after giving a controller without firmware its firmware: the instrument
    // comes back as a new device. Every other failure of the factory ends in the error code.
    void attachUsbIo(const ObjectRef<AbstractUSBIO>& transport);
    void releaseHardware() override {}

  private:
    void createHardware();

    const ProductInfo& product_;
    ObjectRef<AbstractUSBIO> transport_;
};

class DeviceListItemSimpleDriver final : public AbstractDeviceListItemUSB {
  public:
    // Opens the instrument. Throws std::runtime_error when the path does not open or the driver
    // information cannot be read, and ENoFirmware; no item then exists.
    DeviceListItemSimpleDriver(std::string path, const ProductInfo& product);

    // As the system reported it, letters unchanged.
    const std::string& path() const { return path_; }

  protected:
    ~DeviceListItemSimpleDriver() override = default;

    void openInstrument() override;

  private:
    const std::string path_;
};

}  // namespace Marlix
