#include "api/production/usbdevicesource.h"

#include "core/devicelistitemcombinedoscilloscope.h"
#include "discovery/usbhotplug.h"
#include "hardware/hardwareoscilloscopecombinedvk12.h"
#include "hardware/hardwareoscilloscopevirtualblockmode.h"

namespace Marlix::Api {

int32_t UsbDeviceSource::scanUsbDevices(DeviceList& list) {
    return discoveryFor(list)->scanUsbDevices();
}

void UsbDeviceSource::installUsbHotPlug(DeviceList& list) {
    Marlix::installUsbHotPlug(*discoveryFor(list));
}

void UsbDeviceSource::removeUsbDeviceNotifications() {
    Marlix::removeUsbDeviceNotifications();
}

void UsbDeviceSource::updateCombinedDevices(DeviceList& /*list*/) {}
void UsbDeviceSource::scanCombinations() {}

ObjectRef<AbstractHardwareOscilloscope> UsbDeviceSource::wrapInVirtualBlockMode(
    const ObjectRef<AbstractHardwareOscilloscope>& streamOnly) {
    return ObjectRef<AbstractHardwareOscilloscope>(new HardwareOscilloscopeVirtualBlockMode(streamOnly));
}

bool UsbDeviceSource::isVK1OrVK2Hardware(const AbstractHardwareOscilloscope& oscilloscope) {
    return Marlix::isVK1OrVK2Hardware(&oscilloscope);
}

ObjectRef<AbstractDeviceListItem> UsbDeviceSource::createCombinedOscilloscopeItem(
    const std::vector<ObjectRef<AbstractHardwareOscilloscope>>& members) {
    return ObjectRef<AbstractDeviceListItem>(new DeviceListItemCombinedOscilloscope(members, &createVK12Hardware, true));
}

std::optional<std::vector<ObjectRef<AbstractHardwareOscilloscope>>> UsbDeviceSource::combinedMembers(
    const AbstractDeviceListItem& item) {
    const auto* combined = dynamic_cast<const DeviceListItemCombinedOscilloscope*>(&item);
    if (combined == nullptr)
        return std::nullopt;
    return combined->getMembers();
}

std::shared_ptr<UsbDiscovery> UsbDeviceSource::discoveryFor(DeviceList& list) {
    std::lock_guard lock(mutex_);
    if (!discovery_ || &discovery_->list() != &list)
        discovery_ = std::make_shared<UsbDiscovery>(table_, list);
    return discovery_;
}

}  // namespace Marlix::Api
