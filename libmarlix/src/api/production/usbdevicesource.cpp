// The device source of the shipped library. Until the USB transport and the hardware layer take
// their place here, it finds and watches no instrument and builds no combination.
#include <stdexcept>

#include "api/devicesource.h"

namespace Marlix::Api {
namespace {

class UsbDeviceSource final : public DeviceSource {
  public:
    int32_t scanUsbDevices(DeviceList& /*list*/) override { return 0; }
    void installUsbHotPlug() override {}
    void removeUsbDeviceNotifications() override {}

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
};

}  // namespace

DeviceSource& deviceSource() {
    static UsbDeviceSource source;
    return source;
}

}  // namespace Marlix::Api
