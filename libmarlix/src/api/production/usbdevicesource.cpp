// The device source of the shipped library: the instruments of the driver port's back end, found
// over the product table. Combined instruments are not built yet.
#include <memory>
#include <mutex>
#include <stdexcept>

#include "api/devicesource.h"
#include "usb/producttable.h"
#include "usb/usbdiscovery.h"
#include "usb/usbhotplug.h"

namespace Marlix::Api {
namespace {

class UsbDeviceSource final : public DeviceSource {
  public:
    int32_t scanUsbDevices(DeviceList& list) override { return discoveryFor(list)->scanUsbDevices(); }
    void installUsbHotPlug(DeviceList& list) override { Marlix::installUsbHotPlug(*discoveryFor(list)); }
    void removeUsbDeviceNotifications() override { Marlix::removeUsbDeviceNotifications(); }

    void updateCombinedDevices(DeviceList& /*list*/) override {}
    void scanCombinations() override {}

    ObjectRef<AbstractHardwareOscilloscope> wrapInVirtualBlockMode(
        const ObjectRef<AbstractHardwareOscilloscope>& /*streamOnly*/) override {
        return nullptr;
    }
    bool isVK1OrVK2Hardware(const AbstractHardwareOscilloscope& /*oscilloscope*/) override { return false; }
    ObjectRef<AbstractDeviceListItem> createCombinedOscilloscopeItem(
        const std::vector<ObjectRef<AbstractHardwareOscilloscope>>& /*members*/) override {
        throw std::runtime_error("Combined instruments are not available");
    }

  private:
    // One discovery per device list: a library started again has a new list. The one replaced is
    // kept by a scan still running on it.
    std::shared_ptr<UsbDiscovery> discoveryFor(DeviceList& list) {
        std::lock_guard lock(mutex_);
        if (!discovery_ || &discovery_->list() != &list)
            discovery_ = std::make_shared<UsbDiscovery>(ProductTable(productTable()), list);
        return discovery_;
    }

    std::mutex mutex_;
    std::shared_ptr<UsbDiscovery> discovery_;
};

}  // namespace

DeviceSource& deviceSource() {
    static UsbDeviceSource source;
    return source;
}

}  // namespace Marlix::Api
