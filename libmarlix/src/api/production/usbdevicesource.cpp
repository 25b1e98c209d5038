/*
 * Passes the device source's calls on to the discovery and the chain scan of the given device
 * list. Both live in one set of services, made on first use and replaced when a different list is
 * passed in. Callers work through shared pointers to that set, so a replacement does not pull it
 * from under them. The methods that build or inspect combined oscilloscopes use none of this
 * state.
 */
#include "api/production/usbdevicesource.h"

#include "api/library.h"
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
    // The qualifier picks the free function; without it the method would call itself without end.
    Marlix::removeUsbDeviceNotifications();
}

void UsbDeviceSource::updateCombinedDevices(DeviceList& list) {
    chainScanFor(list)->updateCombinedDevices();
}

// Asked for by the list's worker, which names no list: the published one, so that a scan never
// reaches a list of an earlier start-up, nor one being torn down.
void UsbDeviceSource::scanCombinations() {
    const DeviceListUse list;
    if (list)
        chainScanFor(*list)->scanCombinations();
}

// Looks at the set there is and makes none. The count belongs to that set's chain scan, so it does
// not carry over to a new list.
uint64_t UsbDeviceSource::chainScanCount() {
    std::lock_guard lock(mutex_);
    return services_ ? services_->chains.scanCount() : 0;
}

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

// Nothing for an item of another kind, which keeps it distinct from a combined item and its
// members.
std::optional<std::vector<ObjectRef<AbstractHardwareOscilloscope>>> UsbDeviceSource::combinedMembers(
    const AbstractDeviceListItem& item) {
    const auto* combined = dynamic_cast<const DeviceListItemCombinedOscilloscope*>(&item);
    if (combined == nullptr)
        return std::nullopt;
    return combined->getMembers();
}

// Lists are told apart by address. Check and replacement share one lock, so two threads that bring
// the same new list get the same set.
std::shared_ptr<UsbDeviceSource::ListServices> UsbDeviceSource::servicesFor(DeviceList& list) {
    std::lock_guard lock(mutex_);
    if (!services_ || &services_->discovery.list() != &list)
        services_ = std::make_shared<ListServices>(table_, list);
    return services_;
}

std::shared_ptr<UsbDiscovery> UsbDeviceSource::discoveryFor(DeviceList& list) {
    std::shared_ptr<ListServices> services = servicesFor(list);
    // Points at the discovery but shares ownership of the whole set, which therefore lives as long
    // as this pointer.
    return {services, &services->discovery};
}

std::shared_ptr<ChainScan> UsbDeviceSource::chainScanFor(DeviceList& list) {
    std::shared_ptr<ListServices> services = servicesFor(list);
    return {services, &services->chains};
}

}  // namespace Marlix::Api
