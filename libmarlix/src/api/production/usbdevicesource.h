#pragma once
// The device source over the driver port: the instruments of the port's back end, found over a
// product table, and the chains of its cabled instruments. The caller combines VK1 and VK2
// oscilloscopes.
#include <memory>
#include <mutex>

#include "api/devicesource.h"
#include "core/chainscan.h"
#include "discovery/productlist.h"
#include "discovery/usbdiscovery.h"

namespace Marlix::Api {

class UsbDeviceSource final : public DeviceSource {
  public:
    explicit UsbDeviceSource(ProductTable table) : table_(table) {}

    int32_t scanUsbDevices(DeviceList& list) override;
    void installUsbHotPlug(DeviceList& list) override;
    void removeUsbDeviceNotifications() override;

    void updateCombinedDevices(DeviceList& list) override;
    void scanCombinations() override;

    ObjectRef<AbstractHardwareOscilloscope> wrapInVirtualBlockMode(
        const ObjectRef<AbstractHardwareOscilloscope>& streamOnly) override;
    bool isVK1OrVK2Hardware(const AbstractHardwareOscilloscope& oscilloscope) override;
    ObjectRef<AbstractDeviceListItem> createCombinedOscilloscopeItem(
        const std::vector<ObjectRef<AbstractHardwareOscilloscope>>& members) override;
    std::optional<std::vector<ObjectRef<AbstractHardwareOscilloscope>>> combinedMembers(
        const AbstractDeviceListItem& item) override;

    // The chain scans run over the current device list; 0 before there is one.
    uint64_t chainScanCount();

  private:
    // What works on one device list.
    struct ListServices {
        ListServices(ProductTable table, DeviceList& list) : discovery(table, list), chains(list) {}
        UsbDiscovery discovery;
        ChainScan chains;
    };

    // One set per device list: a library started again has a new list. The set replaced is kept by
    // a scan still running on it.
    std::shared_ptr<ListServices> servicesFor(DeviceList& list);
    std::shared_ptr<UsbDiscovery> discoveryFor(DeviceList& list);
    std::shared_ptr<ChainScan> chainScanFor(DeviceList& list);

    const ProductTable table_;
    std::mutex mutex_;
    std::shared_ptr<ListServices> services_;
};

}  // namespace Marlix::Api
